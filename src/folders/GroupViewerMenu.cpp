// The message list's right-click menu, its own keys (Space, Delete), the
// compose commands on the selection and the header's column menu with the
// saving and resetting of column settings.

#include "folders/GroupViewer.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "folders/FolderTreeHost.h"
#include "folders/GroupEditor.h"
#include "folders/GroupListView.h"
#include "folders/GroupPicker.h"
#include "folders/GroupViewerHost.h"
#include "folders/GroupViewerItem.h"
#include "folders/MessageColumns.h"
#include "folders/RowWalk.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/Overview.h"
#include "widgets/kQPopupMenu.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>

// Named, so that no other file compiled in the same unit meets them.
namespace ViewerMenu {

// Entry ids of the list's menu; the chosen id decides the effect.
enum ListMenuId {
    // One switch in slotShowMenu() handles the main menu and its submenus alike, so an id must be
    // unique across all of them, not just within its own submenu.
    OpenMessageId = 1,
    OpenGroupId = 2,
    SelectAllId = 3,
    ClearSelectionId = 4,
    ReplyId = 5,
    ReplyAllId = 6,
    FollowupId = 7,
    ForwardId = 8,
    ForwardAttachmentId = 9,
    FollowupCcId = 10,
    ResendMailId = 11,
    ResendNewsId = 12,
    BounceId = 13,
    OtherSendId = 14,
    MarkReadId = 15,
    MarkUnreadId = 16,
    FlagId = 17,
    UnflagId = 18,
    MarkRepliedId = 19,
    MarkUnrepliedId = 20,
    LockId = 21,
    UnlockId = 22,
    MarkJunkId = 23,
    MarkNotJunkId = 24,
    ResetColourId = 25,
    StatusMenuId = 26,
    RequestBodyId = 27,
    DeleteId = 28,
    UndeleteId = 29,
    CorrectJunkId = 30,
    JunkMenuId = 33,
    JunkProbabilityId = 34,
    LockUnreadId = 35,
};

// Compose modes handed to the composer.
enum MenuComposeMode {
    // These numbers leave this code as plain ints in ComposeRequest::mode and are looked up in
    // composeModes(), so whoever fills that list or receives a request must use the same values.
    ReplyMode = 7,
    ReplyAllMode = 8,
    FollowupMode = 9,
    FollowupCcMode = 10,
    ForwardMode = 11,
    ForwardAttachedMode = 12,
    ResendMailMode = 13,
    ResendNewsMode = 15,
    NewMessageMode = 1,
};

// Ids of the header's menu.
enum HeaderMenuId { SelectColumnsId = 1, SaveColumnsId = 2, ResetColumnsId = 3 };

} // namespace ViewerMenu

namespace {

int runPaneMenu(kQPopupMenu &menu)
{
    // A runner that has been set replaces the on-screen menu and supplies the chosen id itself.
    // Otherwise the menu opens at the mouse pointer and blocks until it closes.
    if (const auto &runner = GroupViewer::menuRunner())
        return runner(menu);
    return menu.exec(QCursor::pos());
}

// An attachment's name from a subject: the subject may come from anyone,
// so characters that would make it a path are replaced.
QString attachmentName(const QString &subject)
{
    // "Re: a/b" becomes "Re: a_b.eml". Control characters such as line breaks and tabs are
    // replaced too, and an empty subject gives just ".eml".
    QString name = subject.trimmed();
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".eml");
}

} // namespace

std::function<int(kQPopupMenu &menu)> &GroupViewer::menuRunner()
{
    // Empty until someone assigns it through the returned reference; runPaneMenu() then shows the
    // real menu.
    static std::function<int(kQPopupMenu &)> runner;
    return runner;
}

std::function<void(const GroupViewer::ComposeRequest &request, QWidget *parent)>
        &GroupViewer::composeOpener()
{
    // Empty by default. The compose commands test it first and do nothing while no composer has
    // been attached.
    static std::function<void(const ComposeRequest &, QWidget *)> opener;
    return opener;
}

std::function<void(const QList<MessageRef> &, QWidget *)> &GroupViewer::bounceOpener()
{
    // Empty by default, in which case bounceSelected() has no effect.
    static std::function<void(const QList<MessageRef> &, QWidget *)> opener;
    return opener;
}

