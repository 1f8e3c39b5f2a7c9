#include "viewer/MessageEdit.h"

#include "contacts/Contact.h"
#include "app/Config.h"
#include "viewer/MessageEditImageRequest.h"
#include "viewer/MessageHighlighter.h"
#include "viewer/URL.h"
#include "viewer/URLDetection.h"
#include "widgets/kQPromptBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Bit of DisabledConfirmations that switches the misleading-link question off.
const int NoMisleadingLinkQuestion = 0x20000;
} // namespace

// The editor's document. QTextDocument's own loadResource reads a local
// file named by a "file:" or relative URL whenever the editor answers
// nothing, and decodes "data:" URLs; a message must not be able to make us
// read files. So the editor's loadResource is the only source, and what it
// does not answer stays empty.
class MessageEditDocument : public QTextDocument
{
public:
    explicit MessageEditDocument(MessageEdit *edit) : QTextDocument(edit), m_edit(edit) { }

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        return m_edit->loadResource(type, name);
    }

private:
    MessageEdit *m_edit;
};

MessageEdit::MessageEdit(QWidget *parent) : QTextEdit(parent)
{
    setDocument(new MessageEditDocument(this));
    m_highlighter = new MessageHighlighter(this);
    m_highlighter->quoteColouring = true;
    m_highlighter->urlHighlighting = true;
    m_highlighter->headerMode = false;
    m_highlighter->setEnabled(true);
    m_highlighter->setDocument(document());
    // Hover texts and the hand cursor work without a pressed button.
    viewport()->setMouseTracking(true);
    clear();
}

// Requests still under way are children and go with the editor.
MessageEdit::~MessageEdit() = default;

void MessageEdit::clear()
{
    m_imagesShown = !configBool(Cfg::DisableImageDisplay);
    m_imageFetchAllowed = !configBool(Cfg::DisableImageFetches);
    m_imageFetchAsked = false;
    m_imageFetchConfirmed = false;
    m_blockedImages.clear();
    m_requestedImages.clear();
    m_fetchQueue.clear();
    for (MessageEditImageRequest *request : std::as_const(m_activeRequests)) {
        request->disconnect();
        request->deleteLater();
    }
    m_activeRequests.clear();
    m_contentIsHtml = false;
    ++m_contentGeneration;
    QTextEdit::clear();
    // Also drops the image resources of the previous content.
    document()->clear();
}

void MessageEdit::setPlainText(const QString &text)
{
    m_imageFetchAsked = false;
    m_imageFetchConfirmed = false;
    m_contentIsHtml = false;
    ++m_contentGeneration;
    QTextEdit::setPlainText(text);
}

void MessageEdit::setHtml(const QString &html)
{
    // A META element could refresh, redirect or change how the text is
    // read; renamed, it is an unknown element the rich-text engine drops.
    // Any white space or the tag's end may follow the name, not only a blank.
    static const QRegularExpression meta(QStringLiteral("<meta(?=[\\s/>])"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString text = html;
    text.replace(meta, QStringLiteral("<XXXX"));
    m_imageFetchAsked = false;
    m_imageFetchConfirmed = false;
    m_contentIsHtml = true;
    ++m_contentGeneration;
    QTextEdit::setHtml(text);
}

void MessageEdit::reloadContent()
{
    // The same text comes back at the same positions: the owner's shading
    // (extra selections) is put back where it was.
    struct Shade
    {
        int start;
        int end;
        QTextCharFormat format;
    };
    QList<Shade> shades;
    for (const ExtraSelection &selection : extraSelections())
        shades.append({selection.cursor.selectionStart(), selection.cursor.selectionEnd(),
                       selection.format});
    if (m_contentIsHtml)
        QTextEdit::setHtml(toHtml());
    else
        QTextEdit::setPlainText(toPlainText());
    if (shades.isEmpty())
        return;
    QList<ExtraSelection> selections;
    const int last = qMax(0, document()->characterCount() - 1);
    for (const Shade &shade : std::as_const(shades)) {
        ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(qMin(shade.start, last));
        selection.cursor.setPosition(qMin(shade.end, last), QTextCursor::KeepAnchor);
        selection.format = shade.format;
        selections.append(selection);
    }
    setExtraSelections(selections);
}

void MessageEdit::setWordWrap(bool on)
{
    setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    setWordWrapMode(on ? QTextOption::WordWrap : QTextOption::NoWrap);
}

void MessageEdit::clearSelection()
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}

// ---- focus and keys ----

void MessageEdit::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    emit gainedFocus();
}

void MessageEdit::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    emit lostFocus();
}

void MessageEdit::keyPressEvent(QKeyEvent *event)
{
    if (!handArrowKeyToOwner(this, event))
        QTextEdit::keyPressEvent(event);
}

// ---- links ----

