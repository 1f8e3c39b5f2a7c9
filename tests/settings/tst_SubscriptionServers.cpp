// The subscription windows on real servers: the newsgroup window over two
// news accounts on two INN servers (a few hundred described groups, some
// on both) after a real list fetch, refetched online and offline, with new
// groups from a real new-groups check; and the folder window of an online
// IMAP account on Dovecot with "/" and with "." as the hierarchy separator.

#include "accounts/Account.h"
#include "accounts/AccountDialogs.h"
#include "accounts/MergedNewsgroupLists.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "program/WindowStoreObserver.h"
#include "protocols/TransferEngineMakers.h"
#include "settings/SubscriptionWindow.h"
#include "store/Group.h"
#include "support/DovecotServer.h"
#include "support/ImapTestAccounts.h"
#include "support/InnServer.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/IconRegistry.h"

#include "SubscriptionTrees.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int ServerWait = 30000;

// Groups of the first server; the second has the last SharedCount of them
// and as many of its own.
constexpr int FirstCount = 240;
constexpr int SharedCount = 60;

QString firstGroup(int n)
{
    static const char *const hierarchies[] = {"comp.lang", "sci.physics", "rec.arts.books",
                                              "alt.fan"};
    return u"%1.topic%2"_s.arg(QLatin1String(hierarchies[n % 4])).arg(n, 3, 10, QChar(u'0'));
}

QString secondGroup(int n)
{
    return u"de.talk.thema%1"_s.arg(n, 3, 10, QChar(u'0'));
}

// The listed rows of a tree by full name.
QStringList listedNames(const QTreeWidget *tree)
{
    QStringList names;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        const auto *row = static_cast<const SubsWindowItem *>(*it);
        if (row->isListed())
            names.append(row->name());
    }
    names.sort();
    return names;
}

Account *newsAccount(const QString &name, const InnServer &server)
{
    auto *account = new Account(0, Account::Nntp);
    account->setName(name);
    (void)account->setHost(u"localhost"_s);
    account->setPort(server.port());
    return account;
}

bool listsSettled(const QList<Account *> &accounts)
{
    for (const Account *account : accounts) {
        if (account->isGroupListPending() || account->transferEngineCount() > 0)
            return false;
    }
    return true;
}

} // namespace

