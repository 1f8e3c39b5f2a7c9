#include "accounts/Account.h"
#include "accounts/AccountDialogs.h"
#include "accounts/MergedNewsgroupLists.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "app/SafeFile.h"
#include "filters/Filter.h"
#include "program/WindowStoreObserver.h"
#include "settings/SubscriptionWindow.h"
#include "store/Group.h"
#include "support/ControlledFetcher.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/IconRegistry.h"

#include "SubscriptionTrees.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

bool writeListFile(const QString &path, const QByteArray &text)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeFileAtomically(path, text);
}

QTreeWidgetItem *rowOf(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found
            = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The rows of a tree with their icons' subscription state, by full name.
SubsWindowItem *subsRow(SubsWindow *window, QTreeWidget *tree, const QString &name)
{
    return window->findRow(tree, name);
}

void selectOnly(QTreeWidget *tree, const QList<QTreeWidgetItem *> &rows)
{
    tree->clearSelection();
    for (QTreeWidgetItem *row : rows)
        row->setSelected(true);
}

} // namespace

// The subscription windows: the newsgroups of every news account, or the
// folders of one IMAP account, subscribed and unsubscribed as local groups.
class TestSubscriptionWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(loadIcons());
        setSystemConnectionProbe([] { return SystemConnection::Connected; });
    }

    void init()
    {
        QVERIFY(startFreshStore());
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    void cleanup()
    {
        delete SubsWindow::newsWindow();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<SubsWindow *>(window))
                delete window;
        }
        for (ControlledFetcher *engine : ControlledFetcher::live())
            engine->abort();
        ControlledFetcher::made.clear();
        setAccountDialogs(AccountDialogs());
        clearEngineMakers();
        setConfigBool(Cfg::Online, true);
        Account::clearAll();
        deleteAllFilters();
    }

    void withoutNewsAccountOnlyAMessage()
    {
        MessageBoxRecorder boxes;
        new Account(0, Account::Pop3); // mail only; cleanup() deletes it
        QVERIFY(!showSubscriptionWindow(nullptr, nullptr));
        QCOMPARE(boxes.texts(), QStringList{u"You have not set up any news accounts yet"_s});
        QVERIFY(!SubsWindow::newsWindow());
    }

    // The lists of all news accounts show together as a hierarchy;
    // subscribing makes the newsgroup, unsubscribing deletes it, and the
    // filter narrows by name or description.
    void newsgroupsSubscribeAndUnsubscribe()
    {
        MessageBoxRecorder boxes;
        auto *first = new Account(0, Account::Nntp);
        auto *second = new Account(0, Account::Nntp);
        QVERIFY(writeListFile(first->newsgroupsFile(),
                              "comp.lang.c The C language\ncomp.lang.perl Camels\n"));
        QVERIFY(writeListFile(second->newsgroupsFile(),
                              "comp.lang.c Another description\nalt.test Testing <b>bold</b>\n"));
        SubsWindow *window = showSubscriptionWindow(nullptr, nullptr);
        QVERIFY(window);
        QCOMPARE(showSubscriptionWindow(nullptr, nullptr), window);
        QCOMPARE(outline(window->allList()),
                 (QStringList{u"alt"_s, u"  test"_s, u"comp"_s, u"  lang"_s, u"    c"_s,
                              u"    perl"_s}));
        // Descriptions are plain text; of two, the smaller one stays.
        QCOMPARE(rowOf(window->allList(), u"test"_s)->text(1), u"Testing <b>bold</b>"_s);
        QCOMPARE(rowOf(window->allList(), u"c"_s)->text(1), u"Another description"_s);

        // A level of the hierarchy is no newsgroup: nothing happens.
        emit window->allList()->itemDoubleClicked(rowOf(window->allList(), u"lang"_s), 0);
        QVERIFY(!Group::find(u"comp.lang"_s, Group::NewsgroupType));

        emit window->allList()->itemDoubleClicked(rowOf(window->allList(), u"c"_s), 0);
        Group *group = Group::find(u"comp.lang.c"_s, Group::NewsgroupType);
        QVERIFY(group);
        QVERIFY(!group->hasFlag(Group::Moderated));
        QTRY_COMPARE(outline(window->subscribedList()), QStringList{u"comp.lang.c"_s});

        // Double-clicking the subscribed row asks, then deletes the group.
        boxes.queueAnswer(1);
        emit window->subscribedList()->itemDoubleClicked(window->subscribedList()->topLevelItem(0),
                                                         0);
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(!Group::find(u"comp.lang.c"_s, Group::NewsgroupType));
        QVERIFY(outline(window->subscribedList()).isEmpty());

        window->filterEdit()->setText(u"CAMEL"_s);
        buttonOf(window, u"S&how"_s)->click();
        QCOMPARE(outline(window->allList()),
                 (QStringList{u"comp"_s, u"  lang"_s, u"    perl"_s}));
    }

    // A folder window subscribes the folders of its account only, a level
    // of the hierarchy as a placeholder; Unsubscribe deletes them locally.
    void imapFoldersOfOneAccount()
    {
        MessageBoxRecorder boxes;
        auto *account = new Account(0, Account::OnlineImap);
        account->setHierarchyDelimiter(u"/"_s);
        QVERIFY(writeListFile(account->foldersFile(),
                              "\"INBOX\" y\n\"Work/Reports\" n\n\"Archive\" n\n"));
        QPointer<SubsWindow> window = showSubscriptionWindow(account, nullptr);
        QVERIFY(window);
        QCOMPARE(outline(window->allList()),
                 (QStringList{u"Inbox"_s, u"Archive"_s, u"Work"_s, u"  Reports"_s}));

        QTreeWidget *all = window->allList();
        all->clearSelection();
        rowOf(all, u"Work"_s)->setSelected(true);
        rowOf(all, u"Reports"_s)->setSelected(true);
        buttonOf(window, u"&Subscribe"_s)->click();
        Group *level = Group::findOrCreate(u"Work"_s, Group::ImapFolderType, account, false, false);
        Group *reports = Group::findOrCreate(u"Work/Reports"_s, Group::ImapFolderType, account,
                                             false, false);
        QVERIFY(level && reports);
        QVERIFY(level->hasFlag(Group::Placeholder));
        QVERIFY(!reports->hasFlag(Group::Placeholder));
        QCOMPARE(reports->account(), account);

        // "&All Selected" deletes both without a second question.
        boxes.queueAnswer(2);
        buttonOf(window, u"&Unsubscribe"_s)->click();
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(!Group::findOrCreate(u"Work"_s, Group::ImapFolderType, account, false, false));
        QVERIFY(!Group::findOrCreate(u"Work/Reports"_s, Group::ImapFolderType, account, false,
                                     false));
        window->close();
        QTRY_VERIFY(window.isNull());
    }


    // Subscribing, by double click or by the button, makes the group or
    // finds it, and never touches its moderated flag: set or cleared it
    // would mark the posting status as known and the news engine would
    // never ask the server.
    void subscribingLeavesPostingStatusAlone_data()
    {
        QTest::addColumn<bool>("byDoubleClick");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("moderated");
        QTest::addColumn<bool>("known");
        // A double click on a subscribed row unsubscribes: it subscribes
        // new groups only.
        QTest::newRow("double click, new group") << true << false << false << false;
        QTest::newRow("Subscribe, new group") << false << false << false << false;
        QTest::newRow("Subscribe, moderated group, status asked") << false << true << true << true;
        QTest::newRow("Subscribe, moderated group, status unknown")
                << false << true << true << false;
        QTest::newRow("Subscribe, open group, status unknown") << false << true << false << false;
    }

    void subscribingLeavesPostingStatusAlone()
    {
        QFETCH(bool, byDoubleClick);
        QFETCH(bool, exists);
        QFETCH(bool, moderated);
        QFETCH(bool, known);
        MessageBoxRecorder boxes;
        SubsWindow *window = newsWindowWithList();
        QVERIFY(window);
        Group *group = nullptr;
        if (exists) {
            group = Group::findOrCreate(u"alt.moderated"_s, Group::NewsgroupType, nullptr, true,
                                        false);
            group->setFlag(Group::Moderated, moderated);
            group->setFlag(Group::PostingStatusKnown, known);
        }
        SubsWindowItem *row = subsRow(window, window->allList(), u"alt.moderated"_s);
        QVERIFY(row);
        QCOMPARE(row->isSubscribed(), exists);
        const auto iconKey = [row] { return row->icon(0).cacheKey(); };
        QCOMPARE(iconKey(), namedIcon(exists ? u"newsgroup"_s : u"fadenewsgroup"_s).cacheKey());
        if (byDoubleClick) {
            emit window->allList()->itemDoubleClicked(row, 0);
        } else {
            window->tabs()->setCurrentWidget(window->allList());
            selectOnly(window->allList(), {row});
            buttonOf(window, u"&Subscribe"_s)->click();
        }
        group = Group::find(u"alt.moderated"_s, Group::NewsgroupType);
        QVERIFY(group);
        QVERIFY(row->isSubscribed());
        QCOMPARE(iconKey(), namedIcon(u"newsgroup"_s).cacheKey());
        QCOMPARE(group->hasFlag(Group::Moderated), moderated);
        QCOMPARE(group->hasFlag(Group::PostingStatusKnown), known);
        QVERIFY(boxes.noneAsked());
    }

    // "&Refetch List" that starts no fetch leaves the window enabled with
    // its lists, and says why.
    void refetchThatStartsNothing_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("offline") << u"offline"_s
                                 << u"The list of account 'Usenet' cannot be fetched while offline"_s;
        QTest::newRow("disabled") << u"disabled"_s
                                  << u"Account 'Usenet' is disabled; its list was not fetched"_s;
        QTest::newRow("held") << u"held"_s
                              << u"Account 'Usenet' is in use elsewhere; its list was not fetched"_s;
        QTest::newRow("login cancelled")
                << u"login"_s
                << u"No login details were given for account 'Usenet'; its list was not fetched"_s;
        QTest::newRow("a listing running")
                << u"running"_s << u"The list of account 'Usenet' is being fetched already"_s;
        QTest::newRow("engine does not start")
                << u"no-start"_s << u"The list of account 'Usenet' could not be fetched"_s;
    }

    void refetchThatStartsNothing()
    {
        QFETCH(QString, state);
        QFETCH(QString, reason);
        installListHooks();
        installControlledEngines({Account::Nntp});
        Account *account = nullptr;
        SubsWindow *window = newsWindowWithList(&account);
        QVERIFY(window);
        const QStringList before = outline(window->allList());
        QVERIFY(!before.isEmpty());
        ControlledFetcher::startSucceeds = state != u"no-start"_s;
        if (state == u"offline"_s)
            setConfigBool(Cfg::Online, false);
        else if (state == u"disabled"_s)
            account->setFlag(Account::Disabled, true);
        else if (state == u"held"_s)
            account->hold(true);
        else if (state == u"login"_s) {
            account->setFlag(Account::AskLoginOnce, true);
            account->setLoginKnown(false);
        }
        else if (state == u"running"_s)
            QCOMPARE(account->fetchGroupList(true, false), Account::GroupListStart::Started);

        MessageBoxRecorder boxes;
        QVERIFY(QMetaObject::invokeMethod(window, "slotReset"));
        ControlledFetcher::startSucceeds = true;
        QVERIFY(window->isEnabled());
        QCOMPARE(boxes.texts(), QStringList{reason});
        QCOMPARE(outline(window->allList()), before);
        if (state == u"held"_s)
            account->hold(false);
        if (state == u"running"_s) {
            // The listing under way ends in an error: the window takes it
            // as the end of a fetch, as it does a good one.
            window->setEnabled(false);
            ControlledFetcher::live().constFirst()->fail(FetchConnectFailed, u"refused"_s);
            QVERIFY(window->isEnabled());
        }
    }

    // A refetch disables the window until the fetch ends, whether it ends
    // well or in an error; every window of the account then reloads.
    void refetchEndsInEveryWindowOfTheAccount_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("fetch completes") << false;
        QTest::newRow("fetch fails") << true;
    }

    void refetchEndsInEveryWindowOfTheAccount()
    {
        QFETCH(bool, fails);
        installListHooks();
        installControlledEngines({Account::OnlineImap});
        MessageBoxRecorder boxes;
        auto *account = new Account(0, Account::OnlineImap);
        account->setName(u"Mail"_s);
        account->setHierarchyDelimiter(u"/"_s);
        QVERIFY(account->setUserName(u"mail-user"_s));
        account->setPassword(u"secret"_s);
        QVERIFY(writeListFile(account->foldersFile(), "\"INBOX\" y\n\"Work\" n\n"));
        QPointer<SubsWindow> first = showSubscriptionWindow(account, nullptr);
        QPointer<SubsWindow> second = showSubscriptionWindow(account, nullptr);
        QCOMPARE(SubsWindow::windowForAccount(account), first.data());

        QVERIFY(QMetaObject::invokeMethod(second, "slotReset"));
        QVERIFY(!second->isEnabled());
        QVERIFY(outline(second->allList()).isEmpty());
        QVERIFY(first->isEnabled());
        QCOMPARE(ControlledFetcher::live().size(), 1);

        // The new listing, as the engine writes it.
        QVERIFY(writeListFile(account->foldersFile(), "\"INBOX\" y\n\"Work\" n\n\"Play\" n\n"));
        if (fails)
            ControlledFetcher::live().constFirst()->fail(FetchConnectFailed, u"refused"_s);
        else
            ControlledFetcher::live().constFirst()->complete();
        for (SubsWindow *window : {first.data(), second.data()}) {
            QVERIFY(window->isEnabled());
            QCOMPARE(outline(window->allList()),
                     (QStringList{u"Inbox"_s, u"Play"_s, u"Work"_s}));
        }
        QVERIFY(!account->isGroupListPending());
    }

    // Catch Up forgets the new newsgroups without a question: the New tab
    // empties, the merged and the account's new-groups files go, the All
    // tab and "Newsgroups" stay.
    void catchUpEmptiesTheNewTab()
    {
        MessageBoxRecorder boxes;
        Account *account = nullptr;
        SubsWindow *window = newsWindowWithList(&account);
        QVERIFY(window);
        QCOMPARE(outline(window->newList()), (QStringList{u"alt"_s, u"  brandnew"_s}));
        const QString mergedNew = MergedNewsgroupLists::filePath(MergedNewsgroupLists::Kind::New);
        const QString mergedAll = MergedNewsgroupLists::filePath(MergedNewsgroupLists::Kind::All);
        QVERIFY(QFileInfo::exists(mergedNew));
        const QStringList all = outline(window->allList());

        buttonOf(window, u"&Catch Up"_s)->click();
        QVERIFY(boxes.noneAsked());
        QVERIFY(window->newList()->topLevelItemCount() == 0);
        QVERIFY(window->newEntries().isEmpty());
        QVERIFY(!QFileInfo::exists(mergedNew));
        QVERIFY(!QFileInfo::exists(account->newNewsgroupsFile()));
        QVERIFY(QFileInfo::exists(mergedAll));
        QCOMPARE(outline(window->allList()), all);
    }

    // The filter matches names and descriptions in any letter case; the
    // Subscribed tab matches the groups' names only.
    void filterByNameOrDescription_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QStringList>("subscribed");
        QTest::newRow("PERL in capitals")
                << u"PERL"_s
                << QStringList{u"comp"_s, u"  lang"_s, u"    perl"_s, u"sci"_s, u"  math"_s}
                << QStringList{u"comp.lang.perl"_s};
        QTest::newRow("description only") << u"numbers"_s
                                          << QStringList{u"sci"_s, u"  math"_s} << QStringList{};
        QTest::newRow("empty shows all")
                << QString()
                << QStringList{u"alt"_s, u"  brandnew"_s, u"  moderated"_s, u"comp"_s,
                               u"  lang"_s, u"    c"_s, u"    perl"_s, u"sci"_s, u"  math"_s}
                << QStringList{u"comp.lang.perl"_s, u"sci.math"_s};
    }

    void filterByNameOrDescription()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, all);
        QFETCH(QStringList, subscribed);
        MessageBoxRecorder boxes;
        SubsWindow *window = newsWindowWithList();
        QVERIFY(window);
        for (const QString &name : {u"comp.lang.perl"_s, u"sci.math"_s})
            QVERIFY(Group::findOrCreate(name, Group::NewsgroupType, nullptr, true, false));
        window->filterEdit()->setText(filter);
        buttonOf(window, u"S&how"_s)->click();
        QCOMPARE(outline(window->allList()), all);
        QCOMPARE(outline(window->subscribedList()), subscribed);
    }

    // Unsubscribe walks the selected rows with one question each:
    // "&All Selected" takes the rest without asking, a ticked "Don't ask
    // me this again" silences the rest whatever was answered, and a
    // filter that uses a group stops the walk there.
    void unsubscribeWalk_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("boxes");
        QTest::newRow("all selected") << 2 << false << false << QStringList{} << 1;
        QTest::newRow("don't ask again, this one kept")
                << 3 << true << false << QStringList{u"alt.moderated"_s} << 1;
        QTest::newRow("each refused") << 3 << false << false
                                      << QStringList{u"alt.moderated"_s, u"comp.lang.c"_s,
                                                     u"sci.math"_s}
                                      << 3;
        QTest::newRow("a filter stops the walk")
                << 1 << false << true << QStringList{u"comp.lang.c"_s, u"sci.math"_s} << 2;
    }

    void unsubscribeWalk()
    {
        QFETCH(int, button);
        QFETCH(bool, tick);
        QFETCH(bool, filtered);
        QFETCH(QStringList, kept);
        QFETCH(int, boxes);
        MessageBoxRecorder recorder;
        SubsWindow *window = newsWindowWithList();
        QVERIFY(window);
        const QStringList names{u"alt.moderated"_s, u"comp.lang.c"_s, u"sci.math"_s};
        for (const QString &name : names)
            QVERIFY(Group::findOrCreate(name, Group::NewsgroupType, nullptr, true, false));
        if (filtered) {
            Group *blocked = Group::find(u"comp.lang.c"_s, Group::NewsgroupType);
            // A list filter moves its messages into the group.
            new Filter(u"Keep C"_s, {FilterClause{1, u"Subject"_s, 1, u"[c]"_s}}, blocked);
        }
        QTreeWidget *all = window->allList();
        window->tabs()->setCurrentWidget(all);
        QList<QTreeWidgetItem *> rows;
        for (const QString &name : names)
            rows.append(subsRow(window, all, name));
        // A level of the hierarchy in the selection is passed over.
        rows.append(subsRow(window, all, u"comp.lang"_s));
        selectOnly(all, rows);
        for (int i = 0; i < 3; ++i)
            recorder.queueAnswer(button, tick && i == 0);
        buttonOf(window, u"&Unsubscribe"_s)->click();
        QCOMPARE(recorder.requests().size(), boxes);
        QStringList left;
        for (const QString &name : names) {
            if (Group::find(name, Group::NewsgroupType))
                left.append(name);
        }
        QCOMPARE(left, kept);
        QCOMPARE((configInt(Cfg::DisabledConfirmations) & 0x10) != 0, tick);
        for (const QString &name : names)
            QCOMPARE(subsRow(window, all, name)->isSubscribed(), kept.contains(name));
    }

    // A folder window closes when its account is removed.
    void folderWindowClosesWithItsAccount()
    {
        MessageBoxRecorder boxes;
        auto *account = new Account(0, Account::OnlineImap);
        QVERIFY(writeListFile(account->foldersFile(), "\"INBOX\" y\n"));
        QPointer<SubsWindow> window = showSubscriptionWindow(account, nullptr);
        QVERIFY(window && window->isVisible());
        account->remove();
        QVERIFY(!window || !window->isVisible());
        QTRY_VERIFY(window.isNull());
    }

