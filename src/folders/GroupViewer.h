#pragma once

#include "store/MessageListSink.h"
#include "store/MessageRef.h"
#include "widgets/kQVBoxWidget.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class Group;
class GroupListView;
class GroupViewerHost;
class GroupViewerItem;
class kQPopupMenu;
class Message;
class QKeyEvent;
class QMimeData;
class Overview;
class QTreeWidgetItem;

// The message list pane: one GroupListView showing the messages of one
// group in the group's columns, sort order, threads and grouping, following
// the store as messages arrive, change and leave. The same class serves the
// search, new-mail and history windows, whose panes have no group and are
// filled by their owners.
//
// The store fills a pane through MessageListSink (addMessage with a null
// summary ends a fill) and reaches every open pane through the static
// refreshGroupViewers and removeMessageFromViewers.
//
// Rows are found through registries kept here, never by walking the list:
// by summary pointer, by (group, article) and, for threading by subject,
// top-level rows by their normalised subject. Commands that change many
// rows work on a snapshot of (group, article) pairs taken first, since the
// store may remove rows under them.
class GroupViewer : public kQVBoxWidget, public MessageListSink
{
    Q_OBJECT
public:
    // Display modes: only unread and flagged messages, or every message.
    enum { UnreadMode = 1, AllMode = 3 };

    GroupViewer(QWidget *parent, bool searchRole, bool tabbed, GroupViewerHost *mainWindow,
                bool newMailRole = false, bool historyRole = false);
    ~GroupViewer() override;

    // ---- the fill protocol (MessageListSink) ----
    // A null summary ends a fill; otherwise the summary's row or rows are
    // placed. live (non-zero) for a message arriving while the list shows.
    void addMessage(Overview *summary, int live) override;
    void setProgressMaximum(int maximum) override;
    void setProgressValue(int value) override;
    void resetProgress() override;

    // ---- showing a group ----
    // Shows group (null: none) in a display mode; false when its summaries
    // cannot be loaded. Without force, the group already shown stays as is.
    bool setGroup(Group *group, int mode, bool force);
    Group *group() const { return m_group; }
    // Empties the list and fills it again from the loaded summaries.
    void refresh();
    // Display mode 3 becomes 1, 1 and 2 become 3.
    void toggleShowAll();
    // Kind 1 turns threading on; any other kind turns it off and groups.
    // The shown folder keeps the choice (its threaded flag and grouping
    // letter), so it is shown the same way next time.
    void reload(int kind);
    void setThreaded(bool on);
    // Rebuilds the view's columns from a column string.
    void setColumns(const QString &columnString);

    GroupListView *list() const { return m_list; }
    GroupViewerHost *host() const { return m_host; }
    bool isThreaded() const { return m_threaded; }
    int groupingKind() const { return m_groupingKind; }
    int displayMode() const { return m_displayMode; }
    bool isTabbed() const { return m_tabbed; }
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    bool isSearchRole() const { return m_searchRole; }
    bool isNewMailRole() const { return m_newMailRole; }
    bool isHistoryRole() const { return m_historyRole; }
    // A pane listing messages of several groups.
    bool isMultiGroup() const { return m_searchRole || m_newMailRole || m_historyRole; }
    bool expandThreads() const { return m_expandThreads; }
    int messageCount() const { return m_messageCount; }
    int unreadCount() const { return m_unreadCount; }
    // The column number of each view column, in view order.
    const QList<int> &columnCodes() const { return m_columnCodes; }
    int columnAt(int position) const
    {
        return position >= 0 && position < m_columnCodes.size() ? m_columnCodes.at(position) : 0;
    }
    // The working sort letters (up to three).
    QString sortLetters() const;