QList<int> &GroupViewer::composeModes()
{
    // Holds the modes the composer can handle. While it is empty, every menu entry that depends on
    // a compose mode is disabled.
    static QList<int> modes;
    return modes;
}

std::function<bool(const QList<Group *> &preselected, QWidget *parent, QList<Group *> &chosen)>
        &GroupViewer::groupsChooser()
{
    // By default asks with a modal GroupPicker. The result is true only when the dialog was
    // accepted, and chosen is left alone on cancel, so callers must test the result before using
    // chosen.
    static std::function<bool(const QList<Group *> &, QWidget *, QList<Group *> &)> chooser
            = [](const QList<Group *> &preselected, QWidget *parent, QList<Group *> &chosen) {
                  GroupPicker picker(preselected, false, false, parent, false);
                  if (picker.exec() != QDialog::Accepted)
                      return false;
                  picker.selectedGroups(chosen);
                  return true;
              };
    return chooser;
}

// ---- compose commands on the selection ----

void GroupViewer::composeForSelected(int mode)
{
    const auto &opener = composeOpener();
    if (!opener)
        return;
    // The list is taken before the first opener call, and each message gets a request of its own:
    // three selected messages mean three calls.
    const QList<MessageRef> messages = selectedMessages();
    for (const MessageRef &message : messages) {
        ComposeRequest request;
        request.mode = mode;
        request.source = message;
        opener(request, this);
    }
}

void GroupViewer::forwardSelectedAsAttachments()
{
    // A single message is handed over as the request's source and the composer does the attaching.
    // Several cannot travel that way, as a request has one source, so below they are packed as
    // attachments of one new message.
    if (selectedCount() == 1) {
        composeForSelected(ViewerMenu::ForwardAttachedMode);
        return;
    }
    const QList<MessageRef> messages = selectedMessages();
    const auto &opener = composeOpener();
    if (messages.isEmpty() || !opener)
        return;
    ComposeRequest request;
    request.mode = ViewerMenu::NewMessageMode;
    for (const MessageRef &message : messages) {
        if (!message.group)
            continue;
        QByteArray data = message.group->messageData(message.articleNumber, false);
        // Messages without a group or without data are left out, so there can be fewer attachments
        // than selected messages.
        if (data.isEmpty())
            continue;
        // Attachments carry bare LF line ends, whatever the store returned.
        data.replace('\r', QByteArray());
        const QString subject = Message(data).subject();
        request.attachments.append({attachmentName(subject), data});
    }
    opener(request, this);
}

void GroupViewer::fetchBodiesOfSelected()
{
    QStringList ids;
    for (const MessageRef &message : selectedMessages()) {
        Group *group = message.group;
        // Messages whose body is already present are not requested again.
        if (!group || !group->isHeaderOnly(message.articleNumber))
            continue;
        // The request goes by message id, which is read from the summary of the message's row. A
        // message without a row, a summary or an id is dropped from the request.
        const GroupViewerItem *row = firstRowOf(group, message.articleNumber);
        const QString id = row && row->summary() ? row->summary()->messageId() : QString();
        if (!id.isEmpty())
            ids.append(id);
    }
    Account::fetchMessagesByID(ids, this);
}

// ---- the list's menu ----

