#pragma once

#include "accounts/Account.h"
#include "widgets/kQDialog.h"
#include "widgets/kQTreeWidgetItem.h"

#include <QCollator>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <optional>

class Group;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class SubsWindow;

// One row of a subscription window: a newsgroup or IMAP folder by its full
// name, or (not listed) a level of the hierarchy made only to hold the
// rows below it. It stores no display data: its text and icon are worked
// out whenever the row is drawn, so a subscription made anywhere shows at
// the next repaint.
class SubsWindowItem : public kQTreeWidgetItem
{
public:
    // A row that is in no tree yet; SubsWindow::addRow places it. The
    // short name is the part of name from shortStart on.
    SubsWindowItem(SubsWindow *owner, const QString &name, const QString &description,
                   qsizetype shortStart, bool listed);

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QString shortName() const { return m_name.mid(m_shortStart); }
    bool isListed() const { return m_listed; }
    bool isSubscribed() const;
    // A level of the hierarchy turns out to be listed itself.
    void setListed(const QString &description)
    {
        m_listed = true;
        m_description = description;
    }

    QString text(int column) const override;
    QIcon icon(int column) const override;
    // The inbox of a folder window first; else by the locale, through a
    // collation key kept per row, so sorting a hundred thousand rows
    // collates each text once instead of at every comparison.
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;

private:
    bool isInbox() const;
    const QCollatorSortKey &sortKey(int column) const;

    SubsWindow *m_owner;
    QString m_name;
    QString m_description;
    qsizetype m_shortStart;
    bool m_listed;
    mutable std::optional<QCollatorSortKey> m_keys[2];
};

// The window in which the user chooses the newsgroups, or the folders of
// one IMAP account, that exist as local groups. Subscribing creates the
// group; unsubscribing deletes it with its messages (an IMAP folder only
// here, never on the server). The newsgroup window lists the merged lists
// of every news account (accounts/MergedNewsgroupLists) and exists once; a
// folder window is made for each request and closes itself when its
// account is removed. Each deletes itself when closed.
//
// Names and descriptions come from servers: they are shown as plain text
// and never read as markup.
class SubsWindow : public kQDialog
{
    Q_OBJECT
public:
    SubsWindow(Account *account, QWidget *parent);
    ~SubsWindow() override;

    Account *account() const;
    bool isNewsWindow() const { return m_news; }
    // The single newsgroup window, or null.
    static SubsWindow *newsWindow();
    // None: the newsgroup window; an account: the first of its open folder
    // windows, in the order they were opened. Null when there is none.
    static SubsWindow *windowForAccount(Account *account);

    QTreeWidget *allList() const { return m_all; }
    QTreeWidget *subscribedList() const { return m_subscribed; }
    QTreeWidget *newList() const { return m_new; }
    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *filterEdit() const { return m_filterEdit; }
    QLineEdit *addEdit() const { return m_addEdit; }
    QPushButton *refetchButton() const { return m_refetch; }
    const QStringList &allEntries() const { return m_allEntries; }
    const QStringList &newEntries() const { return m_newEntries; }

    // Fills the all and new entries: a folder window from its account's
    // folder list, the newsgroup window from the merged lists. False after
    // a reported error; the window then shows what it has.
    bool loadGroupLists();
    // Rebuilds the trees (only the Subscribed tab when subscribedOnly)
    // showing the entries whose name or description holds filter.
    void fillLists(const QString &filter, bool subscribedOnly);
    // The row of a full name in a tree, or null.
    SubsWindowItem *findRow(QTreeWidget *tree, const QString &name) const;

    // The group of a row's name, made when create is set; null when none.
    Group *groupFor(const QString &name, bool create) const;

    // A list fetch of the account (none: of a news account) ended, done or
    // failed: each of its open windows reloads its lists, fills them again
    // and takes input again.
    static void groupListFetched(Account *account);
    // The newsgroup window's Subscribed tab follows a group that was made.
    static void refreshSubscribedList();

protected:
    // "Close" closes the window as Escape does.
    void accept() override;

private slots:
    void slotShowClicked();
    void slotToggleSubscribe(QTreeWidgetItem *item);
    void slotCurrentChanged(QTreeWidgetItem *item);
    void slotSubscribe();
    void slotUnsubscribe();
    void slotAddGroup();
    void slotCatchup();
    void slotReset();
    void slotGroupDeleted(Group *group);

private:
    friend class SubsWindowItem;
    SubsWindowItem *addRow(const QString &delimiter, QTreeWidget *tree, const QString &name,
                           const QString &description, bool listed);
    // Makes a tree's rows from entries (cut into name and description in
    // the newsgroup window) that pass the filter, all at once.
    void fillTree(QTreeWidget *tree, const QStringList &entries, const QString &filter);
    void clearTree(QTreeWidget *tree);
    QTreeWidget *currentTree() const;
    // Subscribes one row; its group, or null when none resulted.
    Group *subscribeRow(SubsWindowItem *row);
    // The selected rows of the current tree that stand for groups (listed
    // rows only in the newsgroup window), by full name in tree order.
    QStringList selectedNames() const;
    // Why no list fetch started, as one line for the user; empty when
    // nothing needs saying.
    static QString refusalText(const Account *account, Account::GroupListStart start);
    // The blocker text when a filter uses the group.
    static QString filterBlocker(Group *group);

    QPointer<Account> m_account;
    bool m_news;
    QTreeWidget *m_all = nullptr;
    QTreeWidget *m_subscribed = nullptr;
    QTreeWidget *m_new = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_filterEdit = nullptr;
    QLineEdit *m_addEdit = nullptr;
    QPushButton *m_refetch = nullptr;
    QString m_delimiter;
    QString m_filter;
    QStringList m_allEntries;
    QStringList m_newEntries;
    // Per tree: the rows by lower-cased full name.
    QHash<const QTreeWidget *, QHash<QString, SubsWindowItem *>> m_rowIndex;
    // While a tree is filled: its top-level rows, added in one step.
    QList<QTreeWidgetItem *> *m_pendingTop = nullptr;
};

// With an account its IMAP folder window (a new one each time); without,
// the single newsgroup window, or the message that there is no news
// account. The window shown, or null.
SubsWindow *showSubscriptionWindow(Account *account, QWidget *parent);

// The newsgroup window's refresh, for the store's group changes.
void refreshSubscriptionWindow();
