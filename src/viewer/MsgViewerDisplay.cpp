// How a message gets on screen in a viewer: asking the store for it, taking
// what the store delivers, the bookkeeping of a display (PGP, read marks,
// cross-posted copies, read receipts), putting one part into a view, the
// images a part refers to and the keys of the views.
#include "viewer/MsgViewer.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/Config.h"
#include "app/TextUtils.h"
#include "appui/ConfigValues.h"
#include "folders/GroupViewer.h"
#include "folders/HistoryViewer.h"
#include "message/AddressList.h"
#include "message/MessageStructure.h"
#include "message/TextRendering.h"
#include "store/Group.h"
#include "viewer/MsgViewHeader.h"
#include "viewer/MsgViewerHost.h"
#include "viewer/SignatureCoverage.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include "viewer/MsgTextBrowser.h"
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MessageHighlighter.h"
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextDocument>

namespace {

QColor colourOption(Cfg::Key key)
{
    const int value = configInt(key);
    return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

// RFC 8098 section 2.1: a receipt may go out without asking only to the
// address the message came from, its Return-Path. The local part compares
// exactly, the domain without case; a list of several receipt addresses
// never matches.
bool receiptGoesToReturnPath(const Message &message)
{
    const QString requested = message.receiptAddress();
    if (requested.count(u'@') != 1)
        return false;
    const QString to = extractAddress(requested).trimmed();
    const QString path = extractAddress(message.header("Return-Path", true, true, false)).trimmed();
    const qsizetype at = to.lastIndexOf(u'@');
    if (to.isEmpty() || at <= 0 || path.lastIndexOf(u'@') != at)
        return false;
    return QStringView(to).left(at) == QStringView(path).left(at)
            && QStringView(to).mid(at).compare(QStringView(path).mid(at), Qt::CaseInsensitive)
            == 0;
}

} // namespace

// ---- the three stages of a display ------------------------------------------------

bool MsgViewer::viewMessage(Group *group, int article, bool force, GroupViewer *list,
                            bool keepReturn, bool setHome, bool navigated)
{
    if (m_busy)
        return false;
    // A loose message has no group either: clearing must still clear it.
    if (!force && group == m_group && article == m_article && (group || !shows()))
        return true;
    BusyCursor busy;
    if (!keepReturn) {
        m_returnGroup = nullptr;
        m_returnArticle = 0;
    } else if (!m_returnGroup) {
        m_returnGroup = m_group;
        m_returnArticle = m_article;
    }
    if (setHome) {
        m_homeGroup = group;
        m_homeArticle = article;
    }
    setGroupViewer(list);
    if (!group && !article) {
        clearDisplay();
        updateHost();
    }
    setGroup(group);
    if (navigated)
        m_navigated = true;
    m_article = article;
    if (!group || !article)
        return true;
    // The store answers through messageFetched. A row gone meanwhile (a
    // stale list) is no reason for a box: the old content stays.
    return group->hasMessage(article) && group->fetchMessage(article);
}

void MsgViewer::slotMessageFetched(Group *group, int article, const Message &message)
{
    if (m_busy || group != m_group || article != m_article)
        return;
    displayMessage(message, true, m_groupViewer);
    if (m_host)
        m_host->updateActions();
}

void MsgViewer::showMessage(const QByteArray &raw, Group *group, int article)
{
    displayMessage(Message(raw, group, group ? article : 0));
}

void MsgViewer::displayMessage(const Message &message, bool noActionUpdate, GroupViewer *list)
{
    if (m_busy)
        return;
    BusyCursor busy;
    setGroup(message.group());
    m_message = message;
    m_article = m_group ? message.articleNumber() : 0;
    setGroupViewer(list);
    // Signatures are checked and encrypted content taken off here; a
    // failed check shows in the PGP state, never in a box.
    if (!m_message.isPgpProcessed())
        (void)m_message.parse(true, true);

    showPart(0, false);
    // A copy stored elsewhere from the viewer is stored as read.
    m_message.setRead(true);
    if (isStored()) {
        // The store leaves a message kept unread alone and tells an IMAP
        // server itself.
        if (!m_group->isRead(m_article))
            (void)m_group->setRead(m_article, true, false);
        HistoryViewer::addToHistory(m_group, m_article);
    }
    if (shows()) {
        m_header->setMessage(m_message);
        m_header->show();
    } else {
        m_header->hide();
    }
    fillAttachmentList();
    markCrossPostsRead();
    if (isStored()) {
        // The question is a modal box: it waits until this display (which
        // may run inside the store's answer to a socket) has returned.
        const QPointer<Group> group = m_group;
        const int article = m_article;
        QMetaObject::invokeMethod(
                this,
                [this, group, article] {
                    if (group && group == m_group && article == m_article && !m_busy)
                        handleReadReceipt();
                },
                Qt::QueuedConnection);
    }
    if (!noActionUpdate && m_host)
        m_host->updateActions();
    if (m_navigated) {
        m_navigated = false;
        takeFocus();
        if (QWidget *window = m_host ? m_host->hostWindow() : nullptr) {
            window->raise();
            window->activateWindow();
        }
    }
}

// ---- cross-posted copies -------------------------------------------------------

void MsgViewer::markCrossPostsRead()
{
    // The Xref line names the store's own newsgroups and numbers only in
    // an article stored in a newsgroup; in mail or a loose file it is
    // whatever the sender wrote, and must not mark news read.
    if (!m_group || !m_group->isNewsgroup())
        return;
    const QString xref = m_message.header("XRef", false, false, false);
    if (xref.isEmpty())
        return;
    static const QRegularExpression piecePattern(QStringLiteral("^(.+):(.+)$"));
    const QString messageId = m_message.messageId();
    const QStringList pieces = xref.split(u' ');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QRegularExpressionMatch match = piecePattern.match(pieces.at(i));
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int number = match.captured(2).toInt(&ok);
        if (!ok || number <= 0)
            continue;
        Group *copy = Group::findOrCreate(match.captured(1), Group::NewsgroupType, nullptr, false,
                                          false);
        if (!copy || (copy == m_group && number == m_article))
            continue;
        if (!copy->hasMessage(number) || copy->isRead(number))
            continue;
        // A number the line names may since have gone to another article
        // (the store keeps a cross-posted article once and only plans the
        // other numbers): only a copy of this very article is marked.
        if (messageId.isEmpty() || Message(copy, number).messageId() != messageId)
            continue;
        (void)copy->setRead(number, true, false);
    }
}

