// The commands on the selected messages: flags, toggles, mark all read,
// expunge, drops, the clipboard, and opening a row's message.
//
// Every command first takes a snapshot of the messages it works on as
// (group, article) pairs: the store refreshes and removes rows while the
// command runs, so no row pointer is used after the first store call.

#include "folders/GroupViewer.h"

#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/OwnMimeData.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewerHost.h"
#include "folders/GroupViewerItem.h"
#include "folders/RowWalk.h"
#include "folders/MessageColumns.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageDrag.h"
#include "store/Overview.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace {

// Both bits share the one setting Cfg::DisabledConfirmations, so a further question needs a bit of
// its own. Silencing these two gives 0x4 | 0x8000 = 0x8004.
constexpr int ConfirmMarkAllRead = 0x4;
constexpr int ConfirmExpunge = 0x8000;
// The compose mode of a stored message opened again: the set-up makes it a
// resend by news for an article and by mail otherwise.
constexpr int StoredMessageMode = 16;

// Asks an avoidable question. A ticked box keeps the question away from
// now on; with rememberRefusal also when the answer was no. A question
// whose yes destroys messages passes false: a "no" kept silently would turn
// into a yes the next time.
bool confirmListCommand(QWidget *parent, int bit, const QString &text, const QString &yes,
                        const QString &no, bool rememberRefusal)
{
    // A set bit counts as a yes, not as a cancel: the command goes ahead without asking.
    if (configInt(Cfg::DisabledConfirmations) & bit)
        return true;
    bool ticked = false;
    const bool answer = askQuestion(parent, text, yes, no,
                                    QCoreApplication::translate("GroupViewer",
                                                                "Don't ask me this again"),
                                    &ticked, 1);
    // The setting is read again here rather than reused from above, so bits stored while the
    // question was open are kept. With rememberRefusal false, a ticked "no" stores nothing and the
    // question comes back next time.
    if (ticked && (answer || rememberRefusal))
        setConfigInt(Cfg::DisabledConfirmations, configInt(Cfg::DisabledConfirmations) | bit);
    return answer;
}

} // namespace

int GroupViewer::selectedCount() const
{
    return m_list->selectedCount();
}

// Follows the list order and leaves out headings and rows without a group. A message shown in
// several rows is listed once for each selected row, so a step applied to the result must bear
// being repeated.
QList<MessageRef> GroupViewer::selectedMessages() const
{
    QList<MessageRef> messages;
    const QList<QTreeWidgetItem *> rows = selectedRowsInOrder(m_list);
    messages.reserve(rows.size());
    for (QTreeWidgetItem *item : rows) {
        const auto *row = static_cast<const GroupViewerItem *>(item);
        if (!row->isHeader() && row->group())
            messages.append(MessageRef(row->group(), row->articleNumber()));
    }
    return messages;
}

QList<MessageRef> GroupViewer::allMessages() const
{
    QList<MessageRef> messages;
    // The count only sizes the buffer; the list may end up shorter or longer.
    messages.reserve(m_messageCount);
    for (QTreeWidgetItem *item : rowsInOrder(m_list)) {
        const auto *row = static_cast<const GroupViewerItem *>(item);
        if (!row->isHeader() && row->group())
            messages.append(MessageRef(row->group(), row->articleNumber()));
    }
    return messages;
}

// Runs the step message by message until one returns false. Messages already handled keep their
// change and the rest stay as they are; nothing is rolled back and the caller is not told.
void GroupViewer::applyToMessages(const QList<MessageRef> &messages,
                                  const std::function<bool(Group *, int)> &step)
{
    // Declared outside the loop so that one batch spans all the steps and ends on both ways out,
    // the early return included.
    const RefreshBatch batch;
    for (const MessageRef &message : messages) {
        // A group deleted by an earlier step reads as none.
        if (!message.group)
            continue;
        if (!step(message.group, message.articleNumber))
            return;
    }
}

// Counts rows rather than messages: a collapsed row also counts when a child is marked and it is
// not itself. expunge() only needs to know whether the result is zero.
int GroupViewer::countMarkedForDeletion() const
{
    int count = 0;
    for (QTreeWidgetItem *row : rowsInOrder(m_list)) {
        if (GroupViewerItem::hasHiddenDeleted(row))
            ++count;
    }
    return count;
}

