#include "viewer/MessageSourceEdit.h"

#include "viewer/FindReplaceDialog.h"
#include "viewer/MessageEdit.h"
#include "viewer/MessageHighlighter.h"
#include "viewer/URL.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextBlock>

MessageSourceEdit::MessageSourceEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    m_highlighter = new MessageHighlighter(this);
    m_highlighter->quoteColouring = true;
    m_highlighter->urlHighlighting = true;
    m_highlighter->headerMode = false;
    m_highlighter->setEnabled(true);
    // A line is formatted when it comes into view: setting a long text
    // costs no more than in a plain view.
    m_highlighter->setDocumentOnDemand(document());
    viewport()->setMouseTracking(true);
}

MessageSourceEdit::~MessageSourceEdit() = default;

bool MessageSourceEdit::find(bool again)
{
    return FindReplaceDialog::find(this, again, m_searchText, m_searchCaseSensitive,
                                   m_searchBackwards, m_searchWholeWords);
}

int MessageSourceEdit::replace()
{
    return FindReplaceDialog::replace(this);
}

void MessageSourceEdit::rewrap(int width)
{
    QTextCursor cursor = textCursor();
    MessageEdit::rewrapParagraph(cursor, width);
    setTextCursor(cursor);
}

QString MessageSourceEdit::selectedPlainText() const
{
    return textCursor().selectedText();
}

bool MessageSourceEdit::isModified() const
{
    return document()->isModified();
}

void MessageSourceEdit::clearSelection()
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}

QString MessageSourceEdit::textUrlAt(const QPoint &pos) const
{
    return MessageEdit::urlInLineAt(cursorForPosition(pos));
}

void MessageSourceEdit::paintEvent(QPaintEvent *event)
{
    highlightShownLines();
    QPlainTextEdit::paintEvent(event);
}

void MessageSourceEdit::highlightShownLines()
{
    // The lines this paint is about to show, walked as the base class
    // walks them. A line is formatted before it is measured, so it is laid
    // out once. The layout's requests to repaint are held back: this paint
    // shows the formats already, and colours and underlines leave the
    // lines' heights as they were.
    const QSignalBlocker quiet(document()->documentLayout());
    const qreal bottom = viewport()->rect().height();
    qreal top = contentOffset().y();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && top <= bottom;
         block = block.next()) {
        m_highlighter->highlightLine(block);
        top += blockBoundingRect(block).height();
    }
}

void MessageSourceEdit::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    emit gainedFocus();
}

void MessageSourceEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit lostFocus();
}

void MessageSourceEdit::keyPressEvent(QKeyEvent *event)
{
    if (!MessageEdit::handArrowKeyToOwner(this, event))
        QPlainTextEdit::keyPressEvent(event);
}

void MessageSourceEdit::mouseMoveEvent(QMouseEvent *event)
{
    const QString link = linkAt(event->position().toPoint());
    const bool hand = !link.isEmpty() && MessageEdit::followsLinks(isReadOnly(), event->modifiers());
    if (!link.isEmpty()) {
        m_linkStatusShown = true;
        emit status(MessageEdit::hoverText(link, isReadOnly()), true);
    } else if (m_linkStatusShown) {
        m_linkStatusShown = false;
        emit status(QString(), true);
    }
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::IBeamCursor);
    // Without a pressed button the base class only looks for a list marker
    // under the mouse, walking every block from the document's start: a
    // hover over a 20 MB text took 20 ms. A plain text has no markers.
    if (event->buttons() == Qt::NoButton) {
        event->accept();
        return;
    }
    QPlainTextEdit::mouseMoveEvent(event);
}

void MessageSourceEdit::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = linkAt(event->position().toPoint());
    QPlainTextEdit::mousePressEvent(event);
}

void MessageSourceEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    const QString link = linkAt(event->position().toPoint());
    const QString pressed = m_pressedLink;
    m_pressedLink.clear();
    if (pressed.isEmpty() || pressed != link
        || !MessageEdit::followsLinks(isReadOnly(), event->modifiers())) {
        return;
    }
    // The link is the URL written in the text, so what it shows is where
    // it goes: the check passes without a question.
    QPointer<MessageSourceEdit> self(this);
    if (!MessageEdit::confirmLinkTarget(this, link, link) || !self)
        return;
    URL::open(link, this, nullptr, event);
}

void MessageSourceEdit::leaveEvent(QEvent *event)
{
    if (m_linkStatusShown) {
        m_linkStatusShown = false;
        emit status(QString(), true);
    }
    QPlainTextEdit::leaveEvent(event);
}
