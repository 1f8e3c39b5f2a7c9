#pragma once

#include "widgets/kQDialog.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTreeWidgetItem>

class Account;
class Group;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class SubsWindow;

// One row of a subscription window: a newsgroup or IMAP folder by its full
// name, or (not listed) a level of the hierarchy made only to hold the
// rows below it.
class SubsWindowItem : public QTreeWidgetItem
{
public:
    SubsWindowItem(SubsWindow *owner, QTreeWidget *tree, QTreeWidgetItem *parentRow,
                   const QString &name, const QString &description, const QString &shortName,
                   bool listed);

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    bool isListed() const { return m_listed; }
    bool isSubscribed() const;
    // The icon follows the subscription.
    void repaint();
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    SubsWindow *m_owner;
    QString m_name;
    QString m_description;
    QString m_shortName;
    bool m_listed;
};

// The window in which the user chooses the newsgroups, or the folders of
// one IMAP account, that exist as local groups. Subscribing creates the
// group; unsubscribing deletes it with its messages (an IMAP folder only
// here, never on the server). The newsgroup window lists the groups of
// every news account's lists together and exists once; a folder window
// is made for each request. Each deletes itself when closed.
//
// Names come from servers: they are shown as plain text and never read as
// markup; a window refers to its account through a guarded pointer.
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

    QTreeWidget *allList() const { return m_all; }
    QTreeWidget *subscribedList() const { return m_subscribed; }
    QTreeWidget *newList() const { return m_new; }
    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *filterEdit() const { return m_filterEdit; }
    QLineEdit *addEdit() const { return m_addEdit; }
    QPushButton *refetchButton() const { return m_refetch; }

    // Reads the lists the window shows from its account's (or every news
    // account's) group-list files.
    void loadGroupLists();
    // Rebuilds the trees (only the Subscribed tab when subscribedOnly)
    // showing the entries whose name or description holds filter.
    void fillLists(const QString &filter, bool subscribedOnly);
    // The row of a full name in a tree, or null.
    SubsWindowItem *findRow(QTreeWidget *tree, const QString &name) const;

    // The group of a row's name, made when create is set; null when none.
    Group *groupFor(const QString &name, bool create) const;
    void subscribeRow(SubsWindowItem *row);

    // The window of the account (none: the newsgroup window) reloads its
    // lists, fills them again and is enabled, when it is open.
    static void refreshForAccount(Account *account);
    // The newsgroup window's Subscribed tab follows a group that was made.
    static void refreshSubscribedList();

private slots:
    void slotShowClicked();
    void slotToggleSubscribe(QTreeWidgetItem *item);
    void slotCurrentChanged(QTreeWidgetItem *item);
    void slotSubscribe();
    void slotUnsubscribe();
    void slotAddGroup();
    void slotReset();
    void slotGroupDeleted(Group *group);

private:
    friend class SubsWindowItem;
    SubsWindowItem *addRow(const QString &delimiter, QTreeWidget *tree, const QString &name,
                           const QString &description, bool listed);
    void clearTree(QTreeWidget *tree);
    QTreeWidget *currentTree() const;
    // Asks (unless asking is off) and deletes group; false when refused.
    bool unsubscribeGroup(Group *group, bool *askAgain, bool *allSelected);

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
};

// With an account its IMAP folder window (a new one each time); without,
// the single newsgroup window, or the message that there is no news
// account. The window shown, or null.
SubsWindow *showSubscriptionWindow(Account *account, QWidget *parent);

// The newsgroup window's refresh, for the store's group changes.
void refreshSubscriptionWindow();