// Besides answering, it calls checkNotLocked for the first locked message, with this pane as the
// widget. That result is dropped because isLocked has already settled the answer, and returning at
// once keeps several locked messages from causing several such calls.
bool GroupViewer::anySelectedLocked()
{
    const QList<MessageRef> messages = selectedMessages();
    for (const MessageRef &message : messages) {
        if (message.group && message.group->isLocked(message.articleNumber)) {
            (void)message.group->checkNotLocked(message.articleNumber, this);
            return true;
        }
    }
    return false;
}

void GroupViewer::setSelectedRead(bool on)
{
    applyToMessages(selectedMessages(), [on](Group *group, int article) {
        return group->setRead(article, on);
    });
}

void GroupViewer::setSelectedReplied(bool on)
{
    applyToMessages(selectedMessages(), [on](Group *group, int article) {
        return group->setReplied(article, on);
    });
}

void GroupViewer::setSelectedFlagged(bool on)
{
    applyToMessages(selectedMessages(), [on](Group *group, int article) {
        return group->setFlagged(article, on);
    });
}

void GroupViewer::setSelectedLocked(bool on)
{
    applyToMessages(selectedMessages(), [on](Group *group, int article) {
        return group->setLocked(article, on);
    });
}

void GroupViewer::setSelectedJunk(bool on)
{
    applyToMessages(selectedMessages(), [on](Group *group, int article) {
        return group->setJunk(article, on);
    });
}

void GroupViewer::lockSelectedUnread()
{
    applyToMessages(selectedMessages(),
                    [](Group *group, int article) { return group->lockUnread(article); });
}

// Colour 0 means that the message has no colour of its own, and GroupViewerItem::foreground() then
// falls back to the configured ones.
void GroupViewer::resetSelectedColour()
{
    applyToMessages(selectedMessages(), [](Group *group, int article) {
        if (!group->setMessageColour(article, 0))
            return false;
        // Sent only after the change succeeded; a failure ends the whole run before this point.
        group->notifyUpdated(article);
        return true;
    });
}

// One value is worked out for the whole selection before anything changes. Two read messages and
// one unread give anyUnread = true, so all three become read; a second run finds none unread and
// makes all three unread. Testing inside the step would flip each message separately.
void GroupViewer::toggleSelectedRead()
{
    const QList<MessageRef> messages = selectedMessages();
    bool anyUnread = false;
    for (const MessageRef &message : messages)
        anyUnread = anyUnread || (message.group && !message.group->isRead(message.articleNumber));
    applyToMessages(messages, [anyUnread](Group *group, int article) {
        return group->setRead(article, anyUnread);
    });
}

// A single unflagged message is enough to flag the whole selection; flags come off only when no
// selected message lacks one.
void GroupViewer::toggleSelectedFlagged()
{
    const QList<MessageRef> messages = selectedMessages();
    bool anyUnflagged = false;
    for (const MessageRef &message : messages)
        anyUnflagged = anyUnflagged
                || (message.group && !message.group->isFlagged(message.articleNumber));
    applyToMessages(messages, [anyUnflagged](Group *group, int article) {
        return group->setFlagged(article, anyUnflagged);
    });
}

// IMAP messages have no say in the direction, yet the step is still called for them. One locked
// local message beside an unlocked IMAP one gives anyUnlocked = false, so the call is to unlock.
void GroupViewer::toggleSelectedLocked()
{
    const QList<MessageRef> messages = selectedMessages();
    bool anyUnlocked = false;
    for (const MessageRef &message : messages)
        anyUnlocked = anyUnlocked
                || (message.group && !message.group->isImap()
                    && !message.group->isLocked(message.articleNumber));
    applyToMessages(messages, [anyUnlocked](Group *group, int article) {
        return group->setLocked(article, anyUnlocked);
    });
}

void GroupViewer::markAllRead()
{
    if (!confirmListCommand(this, ConfirmMarkAllRead,
                 tr("Please confirm that you wish to mark all messages as read"),
                 tr("&Mark Read"), tr("&Don't Mark Read"), true))
        return;
    // Taken after the question, so the command works on the rows the list holds once the user has
    // answered.
    const QList<MessageRef> messages = allMessages();
    applyToMessages(messages, [](Group *group, int article) { return group->setRead(article, true); });
}

void GroupViewer::expunge()
{
    if (!m_group)
        return;
    // When the group hides marked messages, they may have no row to count, so a count of zero
    // would prove nothing and the question is asked anyway.
    if (!m_group->hasFlag(Group::HideMarkedForDeletion) && countMarkedForDeletion() == 0) {
        showInformation(tr("There are no messages marked for deletion"), this);
        return;
    }
    if (!confirmListCommand(this, ConfirmExpunge,
                 tr("Please confirm that you wish to expunge all messages marked for deletion"),
                 tr("&Delete"), tr("Do&n't Delete"), false))
        return;
    QPointer<Group> group = m_group;
    (void)group->expunge(true);
}

