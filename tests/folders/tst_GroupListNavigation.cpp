/*
 * Checks which folder a GroupList opens, and where, for clicks, double clicks, Return and Space,
 * and how selection, listing mode and focus behave. The tree reports through two channels: the
 * FolderTreeHost given to setHost, here a RecordingHost that logs requests for a pane or a tab,
 * and the shared groupWindowOpener callback, which init points at m_windowsOpened. Tests either
 * emit the item signals directly or send mouse and key events to a shown tree, then compare those
 * logs. init resets the options, the callback and the list, so a test may change them freely.
 */
#include "app/Config.h"
#include "program/WindowStoreObserver.h"
#include "folders/FolderTreeHost.h"
#include "folders/GroupList.h"
#include "folders/GroupViewer.h"
#include "folders/GroupListItem.h"
#include "mainwindow/MainWindow.h"
#include "store/Group.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A double click as the window system delivers it: press, release, then a
// second press that is also reported as a double click, and its release.
void doubleClick(QWidget *viewport, const QPoint &position)
{
    // The events go to the viewport, where an item view takes its mouse input. The first press and
    // release already make a full click, so a tree with a pane shows the folder once before the
    // double click arrives.
    QTest::mousePress(viewport, Qt::LeftButton, {}, position);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, position);
    QTest::mousePress(viewport, Qt::LeftButton, {}, position);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, position);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, position);
}

Group *makeGroup(const QString &name, int type, Group *parent = nullptr, int unread = 0)
{
    auto *group = new Group(name, type, parent);
    // Clears the flags outside StateFlags, so new groups start alike whatever the constructor set.
    // A test that needs one of them, such as Placeholder, sets it afterwards.
    group->setFlag(~Group::StateFlags, false);
    group->setCounts(10, unread, 0);
    return group;
}

// The main window as the tree sees it: tabs and a pane that record what
// they were asked to show.
class RecordingHost : public FolderTreeHost
{
public:
    bool hasMessagePane() const override { return pane; }
    // Logs the question, whatever the answer. An entry in found therefore proves that the tree
    // asked about the group, not that a tab showed it.
    QWidget *findGroupViewer(Group *group) override
    {
        found.append(group);
        return tabs.contains(group) ? &viewer : nullptr;
    }
    // A locked pane returns null and logs nothing, so shownInPane holds the requests that
    // succeeded and the tree has to look for another place.
    QWidget *showInPane(Group *group) override
    {
        if (paneLocked)
            return nullptr;
        shownInPane.append(group);
        return &viewer;
    }
    QWidget *openGroupViewer(Group *group) override
    {
        openedInTab.append(group);
        return &viewer;
    }
    void updateActions() override { ++actionUpdates; }
    void showModeChanged(bool allGroups) override { allGroupsShown = allGroups; }
    void emptyWasteBasket() override { }
    void setProgressMaximum(int) override { }
    void resetProgress() override { }

    bool pane = true;
    bool paneLocked = false;
    QList<Group *> tabs;
    QList<Group *> found;
    QList<Group *> shownInPane;
    QList<Group *> openedInTab;
    int actionUpdates = 0;
    bool allGroupsShown = false;
    QLineEdit viewer;
};

} // namespace

