/*
 * Shows a message as text decoded from UTF-8 and keeps the raw bytes beside it for the news and
 * PGP checks. Loading by article ends in showMessage; clear resets bytes, group, article and text
 * together so that they agree.
 */
#include "mainwindow/MessagePane.h"

#include "store/Group.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

MessagePane::MessagePane(bool embedded, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFrameShape(embedded ? QFrame::StyledPanel : QFrame::NoFrame);
    layout->addWidget(m_text);
    // Focus given to the pane goes on to the text, where canCopy looks for it.
    setFocusProxy(m_text);
}

void MessagePane::showMessage(const QByteArray &raw, Group *group, int article)
{
    m_raw = raw;
    m_group = group;
    m_article = article;
    m_text->setPlainText(QString::fromUtf8(raw));
}

void MessagePane::showArticle(Group *group, int article)
{
    if (!group) {
        clear();
        return;
    }
    showMessage(group->messageData(article, true), group, article);
}

void MessagePane::clear()
{
    m_raw.clear();
    m_group = nullptr;
    m_article = 0;
    m_text->clear();
}

bool MessagePane::isNews() const
{
    // Only the headers count, up to the first empty line or the end if there is none. The first
    // header has no line break before it, hence the separate startsWith test.
    const int headerEnd = m_raw.indexOf("\n\n");
    const QByteArray head = m_raw.left(headerEnd < 0 ? m_raw.size() : headerEnd).toLower();
    return head.startsWith("newsgroups:") || head.contains("\nnewsgroups:");
}

bool MessagePane::hasPgpContent() const
{
    return m_raw.contains("-----BEGIN PGP ") || m_raw.contains("application/pgp-signature");
}

bool MessagePane::canCopy() const
{
    return m_text->hasFocus() && m_text->textCursor().hasSelection();
}

void MessagePane::selectAll()
{
    m_text->selectAll();
}

void MessagePane::clearSelection()
{
    QTextCursor cursor = m_text->textCursor();
    cursor.clearSelection();
    m_text->setTextCursor(cursor);
}

void MessagePane::copy()
{
    m_text->copy();
}
