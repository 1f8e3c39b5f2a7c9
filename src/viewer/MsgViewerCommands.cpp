// The commands of the message viewer: marks, deletion, copying, responding,
// navigation through the feeding list, find, and signature checks.
#include "viewer/MsgViewer.h"

#include "addressbook/DeriveContact.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "app/TextUtils.h"
#include "filters/JunkClassifier.h"
#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "viewer/MessageEdit.h"
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"
#include "viewer/MsgViewHeader.h"
#include "viewer/MsgViewerHost.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

std::function<void(int, const Message &, const QString &, QWidget *)> &
MsgViewer::looseComposeOpener()
{
    // The way respond() takes for a message that is not in the store. It is empty until the
    // program sets it, so it is tested before the call, as are the two hooks below.
    static std::function<void(int, const Message &, const QString &, QWidget *)> opener;
    return opener;
}

std::function<void(const QString &, const Message &, QWidget *)> &MsgViewer::templateResponder()
{
    static std::function<void(const QString &, const Message &, QWidget *)> responder;
    return responder;
}

std::function<void(const Message &, QWidget *)> &MsgViewer::looseBounceOpener()
{
    static std::function<void(const Message &, QWidget *)> opener;
    return opener;
}

// ---- view commands -------------------------------------------------------------

void MsgViewer::selectAllText(bool select)
{
    if (select) {
        if (sourceVisible())
            m_sourceView->selectAll();
        else
            m_textView->selectAll();
        return;
    }
    // This is a copy, so clearing its selection has no effect on the view until it is set back.
    QTextCursor cursor = visibleCursor();
    cursor.clearSelection();
    setVisibleCursor(cursor);
}

void MsgViewer::copy()
{
    if (!shows())
        return;
    if (sourceVisible())
        m_sourceView->copy();
    else
        m_textView->copy();
}

void MsgViewer::toggleSourceView()
{
    viewSource(false);
}

void MsgViewer::viewSource(bool editable)
{
    // The host is told the unchanged mode, so that its check mark is right even when the command
    // did nothing.
    if (!shows()) {
        if (m_host)
            m_host->setViewerChecks(m_sourceMode, false);
        return;
    }
    // Asking for the editable source switches to it or stays there; the plain command flips
    // between the views.
    m_sourceMode = editable ? true : !m_sourceMode;
    showPart();
    updateHost();
}

// Each view keeps its own last search, so find again repeats it for the
// next message shown in that view.
bool MsgViewer::find(bool again)
{
    if (!shows())
        return false;
    return sourceVisible() ? m_sourceView->find(again) : m_textView->find(again);
}

bool MsgViewer::canFindAgain() const
{
    // Goes by the visible view alone, so switching views can change the answer.
    return shows() && (sourceVisible() ? m_sourceView->hasSearch() : m_textView->hasSearch());
}

bool MsgViewer::hasBlockedImages() const
{
    return shows() && !sourceVisible() && !m_textView->blockedImages().isEmpty();
}

void MsgViewer::replace()
{
    if (shows())
        (void)(sourceVisible() ? m_sourceView->replace() : m_textView->replace());
}

void MsgViewer::showImages()
{
    if (shows())
        m_textView->allowImages();
}

void MsgViewer::rewrapParagraph()
{
    if (shows() && sourceVisible())
        m_sourceView->rewrap(configInt(Cfg::SendWrapWidth));
}

void MsgViewer::verifySignature()
{
    if (!shows())
        return;
    // A command the user gave: gpg's errors may show in boxes here, and a
    // check that found nothing to check says so rather than doing nothing.
    (void)m_message.checkSignature(this);
    // The outcome is read from the message's status, not from the call's result, and the header
    // then gets the message again to show it.
    if (m_message.pgpStatus().isEmpty())
        showInformation(tr("No signature could be checked in this message"), this);
    m_header->setMessage(m_message);
    updateHost();
}