void GroupViewer::slotShowMenu(QTreeWidgetItem *item)
{
    // Null when the click hit no row. The entries about the clicked row are then disabled, while
    // those about the selection still work.
    auto *clicked = static_cast<GroupViewerItem *>(item);
    // Selected before counting, so that the enabled entries and the commands run later include the
    // clicked row.
    if (clicked && !clicked->isSelected())
        clicked->setSelected(true);
    const int count = selectedCount();
    const bool any = count >= 1;
    const bool imap = m_group && m_group->isImap();
    // Lock entries need a single shown group that is not IMAP. In a list without a group of its
    // own they stay disabled even when rows are selected.
    const bool lockable = any && m_group && !imap;
    const bool outbox = m_group && m_group->type() == Group::OutboxType;
    const bool junkFlags = configBool(Cfg::SupportIMAPJunkFlags);

    kQPopupMenu menu(this);
    menu.insertItem(tr("Open &Message"), ViewerMenu::OpenMessageId);
    menu.setItemEnabled(ViewerMenu::OpenMessageId, clicked != nullptr);
    // Offered only where the rows can come from different groups.
    if (isMultiGroup()) {
        menu.insertItem(tr("O&pen Group"), ViewerMenu::OpenGroupId);
        menu.setItemEnabled(ViewerMenu::OpenGroupId, clicked != nullptr);
    }
    menu.addSeparator();
    menu.insertItem(tr("&Select All"), ViewerMenu::SelectAllId);
    menu.insertItem(tr("&Clear Selection"), ViewerMenu::ClearSelectionId);
    menu.addSeparator();
    menu.insertItem(tr("&Reply by Mail"), ViewerMenu::ReplyId);
    menu.insertItem(tr("Reply to &All"), ViewerMenu::ReplyAllId);
    menu.insertItem(tr("&Followup to Newsgroup or Mailing List"), ViewerMenu::FollowupId);
    menu.insertItem(tr("For&ward by Mail"), ViewerMenu::ForwardId);
    menu.insertItem(tr("Forward as A&ttachment"), ViewerMenu::ForwardAttachmentId);
    // An entry is enabled only if its mode was registered in composeModes(), so an unsupported
    // command is visible but cannot be chosen.
    const auto composes = [](int mode) { return composeModes().contains(mode); };
    menu.setItemEnabled(ViewerMenu::ReplyId, any && composes(ViewerMenu::ReplyMode));
    menu.setItemEnabled(ViewerMenu::ReplyAllId, any && composes(ViewerMenu::ReplyAllMode));
    menu.setItemEnabled(ViewerMenu::FollowupId, any && composes(ViewerMenu::FollowupMode));
    menu.setItemEnabled(ViewerMenu::ForwardId, any && composes(ViewerMenu::ForwardMode));
    menu.setItemEnabled(ViewerMenu::ForwardAttachmentId,
                        any && composes(ViewerMenu::ForwardAttachedMode));

    // Submenus are children of the menu on the stack, which deletes them when this method returns.
    // An id chosen in one comes back from runPaneMenu() like any other.
    auto *other = new kQPopupMenu(&menu);
    other->insertItem(tr("Followup and &CC to Sender"), ViewerMenu::FollowupCcId);
    other->setItemEnabled(ViewerMenu::FollowupCcId, composes(ViewerMenu::FollowupCcMode));
    other->addSeparator();
    other->insertItem(tr("Resend by &Mail"), ViewerMenu::ResendMailId);
    other->setItemEnabled(ViewerMenu::ResendMailId, composes(ViewerMenu::ResendMailMode));
    other->insertItem(tr("Resend by &News"), ViewerMenu::ResendNewsId);
    other->setItemEnabled(ViewerMenu::ResendNewsId, composes(ViewerMenu::ResendNewsMode));
    other->addSeparator();
    other->insertItem(tr("&Bounce Message"), ViewerMenu::BounceId);
    menu.addMenu(tr("&Other Send Operations"), other, ViewerMenu::OtherSendId);
    // Disabling the whole submenu covers an empty selection, which is why the entries inside test
    // only their compose mode, or nothing in the case of Bounce.
    other->setEnabled(any);
    menu.addSeparator();

    menu.insertItem(tr("Mar&k as Read"), ViewerMenu::MarkReadId);
    menu.insertItem(tr("Mark as &Unread"), ViewerMenu::MarkUnreadId);
    menu.insertItem(tr("F&lag Message"), ViewerMenu::FlagId);
    menu.insertItem(tr("Unfla&g Message"), ViewerMenu::UnflagId);
    for (const int id : {ViewerMenu::MarkReadId, ViewerMenu::MarkUnreadId, ViewerMenu::FlagId,
                         ViewerMenu::UnflagId})
        menu.setItemEnabled(id, any);

    auto *status = new kQPopupMenu(&menu);
    status->insertItem(tr("Mark as &Replied"), ViewerMenu::MarkRepliedId);
    status->insertItem(tr("Mark as &Unreplied"), ViewerMenu::MarkUnrepliedId);
    status->addSeparator();
    // In the outbox, holding and releasing a message are the same operations as locking and
    // unlocking. Only the captions differ; the ids and their handlers are shared.
    status->insertItem(outbox ? tr("&Hold Message") : tr("&Lock Message"), ViewerMenu::LockId);
    status->insertItem(tr("L&ock as Unread"), ViewerMenu::LockUnreadId);
    status->insertItem(outbox ? tr("Relea&se Message") : tr("Unloc&k Message"),
                       ViewerMenu::UnlockId);
    for (const int id : {ViewerMenu::LockId, ViewerMenu::LockUnreadId, ViewerMenu::UnlockId})
        status->setItemEnabled(id, lockable);
    // The entries appear only with the setting on, and even then work only in an IMAP group.
    if (junkFlags) {
        status->addSeparator();
        status->insertItem(tr("Mark Message as Junk"), ViewerMenu::MarkJunkId);
        status->insertItem(tr("Unmark Message as Junk"), ViewerMenu::MarkNotJunkId);
        status->setItemEnabled(ViewerMenu::MarkJunkId, any && imap);
        status->setItemEnabled(ViewerMenu::MarkNotJunkId, any && imap);
    }
    status->addSeparator();
    status->insertItem(tr("Reset &Colour"), ViewerMenu::ResetColourId);
    menu.addMenu(tr("S&et Message Status"), status, ViewerMenu::StatusMenuId);
    status->setEnabled(any);
    menu.addSeparator();

    menu.insertItem(tr("Request &Body"), ViewerMenu::RequestBodyId);
    // Bodies are requested by message id from a news account, so the entry is limited to
    // newsgroups.
    menu.setItemEnabled(ViewerMenu::RequestBodyId, any && m_group && m_group->isNewsgroup());
    auto *junk = new kQPopupMenu(&menu);
    junk->insertItem(tr("&Correct Junk Misclassification"), ViewerMenu::CorrectJunkId);
    junk->insertItem(tr("Calculate Junk &Probability"), ViewerMenu::JunkProbabilityId);
    // showJunkProbability() looks at the first selected message alone, so the entry needs a
    // selection of exactly one.
    junk->setItemEnabled(ViewerMenu::JunkProbabilityId, count == 1);
    menu.addMenu(tr("&Junk Mail Filtering"), junk, ViewerMenu::JunkMenuId);
    junk->setEnabled(any);
    menu.addSeparator();
    menu.insertItem(tr("&Delete"), ViewerMenu::DeleteId);
    menu.insertItem(tr("U&ndelete"), ViewerMenu::UndeleteId);
    menu.setItemEnabled(ViewerMenu::DeleteId, any);
    menu.setItemEnabled(ViewerMenu::UndeleteId, any);

    // The clicked row may go while the menu is open (a fill, a deletion):
    // it is remembered as a message, not as a row.
    const MessageRef clickedMessage = clicked && !clicked->isHeader() && clicked->group()
            ? MessageRef(clicked->group(), clicked->articleNumber())
            : MessageRef();
    QPointer<GroupViewer> alive = this;
    const int choice = runPaneMenu(menu);
    // A negative id means that the menu was closed without a choice.
    if (!alive || choice < 0)
        return;

    switch (choice) {
    case ViewerMenu::OpenMessageId:
        // After a click on a header row the entry is enabled, but clickedMessage has no group, so
        // nothing opens.
        if (clickedMessage.group && m_host)
            m_host->openMessageWindow(clickedMessage.group, clickedMessage.articleNumber, this);
        break;
    case ViewerMenu::OpenGroupId:
        if (Group *group = clickedMessage.group) {
            // A window already showing the group is brought to the front instead of opening a
            // second one. The opener may be unset or return null, so window is tested again below.
            QWidget *window = groupWindowFor(group);
            if (!window) {
                if (const auto &opener = FolderTreeHost::groupWindowOpener())
                    window = opener(group);
            } else {
                window->raise();
                window->activateWindow();
            }
            if (window) {
                // The window may hold several panes; only those showing this group are asked to
                // select the message.
                for (GroupViewer *pane : window->findChildren<GroupViewer *>()) {
                    if (pane->group() == group)
                        pane->selectMessage(group, clickedMessage.articleNumber);
                }
            }
        }
        break;
    case ViewerMenu::SelectAllId:
        m_list->selectAll(true);
        break;
    case ViewerMenu::ClearSelectionId:
        m_list->clearSelection();
        break;
    case ViewerMenu::ReplyId:
        composeForSelected(ViewerMenu::ReplyMode);
        break;
    case ViewerMenu::ReplyAllId:
        composeForSelected(ViewerMenu::ReplyAllMode);
        break;
    case ViewerMenu::FollowupId:
        composeForSelected(ViewerMenu::FollowupMode);
        break;
    case ViewerMenu::ForwardId:
        composeForSelected(ViewerMenu::ForwardMode);
        break;
    case ViewerMenu::ForwardAttachmentId:
        forwardSelectedAsAttachments();
        break;
    case ViewerMenu::FollowupCcId:
        composeForSelected(ViewerMenu::FollowupCcMode);
        break;
    case ViewerMenu::ResendMailId:
        composeForSelected(ViewerMenu::ResendMailMode);
        break;
    case ViewerMenu::ResendNewsId:
        composeForSelected(ViewerMenu::ResendNewsMode);
        break;
    case ViewerMenu::BounceId:
        bounceSelected();
        break;
    case ViewerMenu::MarkReadId:
        setSelectedRead(true);
        break;
    case ViewerMenu::MarkUnreadId:
        setSelectedRead(false);
        break;
    case ViewerMenu::FlagId:
        setSelectedFlagged(true);
        break;
    case ViewerMenu::UnflagId:
        setSelectedFlagged(false);
        break;
    case ViewerMenu::MarkRepliedId:
        setSelectedReplied(true);
        break;
    case ViewerMenu::MarkUnrepliedId:
        setSelectedReplied(false);
        break;
    case ViewerMenu::LockId:
        setSelectedLocked(true);
        break;
    case ViewerMenu::LockUnreadId:
        lockSelectedUnread();
        break;
    case ViewerMenu::UnlockId:
        setSelectedLocked(false);
        break;
    case ViewerMenu::MarkJunkId:
        setSelectedJunk(true);
        break;
    case ViewerMenu::MarkNotJunkId:
        setSelectedJunk(false);
        break;
    case ViewerMenu::ResetColourId:
        resetSelectedColour();
        break;
    case ViewerMenu::RequestBodyId:
        fetchBodiesOfSelected();
        break;
    case ViewerMenu::CorrectJunkId:
        correctJunk();
        break;
    case ViewerMenu::JunkProbabilityId:
        showJunkProbability();
        break;
    case ViewerMenu::DeleteId:
        deleteSelected(true, true);
        break;
    case ViewerMenu::UndeleteId:
        // The second argument has no effect here, since deleteSelected() uses it only for the
        // expunge that follows a deletion.
        deleteSelected(false, true);
        break;
    default:
        break;
    }
}