QString MessageEdit::urlInLineAt(const QTextCursor &cursor)
{
    if (cursor.isNull())
        return QString();
    const QTextBlock block = cursor.block();
    if (!block.isValid())
        return QString();
    // Only the line under the point: a URL never spans lines, and a long
    // message must not be searched from its start on every mouse movement.
    const QString text = block.text();
    const int position = cursor.positionInBlock();
    if (position < 0 || position >= text.size())
        return QString();
    const QString url = URL::urlAt(text, position);
    if (url.isEmpty())
        return QString();
    return URL::schemePrefix(url) + url;
}

QString MessageEdit::textUrlAt(const QPoint &pos) const
{
    return urlInLineAt(cursorForPosition(pos));
}

QString MessageEdit::linkAt(const QPoint &pos) const
{
    const QString anchor = anchorAt(pos);
    return anchor.isEmpty() ? textUrlAt(pos) : anchor;
}

QString MessageEdit::hoverText(const QString &link, bool readOnly)
{
    QString action;
    if (link.startsWith(QLatin1String("tovrel:")) || link.startsWith(QLatin1String("mailto:"))) {
        const QString address = link.mid(7);
        // The address book knows addresses without the query a mailto: link
        // may carry ("?subject=...").
        const QString name = contactNameForAddress(address.section(QLatin1Char('?'), 0, 0));
        action = tr("send mail to ") + (name.isEmpty() ? address : name);
    } else {
        action = tr("browse to ") + link;
    }
    return (readOnly ? tr("Click to ") : tr("Press CTRL and click to ")) + action;
}

bool MessageEdit::followsLinks(bool readOnly, Qt::KeyboardModifiers modifiers)
{
    return readOnly || (modifiers & Qt::ControlModifier);
}

bool MessageEdit::confirmLinkTarget(QWidget *parent, const QString &realTarget,
                                    const QString &claimedTarget)
{
    // Hosts in their ASCII form: a look-alike made of other scripts' letters
    // then differs visibly in the question too.
    const QString realHost = QUrl(realTarget).host(QUrl::EncodeUnicode);
    const QString claimedHost = QUrl(claimedTarget).host(QUrl::EncodeUnicode);
    if (realHost.isEmpty() || claimedHost.isEmpty()
        || realHost.compare(claimedHost, Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (configInt(Cfg::DisabledConfirmations) & NoMisleadingLinkQuestion)
        return true;
    bool checked = false;
    const bool follow = kQPromptBox::ask(
            parent,
            tr("<p>This link claims to take you to:</p><ul><li>%1</ul><p>but will actually take "
               "you to:</p><ul><li>%2</ul><p>Please confirm that you still wish to follow this "
               "link.</p>")
                    .arg(claimedHost.toHtmlEscaped(), realHost.toHtmlEscaped()),
            tr("&Follow Link"), tr("&Don't Follow Link"), tr("Don't ask me this again"), &checked,
            2, BoxTextFormat::Rich);
    if (checked) {
        setConfigInt(Cfg::DisabledConfirmations,
                     configInt(Cfg::DisabledConfirmations) | NoMisleadingLinkQuestion);
    }
    return follow;
}

void MessageEdit::mouseMoveEvent(QMouseEvent *event)
{
    const QString link = linkAt(event->position().toPoint());
    const bool hand = !link.isEmpty() && followsLinks(isReadOnly(), event->modifiers());
    if (!link.isEmpty()) {
        m_linkStatusShown = true;
        emit status(hoverText(link, isReadOnly()), true);
    } else if (m_linkStatusShown) {
        m_linkStatusShown = false;
        emit status(QString(), true);
    }
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::IBeamCursor);
    // Without a pressed button the base class looks for a list marker under
    // the mouse by walking every block from the document's start (costly in
    // a long message on every movement); hovering needs none of it.
    if (event->buttons() == Qt::NoButton) {
        event->accept();
        return;
    }
    QTextEdit::mouseMoveEvent(event);
}

void MessageEdit::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = linkAt(event->position().toPoint());
    QTextEdit::mousePressEvent(event);
}

void MessageEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const QString link = linkAt(pos);
    const QString pressed = m_pressedLink;
    m_pressedLink.clear();
    if (pressed.isEmpty() || pressed != link || !followsLinks(isReadOnly(), event->modifiers()))
        return;
    // The question runs an event loop in which the editor may go.
    QPointer<MessageEdit> self(this);
    if (!confirmLinkTarget(this, anchorAt(pos), textUrlAt(pos)) || !self)
        return;
    URL::open(link, this, nullptr, event);
}

void MessageEdit::leaveEvent(QEvent *event)
{
    if (m_linkStatusShown) {
        m_linkStatusShown = false;
        emit status(QString(), true);
    }
    QTextEdit::leaveEvent(event);
}
