// The folder tree over local folders and an online IMAP account on a real
// Dovecot: the rows and count texts it shows, and the folder commands given
// from it (create, rename in place and by dialog, move by dragging, delete)
// checked on the server with doveadm, as another client would see them.
// Drops that would take a server folder out of its account, and deleting a
// folder a filter names, leave the server alone.

#include "accounts/Account.h"
#include "app/Config.h"
#include "program/WindowStoreObserver.h"
#include "filters/Filter.h"
#include "folders/GroupList.h"
#include "folders/GroupListItem.h"
#include "folders/GroupPicker.h"
#include "protocols/TSocket.h"
#include "protocols/imap/IMAPFetcher.h"
#include "store/Group.h"
#include "store/GroupRegistry.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"
#include "support/ImapTestAccounts.h"
#include "support/MemoryPasswordStore.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/StoredMessages.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Password = u"imap-secret"_s;
constexpr int ServerWait = 20000;

// The tree with its drag and drop answers in reach.
class ServerTree : public GroupList
{
public:
    ServerTree() : GroupList(nullptr, false, false, nullptr, false) { }
    using GroupList::canDrop;
    using GroupList::mimeData;

    // Drags the folder's row onto row as the mouse would end it: the drop
    // must be taken there, and the dragged rows are this tree's selection.
    bool dragFolder(Group *folder, QTreeWidgetItem *row)
    {
        clearSelection();
        itemForGroup(folder)->setSelected(true);
        std::unique_ptr<QMimeData> data(mimeData({itemForGroup(folder)}));
        QDropEvent event(QPointF(1, 1), Qt::MoveAction, data.get(), Qt::LeftButton,
                         Qt::NoModifier);
        if (!canDrop(&event, row))
            return false;
        dropFolders(this, row);
        return true;
    }
};

QStringList topLevelTexts(const GroupList &tree)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts.append(tree.topLevelItem(i)->text(0));
    return texts;
}

QStringList childTexts(const QTreeWidgetItem *row)
{
    QStringList texts;
    for (int i = 0; row && i < row->childCount(); ++i)
        texts.append(row->child(i)->text(0));
    return texts;
}

Group *imapFolder(const QString &name)
{
    return Group::find(name, Group::ImapFolderType);
}

} // namespace

class TestGroupListServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        for (const char *user : {"tina", "tom", "trude", "theo"})
            m_dovecot.addUser(QLatin1String(user), Password);
        QVERIFY2(m_dovecot.start(), qPrintable(m_dovecot.errorString()));
        TSocket::addTrustedCertificates(m_dovecot.certificates().caCertificates());
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        setConfigBool(Cfg::HideReadGroups, false);
        setConfigInt(Cfg::DisabledConfirmations, 0);
        setConfigBool(Cfg::Online, true);
        setConfigBool(Cfg::IgnoreOnlineStatus, true);
    }

    void cleanup()
    {
        dropPendingModalActions();
        for (Account *account : std::as_const(m_accounts)) {
            if (account)
                account->setOnlineFetcher(nullptr);
        }
        m_accounts.clear();
        m_recorders.clear();
        m_engines.clear();
        m_listerRecorders.clear();
        m_listers.clear();
        Account::clearAll();
    }

    void cleanupTestCase() { startEmptyStore(); }

    // Local folders beside the server's folders, with the count texts of
    // the rows; then every folder command from the tree reaches the server.
    void folderCommandsReachTheServer()
    {
        const QString user = u"tina"_s;
        QVERIFY(m_dovecot.doveadm({u"mailbox"_s, u"create"_s, u"-u"_s, user, u"Lists"_s,
                                   u"Lists.Qt"_s, u"Projects"_s}));
        for (const QByteArray &subject : numberedSubjects("t", 1, 2))
            QVERIFY(m_dovecot.deliver(user, numberedMessage(subject)));
        Account *account = connectAccount(user);
        QVERIFY(account);
        QCOMPARE(account->hierarchyDelimiter(), u"."_s);
        Group *inbox = Group::findOrCreate(u"INBOX"_s, Group::ImapMailboxType, account, false,
                                           false);
        QVERIFY(inbox);
        QTRY_COMPARE_WITH_TIMEOUT(inbox->messageCount(), 2, ServerWait);

        // A local folder with ten messages, three unread, two flagged, new
        // arrivals and its children's counts totalled.
        auto *work = new Group(u"Work"_s, Group::FolderType, nullptr);
        for (int n = 0; n < 10; ++n) {
            const int article = storeTestMessage(work, "work" + QByteArray::number(n));
            QVERIFY(article > 0);
            QVERIFY(work->setRead(article, n >= 3));
            if (n >= 8)
                QVERIFY(work->setFlagged(article, true));
        }
        work->setFlag(Group::UnseenArrivals | Group::IncludeChildCounts, true);

        ServerTree tree;
        QCOMPARE(topLevelTexts(tree), (QStringList{u"Local folders"_s, u"Folders on tina"_s}));
        QCOMPARE(tree.itemForGroup(work)->text(0), u"Work"_s);
        QCOMPARE(tree.itemForGroup(work)->text(1), u"[3/10] (2)*"_s);
        GroupListItem *accountRow = tree.itemForAccount(account);
        QCOMPARE(childTexts(accountRow), (QStringList{u"Inbox"_s, u"Lists"_s, u"Projects"_s}));
        QCOMPARE(tree.itemForGroup(inbox)->text(1), u"2/2"_s);
        Group *lists = imapFolder(u"Lists"_s);
        Group *projects = imapFolder(u"Projects"_s);
        QVERIFY(lists && projects);
        QCOMPARE(childTexts(tree.itemForGroup(lists)), QStringList(u"Qt"_s));

        // Create: the create dialog with the IMAP folder as the parent.
        tree.createFolder(projects, account);
        auto *picker = tree.findChild<GroupPicker *>();
        QVERIFY(picker);
        QCOMPARE(picker->tree()->selectedGroup(), projects);
        picker->nameField()->setText(u"Reports"_s);
        QVERIFY(QMetaObject::invokeMethod(picker, "slotOKClicked"));
        QTRY_VERIFY_WITH_TIMEOUT(serverHas(user, u"Projects.Reports"_s), ServerWait);
        QTRY_VERIFY_WITH_TIMEOUT(imapFolder(u"Projects.Reports"_s), ServerWait);
        Group *reports = imapFolder(u"Projects.Reports"_s);
        QTRY_VERIFY_WITH_TIMEOUT(tree.itemForGroup(reports), ServerWait);
        QCOMPARE(childTexts(tree.itemForGroup(projects)), QStringList(u"Reports"_s));

        // Rename in place: the path above the folder stays.
        tree.itemForGroup(reports)->setData(0, Qt::EditRole, u"Summaries"_s);
        QTRY_VERIFY_WITH_TIMEOUT(serverHas(user, u"Projects.Summaries"_s), ServerWait);
        QVERIFY(!serverHas(user, u"Projects.Reports"_s));
        QTRY_COMPARE_WITH_TIMEOUT(reports->name(), u"Projects.Summaries"_s, ServerWait);
        QCOMPARE(childTexts(tree.itemForGroup(projects)), QStringList(u"Summaries"_s));

        // Rename by dialog, of a folder with a child: the child follows, on
        // the server and here.
        tree.clearSelection();
        tree.itemForGroup(lists)->setSelected(true);
        whenModal([](QWidget *box) {
            auto *dialog = qobject_cast<QInputDialog *>(box);
            QVERIFY(dialog);
            QCOMPARE(dialog->textValue(), u"Lists"_s);
            dialog->setTextValue(u"Mailing"_s);
            dialog->accept();
        });
        tree.renameSelected();
        QTRY_VERIFY_WITH_TIMEOUT(serverHas(user, u"Mailing.Qt"_s), ServerWait);
        QVERIFY(serverHas(user, u"Mailing"_s));
        QVERIFY(!serverHas(user, u"Lists"_s));
        Group *qt = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((qt = imapFolder(u"Mailing.Qt"_s)), ServerWait);
        QCOMPARE(lists->name(), u"Mailing"_s);
        QCOMPARE(childTexts(tree.itemForGroup(lists)), QStringList(u"Qt"_s));

        // Move by dragging within the account: under another folder, then
        // onto the account's row, the top of its hierarchy.
        QVERIFY(tree.dragFolder(qt, tree.itemForGroup(projects)));
        QTRY_VERIFY_WITH_TIMEOUT(serverHas(user, u"Projects.Qt"_s), ServerWait);
        QVERIFY(!serverHas(user, u"Mailing.Qt"_s));
        QTRY_COMPARE_WITH_TIMEOUT(qt->name(), u"Projects.Qt"_s, ServerWait);
        QTRY_COMPARE_WITH_TIMEOUT(tree.itemForGroup(qt)->parent(),
                                  static_cast<QTreeWidgetItem *>(tree.itemForGroup(projects)),
                                  ServerWait);
        QCOMPARE(childTexts(tree.itemForGroup(projects)), (QStringList{u"Qt"_s, u"Summaries"_s}));
        QVERIFY(childTexts(tree.itemForGroup(lists)).isEmpty());

        QVERIFY(tree.dragFolder(qt, accountRow));
        QTRY_VERIFY_WITH_TIMEOUT(serverHas(user, u"Qt"_s), ServerWait);
        QVERIFY(!serverHas(user, u"Projects.Qt"_s));
        QTRY_COMPARE_WITH_TIMEOUT(tree.itemForGroup(qt)->parent(),
                                  static_cast<QTreeWidgetItem *>(accountRow), ServerWait);
        QCOMPARE(tree.itemForGroup(qt)->text(0), u"Qt"_s);

        // Delete after the question.
        tree.clearSelection();
        tree.itemForGroup(qt)->setSelected(true);
        {
            MessageBoxRecorder boxes;
            boxes.queueAnswer(1);
            tree.deleteSelected();
            QCOMPARE(boxes.texts(),
                     QStringList(u"Please confirm that you wish to delete the folder 'Qt'."_s));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!serverHas(user, u"Qt"_s), ServerWait);
        QTRY_VERIFY_WITH_TIMEOUT(!imapFolder(u"Qt"_s), ServerWait);
        QCOMPARE(childTexts(accountRow), (QStringList{u"Inbox"_s, u"Mailing"_s, u"Projects"_s}));

        // The local folder is still there, its counts unchanged.
        QCOMPARE(tree.itemForGroup(work)->text(1), u"[3/10] (2)*"_s);
        QCOMPARE(m_recorders.front()->reports().size(), 0);
    }

    // A folder a filter moves mail into is not deleted, neither here nor on
    // the server, and nothing else of the selection goes either.
    void filterTargetStaysOnTheServer()
    {
        const QString user = u"tom"_s;
        QVERIFY(m_dovecot.doveadm({u"mailbox"_s, u"create"_s, u"-u"_s, user, u"Archive"_s,
                                   u"Sorted"_s}));
        Account *account = connectAccount(user, false);
        QVERIFY(account);
        Group *archive = imapFolder(u"Archive"_s);
        Group *sorted = imapFolder(u"Sorted"_s);
        QVERIFY(archive && sorted);
        Filter filter(u"Sorter"_s, {FilterClause{1, u"Subject"_s, 1, u"x"_s}}, sorted);
        ServerTree tree;
        tree.itemForGroup(archive)->setSelected(true);
        tree.itemForGroup(sorted)->setSelected(true);
        MessageBoxRecorder boxes;
        boxes.queueAnswer(1);
        tree.deleteSelected();
        QCOMPARE(boxes.texts().last(),
                 u"Group 'Sorted' is referenced by filter 'Sorter' and cannot be deleted"_s);
        // Archive was confirmed first; give a wrongly queued DELETE its time.
        QTest::qWait(500);
        QTRY_VERIFY_WITH_TIMEOUT(m_engines.back()->isFinished() || m_recorders.back()->ended(),
                                 ServerWait);
        QVERIFY(serverHas(user, u"Archive"_s));
        QVERIFY(serverHas(user, u"Sorted"_s));
        QVERIFY(tree.itemForGroup(archive));
        QVERIFY(tree.itemForGroup(sorted));
    }

    // A server folder dragged anywhere but its own account stays where it
    // is: nothing is renamed on the server. One connection serves every
    // drop, since none of them may change anything.
    void dropsOutsideTheAccountAreRefused()
    {
        const QString user = u"trude"_s;
        QVERIFY(m_dovecot.doveadm({u"mailbox"_s, u"create"_s, u"-u"_s, user, u"Travel"_s,
                                   u"Travel.Maps"_s}));
        const QStringList before = m_dovecot.mailboxes(user);
        QVERIFY2(before.contains(u"Travel.Maps"_s), qPrintable(before.join(u'|')));
        Account *account = connectAccount(user, false);
        QVERIFY(account);
        // The other account needs no connection: nothing may reach it.
        auto *otherAccount = new Account(
                imapAccountSettings(m_dovecot, Account::OnlineImap, u"theo"_s, Password, 0));
        otherAccount->setHierarchyDelimiter(u"."_s);
        Group *shared = Group::findOrCreate(u"Shared"_s, Group::ImapFolderType, otherAccount,
                                            true, false);
        QVERIFY(shared);
        auto *local = new Group(u"Notes"_s, Group::FolderType, nullptr);
        Group *maps = imapFolder(u"Travel.Maps"_s);
        QVERIFY(maps);
        Group *inbox = Group::findOrCreate(u"INBOX"_s, Group::ImapMailboxType, account, false,
                                           false);
        ServerTree tree;
        const QTreeWidgetItem *parentRow = tree.itemForGroup(maps)->parent();
        const QList<std::pair<const char *, QTreeWidgetItem *>> targets{
            {"Local folders", tree.localFoldersRow()},
            {"a local folder", tree.itemForGroup(local)},
            {"another account", tree.itemForAccount(otherAccount)},
            {"another account's folder", tree.itemForGroup(shared)},
            {"the inbox", tree.itemForGroup(inbox)},
        };
        for (const auto &[what, row] : targets) {
            QVERIFY2(row, what);
            // A folder drag is taken on any row; what it does there is the
            // tree's decision.
            QVERIFY2(tree.dragFolder(maps, row), what);
            QTest::qWait(300);
            QTRY_VERIFY_WITH_TIMEOUT(m_engines.front()->isFinished()
                                             || m_recorders.front()->ended(),
                                     ServerWait);
            QCOMPARE(m_dovecot.mailboxes(user), before);
            QVERIFY2(maps->name() == u"Travel.Maps"_s, what);
            QVERIFY2(tree.itemForGroup(maps)->parent() == parentRow, what);
        }
        QCOMPARE(m_recorders.front()->reports().size(), 0);
    }