// ---- read receipts ---------------------------------------------------------------

bool MsgViewer::isReceiptSettled() const
{
    return !m_group || m_group->isReceiptSettled(m_article);
}

void MsgViewer::settleReceipt()
{
    if (m_group)
        (void)m_group->setReceiptSettled(m_article, true);
}

void MsgViewer::handleReadReceipt()
{
    Group *group = m_group;
    if (!group || !m_article || !Account::defaultSMTPAccount() || !Group::outbox())
        return;
    if (group->isMailingList(false) || group->isNewsgroup() || isReceiptSettled())
        return;
    const QString address = m_message.receiptAddress();
    if (address.trimmed().isEmpty() || Identity::isOwnAddress(extractAddress(address)))
        return;

    const int mode = configInt(Cfg::SendReadReceipts);
    if (mode == 0) {
        settleReceipt();
        return;
    }
    // Sent unasked only to the sender's own return address and only for a
    // message addressed to the user; anything else (a blind copy, a list, a
    // request to send it elsewhere) is for the user to decide.
    if (mode == 2 && m_message.isAddressedToMe(false) && receiptGoesToReturnPath(m_message)) {
        if (sendReadReceipt())
            settleReceipt();
        return;
    }
    bool dontAskAgain = false;
    const int answer = askQuestion3(
            this,
            tr("The sender of this message has requested a receipt to\nindicate that you have "
               "read it.\n\nPlease confirm that you wish to send this receipt to\n")
                    + address,
            tr("&Send Receipt"), tr("&Don't Send Receipt"), tr("&Ask Me Later"),
            tr("Don't ask me this again"), &dontAskAgain, 3);
    if (answer == 3)
        return;
    if (dontAskAgain)
        setConfigInt(Cfg::SendReadReceipts, answer == 1 ? 2 : 0, true);
    // The viewer may show another message once the box has closed.
    if (group != m_group)
        return;
    if (answer == 1) {
        // A receipt that could not be queued leaves the question open.
        if (sendReadReceipt())
            settleReceipt();
        return;
    }
    settleReceipt();
}