    // ---- sorting ----
    // What every comparison of one sort pass reads, set before the pass.
    struct SortPass
    {
        bool promoteFlagged = false;
        int keyCount = 0; // sort letters up to the first empty one
        std::array<bool, 3> descending{};
    };
    const SortPass &sortPass() const { return m_sortPass; }
    // Sorts by a view column as a header click does: the sort letters take
    // the column as first key, then the keys of every row are computed
    // once and the list is sorted by them.
    void sortByPosition(int position, bool ascending);
    // on: sorts again by the saved column, ascending; off: saves the column
    // and stops sorting.
    void enableSorting(bool on);
    // Computes the keys that enableSorting(true) sorts by, so that a caller
    // that ends a long fill can take the two in separate turns of the event
    // loop. The sort uses them only if no row of any list was made, removed
    // or told of a change in between; otherwise it computes them again.
    void prepareSorting();
    // Rows made after holdNewRows wait outside the view until
    // addHeldRows puts them in together: one insertion for a batch of
    // rows found by a search instead of one per row. A sort of a flat list
    // puts the rows held so far in too, each in its place.
    void holdNewRows() { m_filling = true; }
    void addHeldRows() { flushPendingRows(); }

    // ---- rows (threading and grouping) ----
    QList<GroupViewerItem *> headerRowsFor(Overview *summary);
    GroupViewerItem *headerRowByKey(const QString &caption, int key, const QIcon &icon);
    GroupViewerItem *headerRowByCaption(const QString &caption, const QIcon &icon);
    GroupViewerItem *rowForOverview(Overview *summary) const;
    // Every row of a message, in the order they were made.
    QList<GroupViewerItem *> rowsOf(Group *group, int article) const;
    // The first of them; null when the message has no row.
    GroupViewerItem *firstRowOf(Group *group, int article) const;
    // Removes a message row; its replies move up into its place.
    void removeRow(GroupViewerItem *row);
    GroupViewerItem *flaggedHeaderRow() const { return m_flaggedHeader; }

    // ---- the view around the list ----
    // "0 messages", "1 message, %1 unread", "%1 messages, %2 unread".
    void updateStatus(Group *group);
    QString statusText() const;
    void applyListColours();
    void dropMessageData(const QMimeData *data, Group *group);
    bool canCopy() const;
    bool canPaste() const;
    void copyToClipboard();
    void cutToClipboard();
    void updateActionsOnFocusOut(bool force);

    // ---- selection commands ----
    int selectedCount() const;
    // The selected messages in tree order, header rows and rows without a
    // group left out: commands work on this snapshot, never on rows.
    QList<MessageRef> selectedMessages() const;
    // Every message of the list in tree order.
    QList<MessageRef> allMessages() const;
    int countMarkedForDeletion() const;
    bool anySelectedLocked();
    void setSelectedRead(bool on);
    void setSelectedReplied(bool on);
    void setSelectedFlagged(bool on);
    void setSelectedLocked(bool on);
    void setSelectedJunk(bool on);
    void lockSelectedUnread();
    void resetSelectedColour();
    void toggleSelectedRead();
    void toggleSelectedFlagged();
    void toggleSelectedLocked();
    void markAllRead();
    void expunge();
    void toggleExpandAll();
    bool isExpandAll() const { return m_expandAll; }

    // ---- list commands ----
    // The selected messages with an article number, in tree order.
    QList<MessageRef> selectedRefs(bool firstOnly) const;
    // Exactly one selected message whose stored text could be read.
    bool selectedMessage(Message &out) const;
    // del: delete (marked, then expunged by the shown group; messages of
    // other groups go to the waste basket); otherwise undelete. Locked
    // messages refuse the whole command.
    void deleteSelected(bool del, bool toWasteBasket);
    // False when a copy failed (a move then deletes nothing) or a move met
    // a locked message.
    bool copySelectedTo(Group *target, bool move);
    void paste();
    // One selected message to a file, line ends CRLF; several to one batch
    // file in the format the user picks.
    void exportSelected();
    // The selected messages are resent to an address the user gives.
    void bounceSelected();
    // The bodies of the selected messages, fetched one after another, are
    // joined and the uuencoded (yEnc) files in them offered for saving.
    void uuDecodeSelected();
    void yDecodeSelected();
    void trainSelected(bool learn);
    void correctJunk();
    void showJunkProbability();
    // What the derive and kill commands open: a filter, mailing list,
    // address-book entry or approved sender proposed from messages. The
    // windows that do it sit beside the list and put themselves in place
    // at start-up; tests put recorders there. Empty members do nothing.
    struct MessageDerivations
    {
        std::function<void(const QList<MessageRef> &messages, QWidget *parent)> filter;
        std::function<void(const Message &message, QWidget *parent)> mailingList;
        std::function<void(const Message &message, QWidget *parent)> approvedSender;
        std::function<void(const Message &message, QWidget *parent)> contact;
        std::function<void(const Message &message, const QString &headerName, bool addressOnly,
                           QWidget *parent)>
                killFilter;
        std::function<void(const Message &message, QWidget *parent)> killThreadFilter;
    };
    static MessageDerivations &derivations();
    // Each but deriveFilter acts on exactly one selected message, read from
    // its group, and does nothing otherwise; deriveFilter passes every
    // selected message in tree order.
    void deriveList();
    void deriveFilter();
    void approveSender();
    void deriveContact();
    void killSender();
    void killSubject();
    void killDescendants();
    // How the export asks for a file; tests put their own in place.
    using SaveFileChooser = std::function<QString(QWidget *parent, const QString &caption,
                                                  const QString &path, const QString &filters,
                                                  QString *selectedFilter)>;
    static SaveFileChooser &saveFileChooser();