class TestSubscriptionServers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(loadIcons()); // as the program does at start: the faded icons
        for (int n = 0; n < FirstCount; ++n) {
            const QString name = firstGroup(n);
            // Every third group has no description (LIST NEWSGROUPS leaves
            // it out).
            m_first.addGroup(name, n % 3 == 2 ? QString() : u"Talk about topic %1"_s.arg(n));
            if (n >= FirstCount - SharedCount)
                m_second.addGroup(name, n % 3 == 2 ? QString() : u"Talk about topic %1"_s.arg(n));
        }
        m_first.addGroup(u"comp.lang.perl"_s, u"The Perl language"_s);
        m_first.addGroup(u"comp.lang.perl.misc"_s, u"Everything else"_s);
        for (int n = 0; n < SharedCount; ++n)
            m_second.addGroup(secondGroup(n), u"Thema %1"_s.arg(n));
        m_second.addGroup(u"de.comp.lang.misc"_s, u"Skripte in PeRL und anderen Sprachen"_s);
        m_second.addGroup(u"de.moderated.ankuendigungen"_s, u"Moderierte Ankündigungen"_s);
        QVERIFY2(m_first.start(), qPrintable(m_first.errorString()));
        QVERIFY2(m_second.start(), qPrintable(m_second.errorString()));
        m_slash.addUser(u"sam"_s, u"slash-pw"_s);
        m_slash.setHierarchySeparator(u"/"_s);
        m_dot.addUser(u"dora"_s, u"dot-pw"_s);
        QVERIFY2(m_slash.start(), qPrintable(m_slash.errorString()));
        QVERIFY2(m_dot.start(), qPrintable(m_dot.errorString()));
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
        installTransferEngines();
        AccountDialogs dialogs;
        dialogs.refreshSubscriptionWindow = SubsWindow::groupListFetched;
        setAccountDialogs(dialogs);
    }

    void cleanupTestCase() { setAccountDialogs(AccountDialogs()); }

    void init()
    {
        QVERIFY(startFreshStore());
        setConfigBool(Cfg::Online, true);
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    void cleanup()
    {
        delete SubsWindow::newsWindow();
        Account::clearAllErrors();
        Account::clearAll();
    }

    void newsgroupWindowAfterRealFetch()
    {
        MessageBoxRecorder boxes;
        Account *first = newsAccount(u"First"_s, m_first);
        Account *second = newsAccount(u"Second"_s, m_second);
        SubsWindow *window = showSubscriptionWindow(nullptr, nullptr);
        QVERIFY(window);
        QVERIFY(window->allList()->topLevelItemCount() == 0);

        // "&Refetch List" fetches both servers' lists; the window waits.
        // The user's "Check for new groups every N days" stays as it was.
        first->setNewGroupsDays(1);
        buttonOf(window, u"&Refetch List"_s)->click();
        QVERIFY(!window->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(listsSettled({first, second}) && window->isEnabled(),
                                 ServerWait);
        QCOMPARE(first->newGroupsDays(), 1);
        QCOMPARE(second->newGroupsDays(), 0);
        QVERIFY2(first->transferErrors().isEmpty() && second->transferErrors().isEmpty(),
                 qPrintable(first->lastErrorText() + second->lastErrorText()));
        QVERIFY(boxes.noneAsked());

        // Every group once; the shared ones keep their descriptions.
        QStringList expected;
        for (int n = 0; n < FirstCount; ++n)
            expected.append(firstGroup(n));
        for (int n = 0; n < SharedCount; ++n)
            expected.append(secondGroup(n));
        expected << u"comp.lang.perl"_s << u"comp.lang.perl.misc"_s << u"de.comp.lang.misc"_s
                 << u"de.moderated.ankuendigungen"_s;
        const QStringList listed = listedNames(window->allList());
        for (const QString &name : std::as_const(expected))
            QVERIFY2(listed.contains(name), qPrintable(name));
        // Beside them only INN's own groups.
        const QStringList innGroups{u"control"_s, u"control.cancel"_s, u"junk"_s};
        for (const QString &name : listed)
            QVERIFY2(expected.contains(name) || innGroups.contains(name), qPrintable(name));
        const QString shared = firstGroup(FirstCount - 1); // n % 3 == 2 would be bare
        SubsWindowItem *sharedRow = window->findRow(window->allList(), firstGroup(FirstCount - 2));
        QVERIFY(sharedRow);
        QCOMPARE(sharedRow->text(1), u"Talk about topic %1"_s.arg(FirstCount - 2));
        QVERIFY(window->findRow(window->allList(), shared));

        // Hierarchy rows: levels hold the groups and are no groups.
        SubsWindowItem *perl = window->findRow(window->allList(), u"comp.lang.perl"_s);
        QVERIFY(perl && perl->isListed());
        QCOMPARE(perl->text(0), u"perl"_s);
        QCOMPARE(perl->parent()->text(0), u"lang"_s);
        QCOMPARE(perl->parent()->parent()->text(0), u"comp"_s);
        QVERIFY(!static_cast<SubsWindowItem *>(perl->parent())->isListed());
        QCOMPARE(perl->child(0)->text(0), u"misc"_s);
        window->allList()->expandItem(perl->parent()->parent());
        window->allList()->expandItem(perl->parent());
        QVERIFY(keepPicture(window, u"newsgroup-window"_s));
        // The merged files were written from both lists.
        QVERIFY(MergedNewsgroupLists::isCurrent(MergedNewsgroupLists::Kind::All));

        // The filter PERL: by name, and by description in any case.
        window->filterEdit()->setText(u"PERL"_s);
        buttonOf(window, u"S&how"_s)->click();
        QCOMPARE(listedNames(window->allList()),
                 (QStringList{u"comp.lang.perl"_s, u"comp.lang.perl.misc"_s,
                              u"de.comp.lang.misc"_s}));
        QCOMPARE(outline(window->allList()),
                 (QStringList{u"comp"_s, u"  lang"_s, u"    perl"_s, u"      misc"_s, u"de"_s,
                              u"  comp"_s, u"    lang"_s, u"      misc"_s}));
        window->filterEdit()->clear();
        buttonOf(window, u"S&how"_s)->click();

        // Subscribe two; the moderated group keeps the status the news
        // engine learnt for it when subscribed again.
        QTreeWidget *all = window->allList();
        window->tabs()->setCurrentWidget(all);
        all->clearSelection();
        window->findRow(all, u"comp.lang.perl"_s)->setSelected(true);
        window->findRow(all, u"de.moderated.ankuendigungen"_s)->setSelected(true);
        buttonOf(window, u"&Subscribe"_s)->click();
        Group *perlGroup = Group::find(u"comp.lang.perl"_s, Group::NewsgroupType);
        Group *moderated = Group::find(u"de.moderated.ankuendigungen"_s, Group::NewsgroupType);
        QVERIFY(perlGroup && moderated);
        QVERIFY(!perlGroup->hasFlag(Group::PostingStatusKnown));
        moderated->setFlag(Group::Moderated, true); // what the engine learns from the server
        QVERIFY(moderated->hasFlag(Group::PostingStatusKnown));
        all->clearSelection();
        window->findRow(all, u"de.moderated.ankuendigungen"_s)->setSelected(true);
        buttonOf(window, u"&Subscribe"_s)->click();
        QVERIFY(moderated->hasFlag(Group::Moderated));
        QVERIFY(boxes.noneAsked());
        QTRY_COMPARE(outline(window->subscribedList()),
                     (QStringList{u"comp.lang.perl"_s, u"de.moderated.ankuendigungen"_s}));

        // A double click asks unless 0x800000 is set; the button asks
        // unless 0x10 is set.
        setConfigInt(Cfg::DisabledConfirmations, 0x800000);
        emit all->itemDoubleClicked(window->findRow(all, u"comp.lang.perl"_s), 0);
        QVERIFY(boxes.noneAsked());
        QVERIFY(!Group::find(u"comp.lang.perl"_s, Group::NewsgroupType));
        QCOMPARE(outline(window->subscribedList()),
                 QStringList{u"de.moderated.ankuendigungen"_s});
        all->clearSelection();
        window->findRow(all, u"de.moderated.ankuendigungen"_s)->setSelected(true);
        boxes.queueAnswer(1);
        buttonOf(window, u"&Unsubscribe"_s)->click();
        QCOMPARE(boxes.texts(),
                 QStringList{u"Please confirm that you wish to unsubscribe from group "
                             "'de.moderated.ankuendigungen'."_s});
        QVERIFY(!Group::find(u"de.moderated.ankuendigungen"_s, Group::NewsgroupType));
        QVERIFY(outline(window->subscribedList()).isEmpty());
        boxes.clear();

        // Offline, "&Refetch List" starts nothing and says why; the lists stay.
        const QStringList before = outline(all);
        setConfigBool(Cfg::Online, false);
        QVERIFY(QMetaObject::invokeMethod(window, "slotReset"));
        QVERIFY(window->isEnabled());
        QCOMPARE(boxes.texts(),
                 QStringList{u"The list of account 'First' cannot be fetched while offline\n"
                             "The list of account 'Second' cannot be fetched while offline"_s});
        QCOMPARE(outline(all), before);
        boxes.clear();

        // Online again, a refetch finds a group made on the server since.
        setConfigBool(Cfg::Online, true);
        QVERIFY(m_first.createGroup(u"local.added"_s, u"Added later"_s));
        // The refetch starts a second later, so the check for new groups
        // below, which asks for groups made since it, does not list this one.
        QTest::qWait(1100);
        buttonOf(window, u"&Refetch List"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(listsSettled({first, second}) && window->isEnabled(),
                                 ServerWait);
        QVERIFY(window->findRow(all, u"local.added"_s));
        QVERIFY(window->newList()->topLevelItemCount() == 0);

        // The check for new groups fills the New tab.
        QTest::qWait(1100); // NEWGROUPS counts whole seconds
        QVERIFY(m_second.createGroup(u"de.neu.gruppe"_s, u"Ganz neu"_s));
        Account::checkNewGroups(true);
        QTRY_VERIFY_WITH_TIMEOUT(listsSettled({first, second}), ServerWait);
        QTRY_COMPARE_WITH_TIMEOUT(outline(window->newList()),
                                  (QStringList{u"de"_s, u"  neu"_s, u"    gruppe"_s}), ServerWait);
        QCOMPARE(window->findRow(window->newList(), u"de.neu.gruppe"_s)->text(1), u"Ganz neu"_s);
        QVERIFY(window->findRow(all, u"de.neu.gruppe"_s));

        // Catch Up empties it again.
        buttonOf(window, u"&Catch Up"_s)->click();
        QVERIFY(window->newList()->topLevelItemCount() == 0);
        QVERIFY(boxes.noneAsked());
    }

    // The folder window of an online IMAP account lists the server's
    // folders as a tree by the server's separator, the inbox first as
    // "Inbox"; subscribing makes the local folder of the account.
    void folderWindowOnDovecot_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::newRow("slash") << u"/"_s;
        QTest::newRow("dot") << u"."_s;
    }

    void folderWindowOnDovecot()
    {
        QFETCH(QString, separator);
        DovecotServer &server = separator == u"/"_s ? m_slash : m_dot;
        const QString user = separator == u"/"_s ? u"sam"_s : u"dora"_s;
        const QString password = separator == u"/"_s ? u"slash-pw"_s : u"dot-pw"_s;
        const QString reports = u"Work"_s + separator + u"Reports"_s;
        QVERIFY2(server.doveadm({u"mailbox"_s, u"create"_s, u"-u"_s, user, u"Archive"_s,
                                 u"Work"_s, reports, u"zeta"_s}),
                 qPrintable(server.errorString()));
        MessageBoxRecorder boxes;
        auto *account
                = new Account(imapAccountSettings(server, Account::OnlineImap, user, password, 0));
        QPointer<SubsWindow> window = showSubscriptionWindow(account, nullptr);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u"IMAP Folders on '%1'"_s.arg(account->name()));
        buttonOf(window, u"&Refetch List"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(listsSettled({account}) && window->isEnabled(), ServerWait);
        QVERIFY2(account->transferErrors().isEmpty(), qPrintable(account->lastErrorText()));
        QCOMPARE(account->hierarchyDelimiter(), separator);
        QCOMPARE(outline(window->allList()),
                 (QStringList{u"Inbox"_s, u"Archive"_s, u"Work"_s, u"  Reports"_s, u"zeta"_s}));

        QTreeWidget *all = window->allList();
        all->clearSelection();
        window->findRow(all, reports)->setSelected(true);
        window->findRow(all, u"INBOX"_s)->setSelected(true);
        buttonOf(window, u"&Subscribe"_s)->click();
        Group *folder = Group::findOrCreate(reports, Group::ImapFolderType, account, false, false);
        QVERIFY(folder);
        QCOMPARE(folder->account(), account);
        QVERIFY(Group::findOrCreate(u"INBOX"_s, Group::ImapMailboxType, account, false, false));
        QCOMPARE(outline(window->subscribedList()).size(), 0); // refreshed on Show
        buttonOf(window, u"S&how"_s)->click();
        QCOMPARE(outline(window->subscribedList()), (QStringList{u"Inbox"_s, reports}));
        window->allList()->expandAll();
        QVERIFY(keepPicture(window, u"folder-window-"_s + QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(boxes.noneAsked());
        window->close();
        QTRY_VERIFY(window.isNull());
    }

private:
    // Tells the newsgroup window of the groups the store makes.
    WindowStoreObserver m_observer;
    InnServer m_first;
    InnServer m_second;
    DovecotServer m_slash;
    DovecotServer m_dot;
};

QUILLOMAR_TEST_MAIN(TestSubscriptionServers)
#include "tst_SubscriptionServers.moc"