// Changes the text in the view, not m_message. A second call restores the letters, as 13 + 13 =
// 26: Hello becomes Uryyb, then Hello again.
void MsgViewer::rot13()
{
    if (!shows())
        return;
    // The rich view's HTML keeps its tags and entities: rotated13 leaves
    // them alone.
    if (sourceVisible())
        m_sourceView->setPlainText(MessageEdit::rotated13(m_sourceView->toPlainText(), false));
    else if (m_textView->contentIsHtml())
        m_textView->setHtml(MessageEdit::rotated13(m_textView->toHtml(), true));
    else
        m_textView->setPlainText(MessageEdit::rotated13(m_textView->toPlainText(), false));
}

// ---- marks -----------------------------------------------------------------------

void MsgViewer::mark(bool (*apply)(Group *, int, bool), bool on)
{
    // The test comes before m_group is handed on. apply is a plain function pointer, so the
    // lambdas below can capture nothing and get the group and article as arguments.
    if (!canMark())
        return;
    (void)apply(m_group, m_article, on);
    updateHost();
}

void MsgViewer::setRead(bool on)
{
    mark([](Group *g, int a, bool v) { return g->setRead(a, v, false); }, on);
}

void MsgViewer::setReplied(bool on)
{
    mark([](Group *g, int a, bool v) { return g->setReplied(a, v, false); }, on);
}

void MsgViewer::setFlagged(bool on)
{
    mark([](Group *g, int a, bool v) { return g->setFlagged(a, v, false); }, on);
}

void MsgViewer::setLocked(bool on)
{
    mark([](Group *g, int a, bool v) { return g->setLocked(a, v); }, on);
}

void MsgViewer::setJunk(bool on)
{
    mark([](Group *g, int a, bool v) { return g->setJunk(a, v, false); }, on);
}

void MsgViewer::toggleRead()
{
    // Checked here as well as in mark(), since m_group is used before mark() is reached.
    if (canMark())
        setRead(!m_group->isRead(m_article));
}

void MsgViewer::toggleFlagged()
{
    if (canMark())
        setFlagged(!m_group->isFlagged(m_article));
}

void MsgViewer::toggleLocked()
{
    // An IMAP server keeps no lock, so there is nothing to toggle there.
    if (canMark() && !m_group->isImap())
        setLocked(!m_group->isLocked(m_article));
}

void MsgViewer::lockUnread()
{
    // The lambda ignores the value; true only fills the parameter.
    mark([](Group *g, int a, bool) { return g->lockUnread(a); }, true);
}

void MsgViewer::requestBody()
{
    if (canMark() && m_group->isHeaderOnly(m_article))
        (void)m_group->requestBody(m_article);
}

// ---- message commands --------------------------------------------------------------

void MsgViewer::deleteMessage(bool undelete, bool toWasteBasket)
{
    if (!canMark())
        return;
    // Copies, because the store's signals during the calls below can move the viewer and change
    // m_group and m_article.
    Group *group = m_group;
    const int article = m_article;
    if (!group->checkNotLocked(article, this))
        return;
    // In the waste basket, undeleting moves the message back where it came from. Without a known
    // origin, only its deletion mark is cleared below.
    if (undelete && group->isWasteBasket()) {
        if (Group *original = group->originalGroup(article)) {
            // The store's deletion signals move the viewer on.
            (void)group->copyMessage(article, original, true);
            return;
        }
    }
    if (!group->setMarkedDeleted(article, !undelete))
        return;
    // Outside IMAP a deletion is carried out at once. On IMAP the message is only marked, so
    // there, and after an undelete, the viewer steps on by itself.
    if (!undelete && !group->isImap()) {
        // The store's signals move the viewer on, or clear or close it.
        (void)group->expunge(toWasteBasket);
        return;
    }
    nextMessage(false, false, true);
}

bool MsgViewer::copyMessage(Group *target, bool move)
{
    if (!shows() || !target)
        return false;
    // A stored message is copied through its group, and a lock stops a move but not a copy. A
    // loose one is added to the target; it has no group to leave, so move has no effect.
    if (isStored()) {
        if (move && !m_group->checkNotLocked(m_article, this))
            return false;
        return m_group->copyMessage(m_article, target, move) > 0;
    }
    return target->addMessage(m_message);
}