    // ---- navigation ----
    QTreeWidgetItem *findRow(Group *group, int article, QTreeWidgetItem *after = nullptr) const;
    QTreeWidgetItem *findRow(int article, QTreeWidgetItem *after = nullptr) const;
    QTreeWidgetItem *findThreadBySubject(Overview *summary) const;
    QTreeWidgetItem *nextMessageRow(Group *&group, int &article, bool unreadOnly);
    bool selectNextMessage(Group *&group, int &article, bool unreadOnly);
    QTreeWidgetItem *nextThreadRow(Group *&group, int &article, bool unreadOnly, bool markRead);
    bool selectNextThread(Group *&group, int &article, bool unreadOnly, bool markRead);
    bool selectPreviousMessage(Group *&group, int &article);
    bool selectPreviousThread(Group *&group, int &article);
    void selectMessage(Group *group, int article);
    GroupViewer *showNextGroup(bool unreadOnly, bool skipCurrent);

    // ---- context menu, keys and column settings (GroupViewerMenu.cpp) ----
    // How menus of the pane are run; tests put their own in place. Answers
    // the chosen id, -1 for none.
    static std::function<int(kQPopupMenu &menu)> &menuRunner();
    // What a compose window is opened with: the compose mode, the message
    // it answers or forwards (none for a new message) and messages to
    // attach whole (name, bytes).
    struct ComposeRequest
    {
        int mode = 0;
        MessageRef source;
        QList<std::pair<QString, QByteArray>> attachments;
        // The text the user selected in the viewer: a reply or forward
        // quotes only it. Empty quotes the whole message.
        QString selectedText;
    };
    // Opens compose windows; the composer puts itself in place.
    static std::function<void(const ComposeRequest &request, QWidget *parent)> &composeOpener();
    // The compose modes the installed opener handles, put in place with it;
    // the commands of the other modes stay disabled instead of doing
    // nothing. Forwarding several messages as attachments counts as mode 12.
    static QList<int> &composeModes();
    // Opens the bounce window for stored messages (the list's and the
    // viewer's command); the composer puts itself in place.
    static std::function<void(const QList<MessageRef> &messages, QWidget *parent)> &
    bounceOpener();
    // Asks for several groups (preselected first); false when cancelled.
    static std::function<bool(const QList<Group *> &preselected, QWidget *parent,
                              QList<Group *> &chosen)> &
    groupsChooser();
    void composeForSelected(int mode);
    void forwardSelectedAsAttachments();
    void fetchBodiesOfSelected();
    // Space: shows the next unread message, moving on to the next group
    // with unread messages when this list has none left.
    void showNextUnread();
    // The list's own keys; true when the key was used up here.
    bool listKeyPressed(QKeyEvent *event);
    // The header menu's column settings; nothing without a group.
    void saveColumnSettings();
    void resetColumnSettings();
    // The pane's columns (visual order, current widths) and sort keys go
    // into the groups; panes showing them keep theirs until they show the
    // group again.
    void saveColumns(const QList<Group *> &groups);
    // The groups fall back to the defaults of their type; every pane
    // showing one rebuilds its columns.
    static void resetColumns(const QList<Group *> &groups);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // ---- every pane ----
    // The rows of the message (article 0: only the status of the panes
    // showing the group) are brought up to date in every pane.
    static void refreshGroupViewers(Group *group, int article);
    // The message's rows leave every pane.
    static void removeMessageFromViewers(Group *group, int article);
    // While one lives, the store's refreshes of single messages bring the
    // rows' read state and the counts up to date but leave the repaint to
    // its end, when every pane they touched repaints once: a command that
    // changes many messages would otherwise have the view look up and
    // repaint each row on its own, which costs the length of the list each
    // time. Nests; the outermost one repaints.
    class RefreshBatch
    {
    public:
        RefreshBatch();
        ~RefreshBatch();
        RefreshBatch(const RefreshBatch &) = delete;
        RefreshBatch &operator=(const RefreshBatch &) = delete;
    };
    static bool isGroupShown(Group *group);
    // The window of its own that shows group (no folder tree in it), the
    // first in the order the panes were made; null when none.
    static QWidget *groupWindowFor(Group *group);
    // Every pane open now, in the order they were made.
    static const QList<GroupViewer *> &openViewers();

signals:
    void statusUpdated();
    void groupViewerDestroyed(GroupViewer *pane);
    void groupViewerChangedGroup(GroupViewer *pane, Group *group);

public slots:
    void clear();
    void slotReturnPressed(QTreeWidgetItem *row);
    void slotDisplayMessage(QTreeWidgetItem *row);
    void slotDisplayMessageWindow(QTreeWidgetItem *row);
    void slotGroupDeleted(Group *group);
    void slotGroupCleared(Group *group);
    void slotMessageAdded(Group *group, Overview *summary);
    void slotGroupColumnsChanged(Group *group);
    void slotSelectionChanged();
    // Each decoding job takes the message it waits for and ignores the rest.
    void slotUUDecodeMessageFetched(Group *group, int article, const Message &message);
    void slotYDecodeMessageFetched(Group *group, int article, const Message &message);
    void slotShowMenu(QTreeWidgetItem *row);

private slots:
    void slotHeaderClicked(int position);
    void slotDelayedSort();
    void slotAddArrivals();

private:
    friend class GroupViewerItem;