// ---- keys ----

bool GroupViewer::listKeyPressed(QKeyEvent *event)
{
    switch (event->key()) {
    // The key counts as handled even when no unread message is found.
    case Qt::Key_Space:
        showNextUnread();
        return true;
    // Plain Delete sends messages to the waste basket, and with Shift held toWasteBasket is false.
    // Only a focused new-mail list with a selection acts on the key.
    case Qt::Key_Delete:
        // Elsewhere the main window's Delete command has the key.
        if (m_newMailRole && m_list->hasFocus() && selectedCount() > 0)
            deleteSelected(true, !(event->modifiers() & Qt::ShiftModifier));
        // Also returned when nothing was deleted, so the list does no handling of its own for this
        // key.
        return true;
    default:
        return false;
    }
}

namespace {

// Shows a message of a pane: the viewer beside it, else a window of its own.
void showFoundMessage(GroupViewer *pane, Group *group, int article)
{
    GroupViewerHost *host = pane->host();
    if (!host || !group)
        return;
    // The host decides where the message appears. The pane is passed along in both cases, and a
    // pane without a host shows nothing.
    if (host->hasViewer())
        host->viewMessage(group, article, pane);
    else
        host->openMessageWindow(group, article, pane);
}

} // namespace

void GroupViewer::showNextUnread()
{
    // The search starts from the first selected message, or from a null group and article 0 if
    // none is selected. selectNextMessage() writes the message it found back into these two
    // variables.
    Group *group = nullptr;
    int article = 0;
    const QList<QTreeWidgetItem *> selected = selectedRowsInOrder(m_list);
    for (QTreeWidgetItem *item : selected) {
        const auto *row = static_cast<const GroupViewerItem *>(item);
        if (!row->isHeader() && row->group()) {
            group = row->group();
            article = row->articleNumber();
            break;
        }
    }
    if (selectNextMessage(group, article, true)) {
        showFoundMessage(this, group, article);
        return;
    }
    // A list over several groups has no next group to go on to, so the search ends with its own
    // rows.
    if (isMultiGroup())
        return;
    // The pane returned may be another one than this, so the second search and the display both go
    // through next.
    GroupViewer *next = showNextGroup(true, true);
    if (!next)
        return;
    // Starts without a position, as a message of the old group would mean nothing in the new one.
    Group *none = nullptr;
    int noArticle = 0;
    if (next->selectNextMessage(none, noArticle, true))
        showFoundMessage(next, none, noArticle);
}