void MsgViewer::respond(int mode)
{
    if (!shows())
        return;
    QString quote;
    // Nothing is quoted from the source view. Qt separates the paragraphs of selectedText() with
    // U+2029, which becomes a newline for the quote.
    if (!m_sourceMode)
        quote = visibleCursor().selectedText().replace(QChar::ParagraphSeparator,
                                                                   u'\n');
    // A stored message is answered through the store, so that the compose
    // window can mark it replied; it quotes the selection, or the whole
    // message without one.
    if (isStored()) {
        if (const auto &opener = GroupViewer::composeOpener()) {
            GroupViewer::ComposeRequest request;
            request.mode = mode;
            request.source = MessageRef(m_group, m_article);
            request.selectedText = quote;
            opener(request, this);
        }
    } else if (const auto &opener = looseComposeOpener()) {
        opener(mode, m_message, quote, this);
    }
    // Modes 7 to 10 and 19 to 21 can close the window: with the setting on, mode 10 does and mode
    // 11 does not. An embedded viewer stays open.
    const bool isReply = (mode >= 7 && mode <= 10) || (mode >= 19 && mode <= 21);
    if (isReply && !m_embedded && configBool(Cfg::CloseMessageOnReply))
        closeHostWindow();
}

void MsgViewer::respondWithTemplate(const QString &name)
{
    if (!shows())
        return;
    if (const auto &responder = templateResponder())
        responder(name, m_message, this);
}

void MsgViewer::bounceMessage()
{
    if (!shows())
        return;
    // A stored message is bounced as stored; a loose one (a file, an
    // attached message) as the viewer holds it.
    if (isStored()) {
        if (const auto &opener = GroupViewer::bounceOpener())
            opener(QList<MessageRef>{MessageRef(m_group, m_article)}, this);
    } else if (const auto &opener = looseBounceOpener()) {
        opener(m_message, this);
    }
}

// ---- navigation ----------------------------------------------------------------------

bool MsgViewer::startingPoint(Group *&group, int &article) const
{
    // A return position, when both halves are set, comes before the shown message. group and
    // article are filled in either case, but callers may use m_groupViewer only when this returns
    // true.
    if (m_returnGroup && m_returnArticle) {
        group = m_returnGroup;
        article = m_returnArticle;
    } else {
        group = m_group;
        article = m_article;
    }
    return m_groupViewer != nullptr;
}

void MsgViewer::previousMessage()
{
    Group *group = nullptr;
    int article = 0;
    if (m_busy || !startingPoint(group, article))
        return;
    // group and article go in as the start and come back as the target. With no earlier message
    // nothing happens, and the window stays open.
    if (m_groupViewer->selectPreviousMessage(group, article)) {
        m_navigated = true;
        displayStep(group, article, m_groupViewer);
    }
}

void MsgViewer::previousThread()
{
    Group *group = nullptr;
    int article = 0;
    if (m_busy || !startingPoint(group, article))
        return;
    if (m_groupViewer->selectPreviousThread(group, article)) {
        m_navigated = true;
        displayStep(group, article, m_groupViewer);
    }
}

void MsgViewer::nextThread(bool skip)
{
    Group *group = nullptr;
    int article = 0;
    if (m_busy || !startingPoint(group, article))
        return;
    // Skipping looks for unread threads only, whatever the list's display mode.
    const bool unreadOnly = skip || m_groupViewer->displayMode() == GroupViewer::UnreadMode;
    if (m_groupViewer->selectNextThread(group, article, unreadOnly, skip)) {
        m_navigated = true;
        displayStep(group, article, m_groupViewer);
    } else if (!m_embedded) {
        // No thread is left: a separate window closes, an embedded viewer keeps its message.
        closeHostWindow();
    }
}