    // Registry upkeep by the rows.
    void registerRow(GroupViewerItem *row);
    void unregisterRow(GroupViewerItem *row);
    void registerHeader(GroupViewerItem *row);
    void unregisterHeader(GroupViewerItem *row);
    quint64 nextSerial() { return ++m_serial; }
    static quint64 messageKey(const Group *group, int article);

    void connectGroup(Group *group, bool on);
    void finishFill();
    void placeMessage(Overview *summary, bool live);
    GroupViewerItem *subjectRoot(Overview *summary) const;
    QString subjectKey(Overview *summary) const;
    void addTopLevelRow(GroupViewerItem *row);
    void flushPendingRows();
    void updateSortLetters(int position, bool ascending);
    // The list is left unsorted (rows stay where they are put) with the
    // header still clickable.
    void stopSorting();
    void prepareSortKeys();
    // Sorts a flat list by the keys of the last pass; false (nothing done)
    // when the list has threads or header rows.
    bool sortFlatRows(int position, bool ascending);
    // Sorts the list again once the present event has run; at most one
    // sort is pending at a time.
    void scheduleSort();
    void refreshRows(Group *group, int article);
    void removeRows(Group *group, int article);
    void deferRowRemoval(GroupViewerItem *row);
    void flushDoomedRows();
    // Runs step on each message of a snapshot until it answers false.
    static void applyToMessages(const QList<MessageRef> &messages,
                                const std::function<bool(Group *, int)> &step);
    QTreeWidgetItem *startRow(Group *group, int article, bool unreadOnly, bool &answered) const;
    bool isUnreadRow(QTreeWidgetItem *row) const;
    void selectRow(QTreeWidgetItem *row, Group *&group, int &article);
    // The selected messages of local mail groups whose text can be read,
    // under a busy cursor (junk training).
    void forEachTrainable(const std::function<void(Group *, int, const QByteArray &)> &step);