class TestGroupListNavigation : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        startEmptyStore();
        setConfigBool(Cfg::HideReadGroups, false);
        setConfigBool(Cfg::IgnoreDoubleClicks, false);
        m_windowsOpened.clear();
        // The callback is shared by the whole program. Setting it again here also replaces the one
        // from doubleClickRaisesTheFolderWindow, which refers to a list that no longer exists
        // after that test.
        FolderTreeHost::groupWindowOpener() = [this](Group *group) -> QWidget * {
            m_windowsOpened.append(group);
            return nullptr;
        };
    }
    void cleanupTestCase() { startEmptyStore(); }

    void clickShowsFolder_data()
    {
        QTest::addColumn<bool>("inTab");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shown in the pane") << false << false << u"pane"_s;
        QTest::newRow("already in a tab: that tab") << true << false << u"tab current"_s;
        QTest::newRow("pane locked, no unlocked tab: new tab") << false << true << u"new tab"_s;
    }
    void clickShowsFolder()
    {
        QFETCH(bool, inTab);
        QFETCH(bool, locked);
        QFETCH(QString, expected);
        Group *group = makeGroup(u"Work"_s, Group::FolderType);
        RecordingHost host;
        host.paneLocked = locked;
        if (inTab)
            host.tabs.append(group);
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.setHost(&host);
        emit tree.itemClicked(tree.itemForGroup(group), 0);
        // The found list is looked at last because findGroupViewer logs even a failed search. With
        // a locked pane, for example, found may hold the group, but the entry in openedInTab
        // decides and the outcome is a new tab.
        QString outcome = u"nothing"_s;
        if (!host.shownInPane.isEmpty())
            outcome = u"pane"_s;
        else if (!host.openedInTab.isEmpty())
            outcome = u"new tab"_s;
        else if (host.found.contains(group))
            outcome = u"tab current"_s;
        QCOMPARE(outcome, expected);
    }

    // A placeholder group has a row but must not be opened, and the Local Folders row has no group
    // at all. Clicking them must reach neither the pane nor a tab nor the window callback.
    void rowsThatOpenNothing()
    {
        Group *placeholder = makeGroup(u"Holder"_s, Group::FolderType);
        placeholder->setFlag(Group::Placeholder, true);
        RecordingHost host;
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.setHost(&host);
        emit tree.itemClicked(tree.itemForGroup(placeholder), 0);
        emit tree.itemClicked(tree.localFoldersRow(), 0);
        emit tree.itemDoubleClicked(tree.localFoldersRow(), 0);
        QVERIFY(host.shownInPane.isEmpty());
        QVERIFY(host.openedInTab.isEmpty());
        QVERIFY(m_windowsOpened.isEmpty());
    }

    void doubleClickOpensWindow()
    {
        Group *group = makeGroup(u"Work"_s, Group::FolderType);
        RecordingHost host;
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.setHost(&host);
        emit tree.itemDoubleClicked(tree.itemForGroup(group), 0);
        QCOMPARE(m_windowsOpened, QList<Group *>{group});

        // The tree was built before the option changed, so it has to read it at the time of the
        // double click. The count stays at 1.
        setConfigBool(Cfg::IgnoreDoubleClicks, true);
        emit tree.itemDoubleClicked(tree.itemForGroup(group), 0);
        QCOMPARE(m_windowsOpened.size(), 1);
        // A folder window without a pane: the option does not apply, and a
        // click only selects.
        host.pane = false;
        emit tree.itemDoubleClicked(tree.itemForGroup(group), 0);
        QCOMPARE(m_windowsOpened.size(), 2);
        emit tree.itemClicked(tree.itemForGroup(group), 0);
        QVERIFY(host.shownInPane.isEmpty());
    }

    // What a user's mouse and Return key open, in a main window (a pane
    // beside the tree) and in a folder window (none): a click shows the
    // folder wherever it lands on the row, a double click opens one window
    // (not a second one for the activation the view also reports).
    void mouseAndReturnOpenFolders_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("pane");
        QTest::addColumn<bool>("ignoreDoubleClicks");
        QTest::addColumn<int>("shownInPane");
        QTest::addColumn<int>("windows");
        QTest::newRow("click on the name") << u"click name"_s << true << false << 1 << 0;
        QTest::newRow("click on the counts") << u"click counts"_s << true << false << 1 << 0;
        // The 1 in the pane comes from the first click of the pair and the 1 window from the
        // double click. With the option set the click still counts, hence 1 and 0 in the next row.
        QTest::newRow("double click: one window") << u"double"_s << true << false << 1 << 1;
        QTest::newRow("double click ignored") << u"double"_s << true << true << 1 << 0;
        QTest::newRow("Return") << u"return"_s << true << false << 1 << 0;
        QTest::newRow("folder window: click selects") << u"click name"_s << false << false << 0
                                                      << 0;
        QTest::newRow("folder window: double click, one window")
                << u"double"_s << false << true << 0 << 1;
        QTest::newRow("folder window: Return") << u"return"_s << false << false << 0 << 1;
    }
    void mouseAndReturnOpenFolders()
    {
        QFETCH(QString, gesture);
        QFETCH(bool, pane);
        QFETCH(bool, ignoreDoubleClicks);
        QFETCH(int, shownInPane);
        QFETCH(int, windows);
        setConfigBool(Cfg::IgnoreDoubleClicks, ignoreDoubleClicks);
        Group *group = makeGroup(u"Work"_s, Group::FolderType);
        RecordingHost host;
        host.pane = pane;
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.setHost(&host);
        tree.resize(400, 300);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        GroupListItem *row = tree.itemForGroup(group);
        QVERIFY(row);
        tree.scrollToItem(row);
        const QRect rect = tree.visualItemRect(row);
        // Eight pixels inside the row at half its height; the itemAt check makes sure the point
        // really hits this row before a gesture uses it.
        const QPoint onName(rect.left() + 8, rect.center().y());
        QCOMPARE(tree.itemAt(onName), row);
        if (gesture == u"click name") {
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onName);
        } else if (gesture == u"click counts") {
            // Section 1 is the counts column. Its x position comes from the header, as the row
            // rectangle does not tell where that column begins.
            const QPoint onCounts(tree.header()->sectionViewportPosition(1) + 10,
                                  rect.center().y());
            QCOMPARE(tree.itemAt(onCounts), row);
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onCounts);
        } else if (gesture == u"double") {
            doubleClick(tree.viewport(), onName);
        } else {
            tree.setCurrentItem(row);
            // Making the row current may already show the folder, so the log is emptied and what
            // remains comes from Return alone.
            host.shownInPane.clear();
            QTest::keyClick(&tree, Qt::Key_Return);
        }
        QCOMPARE(host.shownInPane.size(), shownInPane);
        QCOMPARE(m_windowsOpened.size(), windows);
        QVERIFY(host.openedInTab.isEmpty());
        if (shownInPane)
            QCOMPARE(host.shownInPane.first(), group);
        if (windows)
            QCOMPARE(m_windowsOpened.first(), group);
    }

    // A folder's own window is opened once: double clicking the folder
    // again raises it, whether the tree has a pane beside it or not, and
    // whether a main window's tab shows the folder as well.
    void doubleClickRaisesTheFolderWindow_data()
    {
        QTest::addColumn<bool>("pane");
        QTest::addColumn<bool>("alsoInMainTab");
        QTest::newRow("main window") << true << false;
        QTest::newRow("folder window") << false << false;
        QTest::newRow("folder also in a main window's tab") << true << true;
    }
    void doubleClickRaisesTheFolderWindow()
    {
        QFETCH(bool, pane);
        QFETCH(bool, alsoInMainTab);
        Group *group = makeGroup(u"Work"_s, Group::FolderType);
        QList<QWidget *> made;
        FolderTreeHost::groupWindowOpener() = [&made](Group *shown) -> QWidget * {
            auto *window = new MainWindow(shown);
            window->show();
            made.append(window);
            return window;
        };
        std::unique_ptr<MainWindow> main;
        if (alsoInMainTab) {
            main = std::make_unique<MainWindow>();
            QVERIFY(main->showGroup(group, 0));
            // A tab in a main window is not the folder's own window. Were it reported here, the
            // first double click would have a window to raise and made would stay empty.
            QCOMPARE(GroupViewer::groupWindowFor(group), nullptr);
        }
        RecordingHost host;
        host.pane = pane;
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.setHost(&host);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const QRect rect = tree.visualItemRect(tree.itemForGroup(group));
        const QPoint onName(rect.left() + 8, rect.center().y());
        doubleClick(tree.viewport(), onName);
        QCOMPARE(made.size(), 1);
        QCOMPARE(GroupViewer::groupWindowFor(group), made.first());
        doubleClick(tree.viewport(), onName);
        QCOMPARE(made.size(), 1);
        // The windows were made without a parent, so the test deletes them. Once they are gone
        // groupWindowFor must stop returning them, or a later double click would get a pointer to
        // a deleted window.
        qDeleteAll(made);
        QCOMPARE(GroupViewer::groupWindowFor(group), nullptr);
    }

    // "Show All Groups" is the option the trees start from: switched in
    // one tree, the next tree (and the next start) lists the same way.
    void listingModeIsKept_data()
    {
        QTest::addColumn<bool>("hideRead");
        QTest::newRow("unread groups to all") << true;
        QTest::newRow("all groups to unread") << false;
    }
    void listingModeIsKept()
    {
        QFETCH(bool, hideRead);
        setConfigBool(Cfg::HideReadGroups, hideRead);
        Group *read = makeGroup(u"Read"_s, Group::FolderType);
        RecordingHost host;
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.setHost(&host);
        QCOMPARE(tree.showMode(), hideRead ? int(GroupList::UnreadGroups) : int(GroupList::AllGroups));
        // With hideRead true the tree starts at UnreadGroups; the toggle clears HideReadGroups,
        // tells the host that all groups are shown and brings in the row of Read. With false each
        // of these goes the other way.
        tree.toggleAllGroups();
        QCOMPARE(configBool(Cfg::HideReadGroups), !hideRead);
        QCOMPARE(host.allGroupsShown, hideRead);
        QCOMPARE(tree.itemForGroup(read) != nullptr, hideRead);

        // Built after the toggle and not toggled itself, so it must take its mode from the saved
        // option.
        GroupList next(nullptr, false, false, nullptr, false);
        QCOMPARE(next.showMode(), tree.showMode());
        QCOMPARE(next.itemForGroup(read) != nullptr, hideRead);
    }

    void spaceWalksUnreadFolders()
    {
        // Unread counts are 0 for Inbox and Projects, 3 for Deep, 5 for Outbox and 2 for
        // comp.lang.c, so Space has two proper stops, Deep and the newsgroup.
        Group *inbox = makeGroup(u"Inbox"_s, Group::InboxType, nullptr, 0);
        Group *parent = makeGroup(u"Projects"_s, Group::FolderType, nullptr, 0);
        Group *nested = makeGroup(u"Deep"_s, Group::FolderType, parent, 3);
        Group *outbox = makeGroup(u"Outbox"_s, Group::OutboxType, nullptr, 5);
        Group *news = makeGroup(u"comp.lang.c"_s, Group::NewsgroupType, nullptr, 2);
        RecordingHost host;
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.setHost(&host);
        tree.itemForGroup(parent)->setExpanded(false);

        tree.itemForGroup(inbox)->setSelected(true);
        QTest::keyClick(&tree, Qt::Key_Space);
        // The outbox does not count toward unread mail: passed over.
        QCOMPARE(tree.selectedGroup(), nested);
        QVERIFY(tree.itemForGroup(parent)->isExpanded());
        QCOMPARE(host.shownInPane.last(), nested);

        // A selected folder with unread mail is shown again.
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(tree.selectedGroup(), nested);
        QCOMPARE(host.shownInPane.size(), 2);

        nested->setCounts(-1, 0, -1);
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(tree.selectedGroup(), news);
        // The branch it left is closed again.
        QVERIFY(!tree.itemForGroup(parent)->isExpanded());

        // Now Inbox alone counts, and it lies before the selected newsgroup, so the search has to
        // run past the end and start again at the top.
        news->setCounts(-1, 0, -1);
        inbox->setCounts(-1, 1, -1);
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(tree.selectedGroup(), inbox); // wrapped round
        Q_UNUSED(outbox);

        inbox->setCounts(-1, 0, -1);
        // With nothing unread left, Space must change neither the selection nor the pane, and must
        // stop searching after one round.
        const int shown = host.shownInPane.size();
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(host.shownInPane.size(), shown);
        QCOMPARE(tree.selectedGroup(), inbox);
    }

    void selectNextGroup()
    {
        Group *first = makeGroup(u"Alpha"_s, Group::FolderType, nullptr, 1);
        Group *second = makeGroup(u"Beta"_s, Group::FolderType, nullptr, 0);
        Group *third = makeGroup(u"Gamma"_s, Group::FolderType, nullptr, 2);
        GroupList tree(nullptr, false, false, nullptr, false);
        // The first flag asks for groups with unread mail, the second for a group other than the
        // start. Without flags the answer is simply the next row, Beta, though it has none unread.
        // With the first flag alone Alpha is its own answer, as it has 1.
        QCOMPARE(tree.selectNextGroup(first, false, false), second);
        QCOMPARE(tree.selectNextGroup(first, true, false), first);
        // Leaving Alpha, the search skips Beta with 0 and lands on Gamma with 2; from Gamma it
        // wraps round to Alpha.
        QCOMPARE(tree.selectNextGroup(first, true, true), third);
        QCOMPARE(tree.selectNextGroup(third, true, true), first);
        QCOMPARE(tree.selectNextGroup(nullptr, false, false), first);
        first->setCounts(-1, 0, -1);
        third->setCounts(-1, 0, -1);
        QCOMPARE(tree.selectNextGroup(first, true, true), nullptr);
    }

    void selectionQueries()
    {
        Group *a = makeGroup(u"Alpha"_s, Group::FolderType);
        Group *b = makeGroup(u"Beta"_s, Group::FolderType, a);
        Group *news = makeGroup(u"comp.lang.c"_s, Group::NewsgroupType);
        GroupList tree(nullptr, false, false, nullptr, false);
        tree.itemForGroup(a)->setExpanded(false);
        tree.selectGroups({b, news});
        QVERIFY(tree.itemForGroup(a)->isExpanded());
        QList<Group *> groups;
        tree.selectedGroups(groups);
        QCOMPARE(groups, (QList<Group *>{b, news}));
        tree.localFoldersRow()->setSelected(true);
        tree.newsgroupsRow()->setSelected(true);
        // Four rows are selected: Beta, the newsgroup and the two container rows. Without flags
        // the count includes rows that have no group; the flags narrow it.
        QCOMPARE(tree.selectedCount(false, false, false), 4);
        QCOMPARE(tree.selectedCount(false, false, true), 1);
        QCOMPARE(tree.selectedCount(true, false, false), 2);
        // The first selected row is a container, but selectedGroup passes over rows without a
        // group and gives Beta.
        QCOMPARE(tree.firstSelectedItem(), tree.localFoldersRow());
        QCOMPARE(tree.selectedGroup(), b);
        QCOMPARE(tree.selectedAccount(), nullptr);
    }

    void focusUpdatesActions()
    {
        RecordingHost host;
        QWidget window;
        auto *tree = new GroupList(&window, false, false, nullptr, false);
        tree->setHost(&host);
        auto *other = new QLineEdit(&window);
        auto *menuBar = new QMenuBar(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        const int afterIn = host.actionUpdates;
        QVERIFY(afterIn > 0);
        // Focus moving to the menu bar must not count as leaving the tree, so the number of
        // updates stays the same. Moving to the line edit further down does count, with exactly
        // one update.
        menuBar->setFocus();
        QTRY_VERIFY(menuBar->hasFocus());
        QCOMPARE(host.actionUpdates, afterIn);
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        // Read anew, since getting the focus back from the menu bar may have updated the actions
        // too.
        const int again = host.actionUpdates;
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(host.actionUpdates, again + 1);
    }

private:
    WindowStoreObserver m_observer;
    QList<Group *> m_windowsOpened;
};

QUILLOMAR_TEST_MAIN(TestGroupListNavigation)
#include "tst_GroupListNavigation.moc"