private:
    bool serverHas(const QString &user, const QString &mailbox)
    {
        return m_dovecot.mailboxes(user).contains(mailbox);
    }

    // An online IMAP account of user whose server folders have their local
    // groups (as the subscription window makes them), with its lasting
    // connection up and idle: the hierarchy delimiter comes from the
    // server's listing.
    Account *connectAccount(const QString &user, bool listFirst = true)
    {
        auto *account = new Account(
                imapAccountSettings(m_dovecot, Account::OnlineImap, user, Password, 0));
        m_accounts.append(account);
        if (listFirst) {
            // The listing engine says goodbye on its own; it lives to the end.
            m_listers.push_back(std::make_unique<IMAPFetcher>(account, nullptr));
            IMAPFetcher *lister = m_listers.back().get();
            m_listerRecorders.push_back(std::make_unique<FetcherRecorder>(lister));
            FetcherRecorder &listing = *m_listerRecorders.back();
            if (!lister->listFolders(account->foldersFile()) || !listing.waitForEnd()
                || !listing.completed()) {
                qWarning("listing failed: %s", qPrintable(listing.fatalText()));
                return nullptr;
            }
        } else {
            // Dovecot's maildir folders are separated by dots.
            account->setHierarchyDelimiter(u"."_s);
        }
        Group *inbox = Group::findOrCreate(u"INBOX"_s, Group::ImapMailboxType, account, true,
                                           false);
        for (const QString &name : m_dovecot.mailboxes(user)) {
            if (name != u"INBOX"_s)
                Group::findOrCreate(name, Group::ImapFolderType, account, true, false);
        }
        reparentImapFolders(true);

        m_engines.push_back(std::make_unique<IMAPFetcher>(account, nullptr));
        IMAPFetcher *engine = m_engines.back().get();
        m_recorders.push_back(std::make_unique<FetcherRecorder>(engine));
        account->setOnlineFetcher(engine);
        if (!engine->fetchGroup(inbox, false))
            return nullptr;
        QElapsedTimer timer;
        timer.start();
        while (!engine->isFinished() && !m_recorders.back()->ended() && timer.elapsed() < ServerWait)
            QTest::qWait(20);
        if (!engine->isFinished() || m_recorders.back()->ended()) {
            qWarning("no idle connection: %s", qPrintable(m_recorders.back()->fatalText()));
            return nullptr;
        }
        return account;
    }

    DovecotServer m_dovecot;
    MemoryPasswordStore m_keyring;
    WindowStoreObserver m_observer;
    QList<QPointer<Account>> m_accounts;
    std::vector<std::unique_ptr<IMAPFetcher>> m_listers;
    std::vector<std::unique_ptr<FetcherRecorder>> m_listerRecorders;
    std::vector<std::unique_ptr<IMAPFetcher>> m_engines;
    std::vector<std::unique_ptr<FetcherRecorder>> m_recorders;
};

QUILLOMAR_TEST_MAIN(TestGroupListServer)
#include "tst_GroupListServer.moc"