// ---- column settings ----

bool GroupViewer::eventFilter(QObject *watched, QEvent *event)
{
    // Only context-menu events of the list's header are taken over; all others go to the base
    // class. m_list is tested before its header is read.
    if (event->type() != QEvent::ContextMenu || !m_list || watched != m_list->header())
        return kQVBoxWidget::eventFilter(watched, event);
    // The header's own menu never shows, with or without a group.
    if (!m_group)
        return true;
    kQPopupMenu menu(this);
    menu.insertItem(tr("Select &Columns..."), ViewerMenu::SelectColumnsId);
    menu.insertItem(tr("&Save Column Settings..."), ViewerMenu::SaveColumnsId);
    menu.insertItem(tr("&Reset Column Settings..."), ViewerMenu::ResetColumnsId);
    QPointer<GroupViewer> alive = this;
    const int choice = runPaneMenu(menu);
    // Both are tested again because the pane can lose its group, or go away, while the menu is
    // open.
    if (!alive || !m_group)
        return true;
    switch (choice) {
    case ViewerMenu::SelectColumnsId:
        GroupEditor::editGroupColumns(m_group, this);
        break;
    case ViewerMenu::SaveColumnsId:
        saveColumnSettings();
        break;
    case ViewerMenu::ResetColumnsId:
        resetColumnSettings();
        break;
    default:
        break;
    }
    return true;
}