bool MsgViewer::sendReadReceipt()
{
    const QByteArray raw = m_message.readReceipt();
    Account *account = Account::defaultSMTPAccount();
    Group *outbox = Group::outbox();
    if (raw.isEmpty() || !account || !outbox)
        return false;
    Group *copyFolder = nullptr;
    if (configBool(Cfg::KeepSentMail)) {
        Identity *identity = m_message.replyIdentity(false);
        copyFolder = identity ? identity->sentMailGroup() : nullptr;
        if (!copyFolder)
            copyFolder = Group::sentMail();
    }
    if (copyFolder) {
        Message copy(raw, copyFolder, 0, account);
        copy.setAccount(account);
        copy.setNoSentCopy(true);
        copy.setRead(configBool(Cfg::MarkReadOnSendFile));
        (void)copyFolder->storeMessage(copy);
    }
    Message receipt(raw, outbox, 0, account);
    receipt.setAccount(account);
    // Sending it files no further copy: the one above is it.
    receipt.setNoSentCopy(true);
    receipt.setRead(configBool(Cfg::MarkReadOnSend));
    if (outbox->storeMessage(receipt) <= 0)
        return false;
    if (configBool(Cfg::AutoSend))
        account->transfer(true, true);
    return true;
}

// ---- one part on screen -------------------------------------------------------------

void MsgViewer::showPart(int part, bool editable)
{
    if (m_busy)
        return;
    m_busy = true;
    BusyCursor busy;
    if (m_editing) {
        endEditing();
        m_sourceMode = false;
        editable = false;
    }
    m_textView->clear();
    m_sourceView->clear();
    m_sourceView->setExtraSelections({});
    m_textView->setExtraSelections({});
    m_header->setCoverageNote(QString());

    const bool preferPlain = configBool(Cfg::DisplayPlainText);
    QString text;
    bool plainView = preferPlain;
    QUrl image;
    if (m_sourceMode) {
        m_shownPart = 0;
        // Latin-1 maps every byte to one character: nothing is lost or
        // hidden, and what is edited in place goes back byte for byte.
        text = QString::fromLatin1(m_message.rawData());
        if (configBool(Cfg::ASCIIRawDisplay) && !editable)
            text = asciiOnly(text);
        plainView = true;
        m_header->setHtmlIndicator(false);
    } else {
        if (part == 0 && shows())
            part = verifiedDisplayPart(preferPlain);
        m_shownPart = part;
        if (part != 0) {
            if (m_message.partContentType(part, true).startsWith(u"image/")
                || m_message.partIsImage(part)) {
                image = QUrl(QStringLiteral("cid:_%1").arg(part));
                text = QStringLiteral("<img src=\"%1\">").arg(image.toString());
                plainView = false;
                m_header->setHtmlIndicator(false);
            } else {
                text = m_message.textOfPart(part, preferPlain, false);
                const bool isHtml = m_message.partIsHtml(part);
                plainView = !isHtml;
                m_header->setHtmlIndicator(isHtml);
            }
        }
    }

    QWidget *view = plainView ? static_cast<QWidget *>(m_sourceView) : m_textView;
    applyViewColours(view);
    // The keyboard stays where it is unless the viewer had it: a message
    // list that shows its rows in the pane keeps the focus for its keys.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_viewStack->setCurrentWidget(view);
    setFocusProxy(view);
    if (hadFocus && view->isVisible())
        view->setFocus();
    if (plainView) {
        const bool wrapWords = configBool(Cfg::ReadWrapText) && !m_sourceMode;
        setPlainViewText(text, wrapWords, m_sourceMode);
        if (!m_sourceMode)
            markUnsignedText(m_shownPart);
        if (editable && m_sourceMode) {
            m_editing = true;
            m_sourceView->setReadOnly(false);
        }
    } else {
        if (!image.isEmpty())
            addRichViewImage(image, m_message.partData(m_shownPart));
        setRichViewHtml(text, m_shownPart);
    }
    if (m_host)
        m_host->setViewerChecks(m_sourceMode, m_editing);
    m_busy = false;
}