    Group *m_group = nullptr;
    QList<int> m_columnCodes;
    GroupViewerHost *m_host = nullptr;
    bool m_tabbed = false;
    bool m_expandThreads = false;
    GroupViewerItem *m_flaggedHeader = nullptr;
    QHash<Overview *, GroupViewerItem *> m_rowsBySummary;
    // The first message row of each (group, article); the message's further
    // rows follow it through GroupViewerItem::m_nextOfMessage, in the order
    // made. A chain in the rows spares every row a list of its own.
    QHash<quint64, GroupViewerItem *> m_rowsByMessage;
    // Top-level message rows of a threaded list by normalised subject.
    QHash<QString, QList<GroupViewerItem *>> m_rootsBySubject;
    bool m_searchRole = false;
    bool m_newMailRole = false;
    bool m_historyRole = false;
    bool m_threaded = false;
    bool m_locked = false;
    bool m_expandAll = false;
    int m_displayMode = AllMode;
    int m_groupingKind = 0;
    QHash<QString, GroupViewerItem *> m_headersByCaption;
    QHash<int, GroupViewerItem *> m_headersByKey;
    GroupListView *m_list = nullptr;
    int m_messageCount = 0;
    int m_unreadCount = 0;
    std::array<QChar, 3> m_sortKeys{};
    SortPass m_sortPass;
    int m_savedSortColumn = -1;
    // Keys computed ahead by prepareSorting, for these letters, when the
    // rows had last changed at that count of changes.
    bool m_sortPrepared = false;
    std::array<QChar, 3> m_preparedLetters{};
    quint64 m_preparedAtChange = 0;
    // Rows made, removed or refreshed in any list since the program began.
    static inline quint64 s_rowChanges = 0;
    bool m_sortPending = false;
    // How long the last delayed sort took: the next one waits a multiple of
    // it (see scheduleSort).
    qint64 m_lastSortNanoseconds = 0;
    // Top-level rows made during a fill, added to the view in one step.
    QList<QTreeWidgetItem *> m_pendingTopLevel;
    bool m_filling = false;
    // Arrivals into a long flat list are held as a fill until the arrival
    // timer adds them together (see slotMessageAdded).
    bool m_arrivalsPending = false;
    // The rows are being emptied at once: they need not leave the
    // registries one by one.
    bool m_clearing = false;
    // The pane counts as one user of its group's loaded summaries.
    bool m_usesSummaries = false;
    quint64 m_serial = 0;
    // A refresh batch held back a repaint of this pane.
    bool m_repaintPending = false;
    // Top-level rows whose messages left during a refresh batch: out of
    // the registries and without their summaries, removed from the view at
    // the batch's end.
    QList<GroupViewerItem *> m_doomedRows;
    // The decoding jobs of uuencoded and yEnc binaries.
    struct DecodeJob
    {
        QByteArray data;
        QList<MessageRef> pending;
        QString directory;
        bool yEnc = false;
        // A fetch was asked for and its message has not come yet.
        bool waiting = false;
        // startFetches is running: a message delivered at once is taken
        // by its loop instead of a nested call.
        bool fetching = false;
    };
    DecodeJob m_uuJob;
    DecodeJob m_yJob;
    void startDecode(DecodeJob &job);
    void continueDecode(DecodeJob &job);
    void takeFetched(DecodeJob &job, Group *group, int article, const Message &message);
    // Several messages of the shown group to one batch file.
    void exportSeveral(const QList<MessageRef> &refs);
};

// A message-list payload ("x-tovrel/message-list", made by this process)
// is copied or moved into target; a move with a locked message among the
// references to other groups is refused as a whole.
void dropMessageList(const QMimeData *data, Group *target, bool move, QWidget *parent);
// The folder tree's drop: a move exactly for Qt::MoveAction.
void dropMessages(Qt::DropAction action, const QMimeData *data, Group *target, QWidget *parent);
// Dropped ".eml" and ".nws" files are added to target; other files are
// passed over, an unreadable one is named in a warning.
void importDroppedFiles(const QMimeData *data, Group *target);

// The list colours of the options go to every normal pane (search,
// new-mail and history lists keep the default look).
void recolourGroupViewers();

// The store's observer in the windows forwards to the statics above.
void refreshGroupViewers(Group *group, int article);
void removeFromGroupViewers(Group *group, int article);