void MsgViewer::nextMessage(bool moveOn, bool unreadOnly, bool navigate)
{
    Group *group = nullptr;
    int article = 0;
    if (m_busy || !startingPoint(group, article))
        return;
    // A separate window does not step onto its home message: with home article 5, finding 5 again
    // in the same group counts as the end. An embedded viewer has no such stop.
    if (m_groupViewer->selectNextMessage(group, article, unreadOnly)
        && (m_embedded || group != m_homeGroup || article != m_homeArticle)) {
        m_navigated = navigate;
        displayStep(group, article, m_groupViewer);
        return;
    }
    if (moveOn && !configBool(Cfg::CloseAtGroupEnd)) {
        if (GroupViewer *next = m_groupViewer->showNextGroup(unreadOnly, true)) {
            // The new list must be in place before the call below, which searches it. moveOn is
            // false there, so one command moves on by one group at most.
            setGroupViewer(next);
            nextMessage(false, unreadOnly, true);
            return;
        }
    }
    if (!m_embedded && m_host) {
        // Set before closing, so that code run by the close can read whether moving on had been
        // asked for.
        messageWindowClosedAtEnd = moveOn;
        closeHostWindow();
    }
}

// ---- filters, lists, contacts and senders made from the shown message ----

void MsgViewer::deriveFilter()
{
    const auto &derive = GroupViewer::derivations().filter;
    // The filter is built from the stored copy, so a loose message has none.
    if (derive && group() && article() != 0)
        derive({MessageRef(group(), article())}, this);
}

void MsgViewer::deriveList()
{
    // This hook and those below that take the message itself need only its bytes, so they work on
    // loose messages too.
    const auto &derive = GroupViewer::derivations().mailingList;
    if (derive && !m_message.rawData().isEmpty())
        derive(m_message, this);
}

void MsgViewer::approveSender()
{
    const auto &derive = GroupViewer::derivations().approvedSender;
    if (derive && !m_message.rawData().isEmpty())
        derive(m_message, this);
}

void MsgViewer::deriveContact()
{
    const auto &derive = GroupViewer::derivations().contact;
    if (derive && !m_message.rawData().isEmpty())
        derive(m_message, this);
}

void MsgViewer::deriveContactFromTo()
{
    if (shows())
        deriveContactsFromHeader(m_message, QStringLiteral("To"), this);
}

void MsgViewer::deriveContactFromCC()
{
    if (shows())
        deriveContactsFromHeader(m_message, QStringLiteral("CC"), this);
}

void MsgViewer::deriveContactFromReplyTo()
{
    if (shows())
        deriveContactsFromHeader(m_message, QStringLiteral("Reply-To"), this);
}

void MsgViewer::killByHeader(const QString &headerName, bool addressOnly)
{
    const auto &derive = GroupViewer::derivations().killFilter;
    if (derive && !m_message.rawData().isEmpty())
        derive(m_message, headerName, addressOnly, this);
}

void MsgViewer::killDescendants()
{
    const auto &derive = GroupViewer::derivations().killThreadFilter;
    if (derive && !m_message.rawData().isEmpty())
        derive(m_message, this);
}

// ---- junk handling of the shown message ----

void MsgViewer::correctJunk()
{
    if (!canMark())
        return;
    // The copies stay fixed whatever the viewer does meanwhile. The free function called at the
    // end needs its leading ::, as this method has the same name and would hide it.
    Group *group = m_group;
    const int article = m_article;
    const QByteArray data = group->messageData(article, true);
    if (data.isEmpty())
        return;
    ::correctJunk(group, article, data);
}

void MsgViewer::trainJunk(bool learn)
{
    if (!canMark())
        return;
    const QByteArray data = m_group->messageData(m_article, true);
    if (data.isEmpty())
        return;
    // Built from the stored bytes, not from the viewer's m_message.
    Message message(data, m_group, m_article);
    // The folder decides the class: in the junk folder the message is learnt, or unlearnt, as
    // junk, anywhere else as not junk. Unlearning therefore matches the earlier learning only if
    // the message has not moved into or out of the junk folder since.
    const bool junk = m_group == Group::junkFolder();
    if (learn)
        ::trainJunk(message, junk);
    else
        ::untrainJunk(message, junk);
}

// The score comes from the store, so a loose message has none to show; a value of 87 reads "87%".
void MsgViewer::showJunkScore()
{
    if (!canMark())
        return;
    // QString::arg knows no "%%": one percent sign is written as one.
    showInformation(tr("This message has a junk probability of %1%")
                            .arg(m_group->junkProbability(m_article)),
                    this);
}