void MsgViewer::applyViewColours(QWidget *view)
{
    const QColor foreground = colourOption(Cfg::ReadColourFG);
    const QColor background = colourOption(Cfg::ReadColourBG);
    QWidget *target = view;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(view))
        target = area->viewport();
    QPalette palette;
    palette.setColor(target->foregroundRole(), foreground);
    palette.setColor(target->backgroundRole(), background);
    palette.setColor(QPalette::Text, foreground);
    palette.setColor(QPalette::Base, background);
    target->setPalette(palette);
    // The text is painted with the view's own palette.
    QPalette own = view->palette();
    own.setColor(QPalette::Text, foreground);
    own.setColor(QPalette::Base, background);
    view->setPalette(own);
}

void MsgViewer::setPlainViewText(const QString &text, bool wrapWords, bool sourceMode)
{
    // The source is coloured only in its header lines (links there); a
    // plain-text part by quote depth, with links throughout.
    MessageHighlighter *highlighter = m_sourceView->highlighter();
    highlighter->headerMode = sourceMode;
    highlighter->quoteColouring = !sourceMode;
    m_sourceView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_sourceView->setWordWrapMode(wrapWords ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                            : QTextOption::WrapAnywhere);
    // The view formats a line only as it comes into view: switching costs
    // nothing, however long the text.
    const bool colouring = configBool(Cfg::ReadUseColouring);
    if (highlighter->isEnabled() != colouring)
        highlighter->setEnabled(colouring);
    m_sourceView->setPlainText(text);
}

void MsgViewer::setRichViewHtml(const QString &html, int part)
{
    // Qt's rich-text engine alone: no script, no style sheet or other
    // linked resource, META renamed, images only from the message's own
    // parts or, after the question, from the web.
    m_textView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_textView->highlighter()->setEnabled(false);
    m_markedRuns = 0;
    m_header->setCoverageNote(QString());
    if (part <= 0 || m_message.signedRanges().isEmpty()) {
        m_textView->setHtml(html);
        return;
    }
    // Only an HTML part's own text has offsets; an image part shows
    // markup of our making.
    const QList<TextRange> covered
            = m_message.partIsHtml(part) ? m_message.coveredTextOfPart(part) : QList<TextRange>();
    const bool whole = covered.size() == 1 && covered.first().start == 0
            && covered.first().length == html.size();
    if (whole || covered.isEmpty()) {
        m_textView->setHtml(html);
        if (!whole)
            markUnsignedHtml(part);
        return;
    }
    m_textView->setHtml(SignatureCoverage::markCoveredRuns(html, covered, m_markedRuns));
    markUnsignedHtml(part);
}

void MsgViewer::addRichViewImage(const QUrl &url, const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        MessageEdit::addImage(m_textView, url, bytes);
}

int MsgViewer::verifiedDisplayPart(bool preferPlain) const
{
    // When the signature covers another text of the message than the one
    // preferred (the plain alternative of a message whose HTML
    // alternative nobody signed), that text is shown: what is on screen
    // under the signature's verdict is what it covers.
    const int preferred = m_message.displayPart(preferPlain);
    if (m_message.signedRanges().isEmpty() || preferred <= 0
        || !m_message.coveredTextOfPart(preferred).isEmpty())
        return preferred;
    const int other = m_message.displayPart(!preferPlain);
    if (other > 0 && other != preferred && !m_message.coveredTextOfPart(other).isEmpty())
        return other;
    return preferred;
}

void MsgViewer::markUnsignedText(int part)
{
    // The runs a signature covers are kept by the message as offsets of the
    // part's text, which the plain view shows character for character;
    // everything else gets a background of its own.
    m_header->setCoverageNote(QString());
    if (m_message.signedRanges().isEmpty() || part <= 0)
        return;
    QTextDocument *document = m_sourceView->document();
    QList<TextRange> covered = m_message.coveredTextOfPart(part);
    // A view that holds other text than the part's cannot be mapped.
    if (document->characterCount() - 1 != m_message.textOfPart(part, false, false).size())
        covered.clear();
    m_sourceView->setExtraSelections(SignatureCoverage::uncoveredSelections(
            document, covered, colourOption(Cfg::ReadColourBG), true));
    noteCoverage(covered, m_sourceView->extraSelections().isEmpty());
}

