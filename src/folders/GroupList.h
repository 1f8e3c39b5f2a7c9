#pragma once

#include "widgets/TovrelListView.h"

#include <QBrush>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class Account;
class FolderTreeHost;
class Group;
class GroupListItem;
class QMimeData;
class QTimer;
class kQPopupMenu;

// The folder tree: every group of the store under the container rows
// "Local folders", "Mailing lists" and "Newsgroups" and one row per online
// IMAP account, with each group's unread and total counts, kept current
// from the store's and the accounts' signals. It serves a main window (the
// left pane, or a folder window) and the folder picker (picker mode: no
// menu, no drag and drop, optionally limited to some group types).
class GroupList : public TovrelListView
{
    Q_OBJECT
public:
    enum ShowMode { UnreadGroups = 1, AllGroups = 3 };

    // The main window's tree. The host (the window around it; none for a
    // bare tree) gets the clicked folders shown and is told of selection and
    // mode changes.
    GroupList(QWidget *parent, bool picker, bool singleSelection, FolderTreeHost *host,
              bool ownTypes);
    // The picker's tree: no main window, limited to typeFilter (every type
    // when empty).
    GroupList(const QList<int> &typeFilter, bool picker, bool singleSelection, QWidget *parent,
              bool ownTypes);
    ~GroupList() override;

    // Builds every row from scratch.
    void fill();
    // Switches between all groups and unread groups and fills again; the
    // choice is kept in the option trees start from.
    void toggleAllGroups();
    int showMode() const { return m_showMode; }
    bool isPickerMode() const { return m_pickerMode; }
    bool ownTypes() const { return m_ownTypes; }
    FolderTreeHost *host() const { return m_host; }
    // Another host (a test's).
    void setHost(FolderTreeHost *host) { m_host = host; }

    // Follows the group's notices and adds its row when it is listed.
    void offerGroup(Group *group);
    // Adds the group's row, its ancestors first; sort: sorts again after.
    void addGroup(Group *group, bool sort);
    GroupListItem *itemForGroup(const Group *group) const;
    GroupListItem *itemForAccount(const Account *account) const;
    GroupListItem *localFoldersRow() const { return m_localFoldersRow; }
    GroupListItem *newsgroupsRow() const { return m_newsgroupsRow; }
    GroupListItem *mailingListsRow() const { return m_mailingListsRow; }
    // Stores the widths of the two columns (the main window calls it when
    // it closes).
    void saveColumnWidths();

    // ---- selection and navigation ----
    // The group of the first selected row (tree order) that has one; with
    // expand that row is opened.
    Group *selectedGroup(bool expand = false);
    // The account of the first selected account row.
    Account *selectedAccount() const;
    // Appends the group of every selected row that has one, in tree order.
    void selectedGroups(QList<Group *> &list) const;
    // Selected rows; with every flag false all of them, else group rows
    // (groups), account rows (accounts) and the newsgroups and mailing
    // lists rows (containers) as asked.
    int selectedCount(bool groups, bool accounts, bool containers) const;
    GroupListItem *firstSelectedItem() const;
    // Selects the rows of the groups (others stay selected), opening their
    // ancestors and scrolling to them.
    void selectGroups(const QList<Group *> &groups);
    // Moves the selection to the folder after current (with unreadOnly the
    // next one with unread messages, current itself when it has some),
    // going on from the top after the last; null when there is none.
    Group *selectNextGroup(Group *current, bool unreadOnly, bool skipCurrent);

    // Scrolls to a folder just made: to group's row (opening its name for
    // editing with edit) as soon as it has one; without a group, to the
    // IMAP folder of that server name once the server has listed it.
    void revealFolder(Group *group, const QString &name, bool edit);

    // ---- folder commands (on the selected rows, in tree order) ----
    // The create-folder dialog, preselecting parent or the account's
    // incoming folder (the first selected row's when neither is given).
    void createFolder(Group *parent = nullptr, Account *account = nullptr);
    void renameSelected();
    // Deletes the selected folders after confirmation; nothing at all when
    // a filter names one of them.
    void deleteSelected();
    void unsubscribeSelected();
    void markSelectedRead();
    // Exports the selected folders into one batch file.
    void exportSelected();
    // Repairs local folders now (reporting which failed) and marks IMAP
    // folders for repair.
    void repairSelected(bool undelete);
    void synchroniseSelected();
    void showImapSubscription();
    void showProperties();
    // Moves the folders selected here below target (the top level without
    // one). targetAccount is the account whose row they were dropped on:
    // an IMAP folder leaves for the top of its hierarchy only onto its own
    // account's row.
    void moveSelectedFolders(Group *target, const Account *targetAccount = nullptr);

    // The folders selected in source (the tree a drag came from) dropped
    // onto row of this tree.
    void dropFolders(GroupList *source, QTreeWidgetItem *row);

    // How the context menu is run; tests answer it instead of a person.
    static std::function<int(kQPopupMenu &menu)> &menuRunner();

    // Counts, flags or the name of the group changed: its row and every
    // ancestor row are worked out again at once and repainted, nothing
    // else; repaints come at most every RepaintIntervalMs, the last one
    // always.
    void refreshBranch(GroupListItem *row);
    static constexpr int RepaintIntervalMs = 250;