void GroupViewer::toggleExpandAll()
{
    // A flat list without grouping has no levels to open. Returning before the flip keeps
    // m_expandAll in step with what was last applied.
    if (!m_threaded && m_groupingKind == NoGrouping)
        return;
    m_expandAll = !m_expandAll;
    if (m_expandAll)
        m_list->expandAll();
    else
        m_list->collapseAll();
}

// ---- drops and the clipboard ----

void GroupViewer::dropMessageData(const QMimeData *data, Group *group)
{
    if (!data || !group)
        return;
    const QByteArray bytes = data->data(QStringLiteral("message/rfc822"));
    if (bytes.isEmpty())
        return;
    // Mail data usually arrives with CRLF line ends and is reduced to bare line feeds before the
    // Message is built; text that already uses them passes unchanged.
    QByteArray text = bytes;
    text.replace("\r\n", "\n");
    (void)group->addMessage(Message(text));
}

bool GroupViewer::canCopy() const
{
    return m_list->selectedCount() > 0 && m_list->hasFocus();
}

bool GroupViewer::canPaste() const
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return m_group && m_list->hasFocus() && data
            && data->hasFormat(QStringLiteral("x-tovrel/message-list"));
}

void GroupViewer::copyToClipboard()
{
    const QList<MessageRef> messages = selectedMessages();
    // An empty selection leaves the present clipboard contents in place.
    if (messages.isEmpty())
        return;
    auto *data = new MessageDrag(messages);
    markOwnMimeData(data);
    // The clipboard takes ownership of data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void GroupViewer::cutToClipboard()
{
    // A cut moves nothing by itself: the paste decides.
    copyToClipboard();
}

// canCopy() and canPaste() need the list to have the focus, so a refresh while a menu holds it
// would find both false just as the user reaches for them. Menus are recognised by class name and
// skipped; force bypasses that test.
void GroupViewer::updateActionsOnFocusOut(bool force)
{
    if (!m_host)
        return;
    if (force) {
        m_host->updateActions();
        return;
    }
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QString name = QString::fromLatin1(focus->metaObject()->className()).toLower();
    if (name != QLatin1String("qpopupmenu") && name != QLatin1String("qmenubar")
        && name != QLatin1String("qmenu"))
        m_host->updateActions();
}

// ---- opening a row's message ----

void GroupViewer::slotSelectionChanged()
{
    if (m_host)
        m_host->updateActions();
}

void GroupViewer::slotDisplayMessage(QTreeWidgetItem *item)
{
    auto *row = static_cast<GroupViewerItem *>(item);
    if (!m_host || !m_host->hasViewer() || !row || row->isHeader())
        return;
    TovrelListViewItem::setExpandedTemporarily(row, true, true);
    m_host->viewMessage(row->group(), row->articleNumber(), this);
}

// The window is used only when there is no viewer, so Cfg::IgnoreDoubleClicks, which counts only
// beside a viewer, never swallows the Return key.
void GroupViewer::slotReturnPressed(QTreeWidgetItem *row)
{
    if (!m_host || !m_host->hasViewer())
        slotDisplayMessageWindow(row);
    else
        slotDisplayMessage(row);
}

void GroupViewer::slotDisplayMessageWindow(QTreeWidgetItem *item)
{
    auto *row = static_cast<GroupViewerItem *>(item);
    const bool hasViewer = m_host && m_host->hasViewer();
    if ((hasViewer && configBool(Cfg::IgnoreDoubleClicks)) || !row || row->isHeader())
        return;
    // What the user wrote and keeps (a draft, a message waiting to go, and
    // with a viewer for reading also what was sent) opens in the composer
    // to be written further; the set-up sends it on as news or as mail.
    const int type = row->group() ? row->group()->effectiveType(false) : 0;
    if (type == Group::OutboxType || type == Group::DraftsType
        || (hasViewer && (type == Group::SentMailType || type == Group::SentNewsType))) {
        // Messages of these types do not fall through to the reading window, even when no opener
        // is set.
        if (const auto &opener = composeOpener()) {
            ComposeRequest request;
            request.mode = StoredMessageMode;
            request.source = MessageRef(row->group(), row->articleNumber());
            opener(request, this);
        }
        return;
    }
    TovrelListViewItem::setExpandedTemporarily(row, true, true);
    if (m_host)
        m_host->openMessageWindow(row->group(), row->articleNumber(), this);
}