void GroupViewer::saveColumnSettings()
{
    if (!m_group)
        return;
    QList<Group *> chosen;
    QPointer<GroupViewer> alive = this;
    // The shown group is preselected. The pane must still exist after the dialog, because
    // saveColumns() reads its header and sort keys.
    if (!groupsChooser()({m_group}, this, chosen) || !alive)
        return;
    saveColumns(chosen);
}

void GroupViewer::resetColumnSettings()
{
    if (!m_group)
        return;
    QList<Group *> chosen;
    if (!groupsChooser()({m_group}, this, chosen))
        return;
    resetColumns(chosen);
}

void GroupViewer::saveColumns(const QList<Group *> &groups)
{
    // Builds one string in on-screen order, each column as its letter followed by its width. A
    // column with letter A at 200 pixels followed by B at 80 gives "A200B80", so the string
    // records order and widths together.
    const QHeaderView *header = m_list->header();
    QString columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        // The loop counts visual positions, while the width and the column number belong to the
        // logical section. Mixing the two up would save wrong widths once the user has dragged a
        // column.
        const int logical = header->logicalIndex(visual);
        const int column = columnAt(logical);
        const char letter = columnLetter(column, true);
        // Columns numbered outside 1 to 25, or without a letter, cannot be written in this format
        // and are left out.
        if (column < 1 || column > 25 || !letter)
            continue;
        columns += QLatin1Char(letter);
        columns += QString::number(header->sectionSize(logical));
    }
    QString sort;
    // Null keys are unused sort levels and are skipped; the order of the others is kept, first
    // level first.
    for (const QChar key : m_sortKeys) {
        if (!key.isNull())
            sort += key;
    }
    // Every chosen group receives the layout of this pane, not only the group shown here.
    for (Group *group : groups) {
        if (group)
            group->setColumnStrings(columns, sort);
    }
}

void GroupViewer::resetColumns(const QList<Group *> &groups)
{
    for (Group *group : groups) {
        if (!group)
            continue;
        // Cleared before the signal goes out, so that a slot reading the settings already finds
        // them empty.
        group->setColumnStrings(QString(), QString());
        emit group->groupColumnsChanged(group);
    }
}

// ---- colours ----

void recolourGroupViewers()
{
    // Reaches every open pane, so that lists already on screen take on changed colours without
    // being refilled.
    for (GroupViewer *pane : GroupViewer::openViewers())
        pane->applyListColours();
}