private:
    // The window's part of the account code's hooks: the end of a list
    // fetch, and a login prompt that the user cancels.
    static void installListHooks()
    {
        AccountDialogs dialogs;
        dialogs.refreshSubscriptionWindow = SubsWindow::groupListFetched;
        dialogs.askLogin = [](Account *, QString &, QString &, bool &) { return false; };
        setAccountDialogs(dialogs);
    }

    // A news account with a small list, and the newsgroup window on it.
    static SubsWindow *newsWindowWithList(Account **accountOut = nullptr)
    {
        auto *account = new Account(0, Account::Nntp);
        account->setName(u"Usenet"_s);
        if (!writeListFile(account->newsgroupsFile(),
                           "comp.lang.perl\tThe camel\ncomp.lang.c\tC\nalt.moderated\tModerated "
                           "things\nsci.math\tNumbers, not Perl\n"))
            return nullptr;
        if (!writeListFile(account->newNewsgroupsFile(), "alt.brandnew\tJust made\n"))
            return nullptr;
        if (accountOut)
            *accountOut = account;
        return showSubscriptionWindow(nullptr, nullptr);
    }

    // Tells the newsgroup window of the groups the store makes.
    WindowStoreObserver m_observer;
};

QUILLOMAR_TEST_MAIN(TestSubscriptionWindow)
#include "tst_SubscriptionWindow.moc"