void MsgViewer::markUnsignedHtml(int part)
{
    // The HTML went in with marks around its covered runs (setRichViewHtml):
    // they come out as positions of the laid-out text.
    m_textView->setExtraSelections({});
    QList<TextRange> covered;
    if (const std::optional<QList<TextRange>> marked
        = SignatureCoverage::takeMarks(m_textView->document(), m_markedRuns))
        covered = *marked;
    if (part <= 0 || m_message.signedRanges().isEmpty())
        return;
    m_textView->setExtraSelections(SignatureCoverage::uncoveredSelections(
            m_textView->document(), covered, colourOption(Cfg::ReadColourBG), false));
    noteCoverage(covered, m_textView->extraSelections().isEmpty());
}

void MsgViewer::noteCoverage(const QList<TextRange> &covered, bool nothingShaded)
{
    if (nothingShaded)
        m_header->setCoverageNote(QString());
    else if (covered.isEmpty())
        m_header->setCoverageNote(tr("The text shown is not covered by the signature"));
    else
        m_header->setCoverageNote(tr("The shaded text is not covered by the signature"));
}

// ---- images of parts -------------------------------------------------------------------

int MsgViewer::partForUrl(const QUrl &url) const
{
    const QString text = url.toString();
    if (url.scheme().compare(u"cid", Qt::CaseInsensitive) == 0) {
        const QString id = text.mid(4).trimmed();
        // The viewer's own URLs for image parts win over any Content-ID.
        static const QRegularExpression ownNumber(QStringLiteral("^_(\\d+)$"));
        const QRegularExpressionMatch match = ownNumber.match(id);
        if (match.hasMatch()) {
            bool ok = false;
            const int part = match.captured(1).toInt(&ok);
            return ok && part > 0 && part <= m_message.partCount() ? part : 0;
        }
        return id.isEmpty() ? 0 : m_message.partByContentId(id);
    }
    // Any other URL, a file: one included, only names a part by its
    // Content-Location: nothing outside the message is read.
    const QString location = text.trimmed();
    return location.isEmpty() ? 0 : m_message.partByContentLocation(location);
}

QByteArray MsgViewer::requestImage(const QUrl &url)
{
    const int part = partForUrl(url);
    if (part == 0 || m_message.partContentType(part, false).isEmpty())
        return QByteArray();
    const QByteArray bytes = m_message.partData(part);
    addRichViewImage(url, bytes);
    return bytes;
}

// ---- options -----------------------------------------------------------------------------

void refreshMessageViewers()
{
    const QList<MsgViewer *> viewers = MsgViewer::openViewers();
    for (MsgViewer *viewer : viewers)
        viewer->applyReadOptions();
}

void MsgViewer::applyReadOptions()
{
    if (!shows())
        return;
    applyViewColours(m_textView);
    applyViewColours(m_sourceView);
    m_textView->setFont(readFont());
    m_sourceView->setFont(readFont());
    showPart(m_shownPart, false);
}

// ---- keys of the views -------------------------------------------------------------------

bool MsgViewer::viewKeyPressed(QWidget *view, QKeyEvent *event)
{
    if (m_editing || m_busy)
        return false;
    const Qt::KeyboardModifiers modifiers
            = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (modifiers != Qt::NoModifier)
        return false;
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Space: {
        auto *area = qobject_cast<QAbstractScrollArea *>(view);
        const int before = area ? area->verticalScrollBar()->value() : 0;
        QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &pageDown);
        // The end was already in sight: on to the next unread message,
        // into the next folder when this one has none.
        if (!area || area->verticalScrollBar()->value() == before)
            nextMessage(true, true, true);
        return true;
    }
    case Qt::Key_Left:
        if (shift)
            previousThread();
        else
            previousMessage();
        return true;
    case Qt::Key_Right:
        if (shift)
            nextThread(false);
        else
            nextMessage(false, false, true);
        return true;
    default:
        return false;
    }
}