    // The brushes rows are drawn with (worked out when colours are applied).
    const QBrush &textBrush() const { return m_textBrush; }
    const QBrush &fadedBrush() const { return m_fadedBrush; }
    // Read folders are drawn faded (not in the picker, and only while the
    // options ask for it).
    bool fadesRead() const { return m_fadesRead; }
    void applyColours();

    // Process-wide: every live folder tree, in the order they were made.
    static const QList<GroupList *> &allTrees();
    // The store made a group: every tree offers it.
    static void addGroupToAll(Group *group);
    // An account was made: an online IMAP account gets its row in every tree.
    static void addAccountToAll(Account *account);
    // Renames group to text typed by the user: an IMAP folder keeps the
    // path above it. False when the store refuses (the name stays).
    static bool renameGroup(Group *group, const QString &text);

signals:
    void groupDoubleClicked();

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDrop(QDropEvent *event, QTreeWidgetItem *item) override;
    void dropped(QDropEvent *event, QTreeWidgetItem *item) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private slots:
    void slotGroupReparented(Group *group, Group *parent);
    void slotMessageAdded(Group *group, int article);
    void slotGroupDeleted(Group *group);
    void slotGroupUpdated(Group *group, int article);
    void slotGroupTypeUpdated(Group *group);
    void slotReturnPressed(QTreeWidgetItem *item);
    void slotDisplayGroup(QTreeWidgetItem *item);
    void slotDisplayGroupWindow(QTreeWidgetItem *item);
    void slotShowMenu(QTreeWidgetItem *item);
    void slotCreateFolder(const QString &name, Group *parent, Account *account);
    void slotSelectionChanged();
    void slotAccountUpdated(Account *account);
    void slotAccountDeleted(Account *account);
    void slotMiddleClicked(QTreeWidgetItem *item);

private:
    friend class GroupListItem;

    void setUp(bool singleSelection);
    bool passesTypeFilter(const Group *group) const;
    // Listed by itself in the current mode (before ancestors are considered).
    bool isListed(const Group *group) const;
    bool branchHasListedGroup(GroupListItem *row) const;
    GroupListItem *containerFor(const Group *group);
    void addAccountRow(Account *account);
    void revealRow(GroupListItem *row, bool edit);
    // Removes a row: the groups of its rows that still exist are offered
    // again (finding their place elsewhere), then the row goes.
    void removeRow(GroupListItem *row);
    // Takes the branch's groups off their rows and offers them again,
    // depth first.
    void regroupBranch(GroupListItem *row);
    // The groups below row are offered again, then row goes and its former
    // parent's counts are worked out again.
    void dropRowKeepingBranch(GroupListItem *row);
    void connectNavigation();
    // The row's folder can be opened (it has one, and it is selectable).
    static bool isOpenable(const QTreeWidgetItem *item);
    // Openable and counted in unread totals (the unread walk's candidates).
    static bool isUnreadCandidate(const QTreeWidgetItem *item);
    static bool hasUnread(const QTreeWidgetItem *item);
    // Clears the selection and selects, opens the way to and shows the row.
    void selectRow(QTreeWidgetItem *row);
    // From start, row by row in tree order (going on from the top after the
    // last), opening the top-level branch it passes and closing again the
    // one it leaves; the first row that qualifies, null back at start.
    QTreeWidgetItem *walkFrom(QTreeWidgetItem *start,
                              const std::function<bool(const QTreeWidgetItem *)> &qualifies);
    // Opens the folder the unread walk reached and gives it the focus.
    void openReached(Group *group);
    void openGroupWindow(Group *group);
    int runMenu(kQPopupMenu &menu);
    void forgetRow(GroupListItem *row);
    // The row's kept totals changed, and so did every ancestor's.
    void refreshAncestors(GroupListItem *row);
    void refreshAllCounts();
    void scheduleRepaint(GroupListItem *row);
    // Widens the "Messages" column to its widest visible count.
    void keepCountsWhole();
    void repaintPendingRows();
    void onExpansionChanged(QTreeWidgetItem *item);

    FolderTreeHost *m_host = nullptr;
    QList<int> m_typeFilter;
    int m_showMode = AllGroups;
    bool m_pickerMode = false;
    bool m_ownTypes = false;
    bool m_filling = false;
    // A double click is being handled: the view reports it as an
    // activation too, which is the Return key's signal and must not open
    // the folder a second time.
    bool m_doubleClicking = false;

    GroupListItem *m_localFoldersRow = nullptr;
    GroupListItem *m_newsgroupsRow = nullptr;
    GroupListItem *m_mailingListsRow = nullptr;

    // A folder just made, to be scrolled to (and edited) once its row exists.
    QPointer<Group> m_pendingGroup;
    QString m_pendingImapName;
    bool m_editWhenRevealed = false;

    QHash<const Group *, GroupListItem *> m_groupRows;
    QHash<const Account *, GroupListItem *> m_accountRows;

    // Rows whose counts changed since the last repaint (a row that goes
    // leaves the set in forgetRow).
    QSet<GroupListItem *> m_pendingRepaints;
    QTimer *m_repaintTimer = nullptr;

    QBrush m_textBrush;
    QBrush m_fadedBrush;
    bool m_fadesRead = false;
};

// The colour options changed: every open folder tree takes WindowTextColour
// on GListColourBG.
void recolourGroupLists();
