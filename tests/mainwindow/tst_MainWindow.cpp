/*
 * Tests how a MainWindow puts itself together as a main, folder, group or message window, and how
 * its tabs, toolbars, status bar, stored geometry and closing behave. Outside the message file and
 * report tests, a window comes from makeWindow, which picks the kind from a string and from the
 * configuration, so a test writes its settings before it builds the window. The store is started
 * once and shared by the whole run, while the configuration and the shortcut map are reset before
 * each test. Tests in which a window may delete itself hold it in a QPointer and deliver the
 * deferred deletes by hand; the others own it through a unique_ptr.
 */
#include "mainwindow/MainWindow.h"

#include "accounts/Account.h"
#include "app/QuitState.h"
#include "support/ControlledFetcher.h"
#include "support/ModalActions.h"

#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "folders/GroupList.h"
#include "folders/GroupListItem.h"
#include "folders/GroupViewer.h"
#include "mainwindow/IconTextButton.h"
#include "viewer/MsgViewer.h"
#include "mainwindow/StatusText.h"
#include "store/Group.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/kQTabWidget.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPdfWriter>
#include <QPrinter>
#include <QShortcut>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// The toolbar's items: an action's object name, "|" for a separator, the
// drop-down button's text.
QStringList toolbarItems(QToolBar *bar)
{
    // Keeps the order of the bar's actions, so a comparison with the result checks the position of
    // an item as well as its presence.
    QStringList items;
    for (QAction *item : bar->actions()) {
        if (item->isSeparator())
            items << u"|"_s;
        else if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(item));
                 button && button->popupMode() == QToolButton::MenuButtonPopup)
            items << button->text();
        else
            items << item->objectName();
    }
    return items;
}

// Clicks a folder's row in the tree as a user would.
void clickFolder(GroupList *tree, Group *group)
{
    // A failing QVERIFY in a helper returns from the helper alone: the test is marked as failed,
    // but its remaining lines still run.
    GroupListItem *row = tree->itemForGroup(group);
    QVERIFY(row);
    // A row under a collapsed parent has no visual rectangle, so the ancestors are opened first,
    // from the direct parent up to the top level.
    for (QTreeWidgetItem *up = row->parent(); up; up = up->parent())
        up->setExpanded(true);
    // Scrolling comes before the rectangle is read, since visualItemRect answers in viewport
    // coordinates and these change with the scroll position.
    tree->scrollToItem(row);
    const QRect rect = tree->visualItemRect(row);
    QVERIFY(rect.isValid());
    // On the folder's name: the row may be wider than the narrow pane.
    const QPoint onName(rect.left() + 8, rect.center().y());
    // Proves that the point hits the wanted row, so that a layout change fails here and not later
    // as a puzzling wrong tab.
    QCOMPARE(tree->itemAt(onName), row);
    // The click goes to the viewport because the point is in its coordinates and an item view
    // takes its mouse events there.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onName);
}

// Builds the window kind that a data row names; the caller owns the result. The SeparateWindows
// setting is written on each call, true for "folder" and false otherwise, and must be set before
// the constructor runs, since "folder" and "main" use the same constructor and differ in nothing
// else. A string that matches no kind gives the main window, so a misspelt kind does not fail
// here.
MainWindow *makeWindow(const QString &kind)
{
    setConfigBool(Cfg::SeparateWindows, kind == "folder"_L1);
    if (kind == "group"_L1)
        return new MainWindow(Group::inbox());
    if (kind == "message"_L1)
        return new MainWindow(Group::inbox(), 1);
    return new MainWindow;
}

} // namespace

// Qt Test calls the private slots as tests, and a slot whose name ends in _data fills the table
// for the test of the same name. A test with a table runs once per row, each time with a fresh
// init().
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. If the store cannot be started, Qt Test skips the tests instead
    // of letting them run without one.
    void initTestCase()
    {
        QVERIFY(startFreshStore());
    }

    // Runs before each test and each data row, so a setting, shortcut file or layout written by
    // one cannot change the next. Groups and messages in the store are not reset here.
    void init()
    {
        resetConfigDefaults();
        QFile::remove(MainWindow::shortcutFilePath());
        // The map is static and outlives the windows, so removing the file alone would leave
        // earlier shortcuts in memory.
        MainWindow::shortcutMap().clear();
    }

    // The last column counts the toolbars: three in the main and message windows, two in the group
    // window and one in the folder window. In these rows a viewer goes with three bars, tabs
    // without a viewer with two, and a tree alone with one.
    void panesPerKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("tree");
        QTest::addColumn<bool>("tabs");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("toolbars");
        QTest::newRow("main window") << u"main"_s << true << true << true << u"Main"_s << 3;
        QTest::newRow("folder window") << u"folder"_s << true << false << false << u"GroupList"_s
                                       << 1;
        QTest::newRow("group window") << u"group"_s << false << true << false << u"GroupViewer"_s
                                      << 2;
        QTest::newRow("message window") << u"message"_s << false << false << true
                                        << u"MsgViewer"_s << 3;
    }

    void panesPerKind()
    {
        QFETCH(QString, kind);
        QFETCH(bool, tree);
        QFETCH(bool, tabs);
        QFETCH(bool, viewer);
        QFETCH(QString, family);
        QFETCH(int, toolbars);
        // The unique_ptr deletes the window even when a failing comparison returns early, so it
        // cannot linger into the next row.
        std::unique_ptr<MainWindow> window(makeWindow(kind));
        QCOMPARE(window->hasFolderTree(), tree);
        QCOMPARE(window->hasTabs(), tabs);
        QCOMPARE(window->hasViewer(), viewer);
        QCOMPARE(window->stateFamily(), family);
        QCOMPARE(window->toolBars().size(), toolbars);
        // The list is static and shared by the windows, so a new window must have entered itself
        // by the end of its constructor.
        QVERIFY(MainWindow::windows().contains(window.get()));
    }

    // The window holds the real folder tree and message lists, each told
    // the window as its host.
    void panesAreTheFolderTreeAndMessageLists_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("main window") << u"main"_s;
        QTest::newRow("folder window") << u"folder"_s;
        QTest::newRow("group window") << u"group"_s;
    }

    void panesAreTheFolderTreeAndMessageLists()
    {
        QFETCH(QString, kind);
        std::unique_ptr<MainWindow> window(makeWindow(kind));
        // The group window has no tree, so this block is skipped there and the tab checks below do
        // the work.
        if (GroupList *tree = window->folderTree()) {
            // QCOMPARE needs both sides to have the same type. The cast to the base class also
            // adjusts the address where the base is not the first one.
            QCOMPARE(tree->host(), static_cast<FolderTreeHost *>(window.get()));
            QVERIFY(!tree->isPickerMode());
            QVERIFY(tree->itemForGroup(Group::inbox()));
            // The tree learns from its host whether a message list stands beside it: true in the
            // main window, false in the folder window.
            QCOMPARE(tree->host()->hasMessagePane(), window->hasTabs());
        }
        if (window->hasTabs()) {
            // A window with tabs holds a page from the start, before any group is shown, so index
            // 0 is valid here.
            GroupViewer *list = MainWindow::pageList(window->tabWidget()->widget(0));
            QVERIFY(list);
            QCOMPARE(list->host(), static_cast<GroupViewerHost *>(window.get()));
            QVERIFY(list->isTabbed());
        }
        if (kind == "group"_L1)
            QCOMPARE(window->pageGroup(window->tabWidget()->widget(0)), Group::inbox());
    }

    // A click on a folder shows it in the current tab, or raises the tab
    // that already shows it; a locked current tab keeps its folder and the
    // clicked one gets a tab of its own.
    void clickingAFolderOpensOrRaisesItsTab()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        // The clicks below need real geometry, which exists only after the window has been shown
        // and laid out.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        GroupList *tree = window->folderTree();
        kQTabWidget *tabs = window->tabWidget();

        clickFolder(tree, Group::inbox());
        // The first click fills the page that is already there, so the count stays at one.
        QCOMPARE(tabs->count(), 1);
        QWidget *inboxPage = tabs->currentWidget();
        QCOMPARE(window->pageGroup(inboxPage), Group::inbox());
        QCOMPARE(tabs->tabText(0), Group::inbox()->displayName(true, false));
        QVERIFY(!tabs->tabBar()->isHidden());

        clickFolder(tree, Group::sentNews());
        // The same page now shows another group: its pointer is unchanged and no tab was added.
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(window->pageGroup(inboxPage), Group::sentNews());

        window->setPageLocked(inboxPage, true);
        clickFolder(tree, Group::sentMail());
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(window->pageGroup(inboxPage), Group::sentNews());
        QWidget *sentPage = tabs->currentWidget();
        QCOMPARE(window->pageGroup(sentPage), Group::sentMail());

        // This group is still shown in the locked page. A lock protects the page's content but
        // does not stop it from being raised, so no third tab appears.
        clickFolder(tree, Group::sentNews());
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentWidget(), inboxPage);
    }

    // At its default size the tree is narrow (about a quarter of the width)
    // and the list sits above the larger message pane.
    void defaultPaneSizes()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSplitter *outer = nullptr;
        QSplitter *inner = nullptr;
        // The search is recursive and also finds splitters nested inside the panes. What remains
        // is told apart by direction: the horizontal one divides tree and rest, the vertical one
        // list and message pane.
        for (QSplitter *splitter : window->findChildren<QSplitter *>()) {
            // The message pane's own splitter (text and attachments) is
            // not one of the window's panes.
            if (qobject_cast<MsgViewer *>(splitter->parentWidget()))
                continue;
            (splitter->orientation() == Qt::Horizontal ? outer : inner) = splitter;
        }
        QVERIFY(outer && inner);
        QCOMPARE(outer->widget(0), static_cast<QWidget *>(window->folderTree()));
        // The sum of the sizes is used instead of the window's width, because it leaves out the
        // splitter handle.
        const QList<int> across = outer->sizes();
        const int width = across.at(0) + across.at(1);
        // The tolerance is a twentieth of the width: for 1200 pixels the tree should have 300, and
        // 240 to 360 pass.
        QVERIFY2(qAbs(across.at(0) - width / 4) <= width / 20,
                 qPrintable(u"%1 of %2"_s.arg(across.at(0)).arg(width)));
        QCOMPARE(inner->widget(0), static_cast<QWidget *>(window->tabWidget()));
        const QList<int> down = inner->sizes();
        QVERIFY(down.at(0) > 0);
        QVERIFY(down.at(0) < down.at(1));
    }

    // The tree's stored width comes back (the tree keeps it, the other
    // panes take what the window has left); a stored value that is not one
    // size per pane, or that would hide both, leaves the default quarter.
    void storedSplitterSizes_data()
    {
        // Just the first row is a usable value. The others have too few sizes, no visible pane or
        // a negative size, and must be dropped as a whole.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("half and half") << u"600,600"_s << true;
        QTest::newRow("one size") << u"600"_s << false;
        QTest::newRow("both hidden") << u"0,0"_s << false;
        QTest::newRow("negative") << u"-600,600"_s << false;
    }

    void storedSplitterSizes()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        {
            // This first window exists to store a size of 1000 by 600, so that the second one
            // opens with a known width. It is destroyed at the end of the block.
            std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
            window->resize(1000, 600);
            window->move(20, 20);
            window->saveWindowState();
        }
        // Written after the first window is gone, so nothing that window saves can replace the
        // row's value.
        setConfigString(Cfg::WindowSplitter1, stored);
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSplitter *outer = nullptr;
        for (QSplitter *splitter : window->findChildren<QSplitter *>()) {
            if (splitter->orientation() == Qt::Horizontal)
                outer = splitter;
        }
        QVERIFY(outer);
        const QList<int> sizes = outer->sizes();
        const int width = sizes.at(0) + sizes.at(1);
        // With a window about 1000 wide, a kept "600,600" must give the tree about 600 and leave
        // about 400 for the rest. Scaling both sizes evenly would give 500, outside the tolerance
        // of 50, and fail. For a dropped value about 250 is expected.
        const int expected = kept ? 600 : width / 4;
        QVERIFY2(qAbs(sizes.at(0) - expected) <= width / 20,
                 qPrintable(u"%1 of %2"_s.arg(sizes.at(0)).arg(width)));
    }

    void disabledMessagePaneHasNoInnerSplitter()
    {
        setConfigBool(Cfg::DisableMessagePane, true);
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        QVERIFY(window->hasTabs());
        QVERIFY(!window->hasViewer());
        // Without a viewer there is neither the vertical splitter nor the one inside the message
        // pane, so a plain count over all children is enough. The message pane's toolbar goes too,
        // leaving two.
        QCOMPARE(window->findChildren<QSplitter *>().size(), 1);
        QCOMPARE(window->toolBars().size(), 2);
    }

    // Centred in the available area, its origin included.
    void defaultPlacementIsCentredInTheAvailableArea_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("main window") << u"main"_s;
        QTest::newRow("folder window") << u"folder"_s;
        QTest::newRow("group window") << u"group"_s;
    }

    // Repeats the size rules for a window with no stored geometry. For an available area of 1920
    // by 1040 at (0, 40) the main window gets 1728 by 780 at (96, 170), the group window is capped
    // at 800 by 400, and the folder window is 600 wide and 693 high.
    void defaultPlacementIsCentredInTheAvailableArea()
    {
        QFETCH(QString, kind);
        std::unique_ptr<MainWindow> window(makeWindow(kind));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Multiplying before dividing matters in integer arithmetic, as 2 / 3 on its own would be
        // 0. The divisions round down, and the expected values must round the same way to match
        // exactly.
        int width = area.width() * 2 / 3;
        int height = area.height() * 2 / 3;
        if (kind == "main"_L1) {
            width = area.width() * 9 / 10;
            height = area.height() * 3 / 4;
        } else if (kind == "group"_L1) {
            width = qMin(width, 800);
            height = qMin(height, 400);
        } else {
            width = qMin(width, 600);
        }
        QCOMPARE(window->size(), QSize(width, height));
        // The area's origin is added because a panel at the top or left edge moves the available
        // area away from (0, 0).
        QCOMPARE(window->pos(), QPoint(area.x() + (area.width() - width) / 2,
                                       area.y() + (area.height() - height) / 2));
    }

    void geometryAndTabsSurviveARestart()
    {
        {
            // The inner block ends the first window's life before the configuration is reloaded,
            // as a real restart would.
            std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
            window->resize(700, 500);
            window->move(30, 40);
            window->openGroupViewer(Group::inbox(), 0, false);
            window->openGroupViewer(Group::outbox(), 0, false);
            window->saveTabs();
            window->saveWindowState();
        }
        // Saving and loading again sends the values through the stored form, so the checks below
        // do not merely read back what is still in memory.
        QVERIFY(saveConfig(true));
        QVERIFY(loadConfig());
        QCOMPARE(configIntList(Cfg::GroupTabs), (QList<int>{Group::inbox()->id(), Group::outbox()->id()}));
        std::unique_ptr<MainWindow> again(makeWindow(u"main"_s));
        QCOMPARE(again->size(), QSize(700, 500));
        // The window does not reopen the tabs by itself here; the test does so from the stored
        // ids, asking for locked pages. The first call fills the empty page and the second adds
        // one, hence two tabs and not three.
        for (int id : configIntList(Cfg::GroupTabs))
            again->openGroupViewer(Group::byId(id), 0, true);
        QCOMPARE(again->tabWidget()->count(), 2);
        QWidget *first = again->tabWidget()->widget(0);
        QCOMPARE(again->pageGroup(first), Group::inbox());
        QVERIFY(again->pageLocked(first));
        QVERIFY(again->pageLocked(again->tabWidget()->widget(1)));
    }

    // The last tab of a window with the folder tree only empties: the
    // primary window is never deleted this way.
    void closingTheLastTabOfTheMainWindowEmptiesIt_data()
    {
        QTest::addColumn<bool>("disablePane");
        QTest::newRow("with the message pane") << false;
        QTest::newRow("without the message pane") << true;
    }

    void closingTheLastTabOfTheMainWindowEmptiesIt()
    {
        QFETCH(bool, disablePane);
        setConfigBool(Cfg::DisableMessagePane, disablePane);
        // A QPointer turns null when the window is deleted, so the test can see whether the window
        // survived. It does not own the window, which is why the test ends with an explicit
        // delete.
        QPointer<MainWindow> window(makeWindow(u"main"_s));
        QWidget *page = window->showGroup(Group::inbox(), 0);
        QVERIFY(page);
        QVERIFY(!window->tabWidget()->tabBar()->isHidden());
        window->closeGroupTab();
        // An object given to deleteLater() goes away only when its deferred delete event is
        // delivered. Sending those events now makes a wrongly scheduled deletion show up before
        // the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window);
        QCOMPARE(window->tabWidget()->count(), 1);
        // The page widget itself stays and loses its group, so the window keeps one tab. The tab
        // bar is hidden again while there is nothing to show.
        QCOMPARE(window->pageGroup(page), nullptr);
        QVERIFY(window->tabWidget()->tabBar()->isHidden());
        delete window.data();
    }

    // Without a folder tree an empty window would have no use, so closing its last tab deletes the
    // window. The QPointer becomes null once the deferred delete is delivered, and nothing is left
    // to free.
    void closingTheLastTabOfAGroupWindowClosesIt()
    {
        QPointer<MainWindow> window(makeWindow(u"group"_s));
        window->closeGroupTab();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }

    void lockedTabsStay()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        QWidget *inbox = window->openGroupViewer(Group::inbox(), 0, true);
        // Closing a locked page by name does nothing: the page keeps its group.
        window->closeGroupTab(inbox);
        QCOMPARE(window->pageGroup(inbox), Group::inbox());
        // Every page locked: showing another group adds an unlocked page.
        QWidget *outbox = window->showGroup(Group::outbox(), 0);
        QVERIFY(outbox != inbox);
        QVERIFY(!window->pageLocked(outbox));
        QCOMPARE(window->tabWidget()->count(), 2);
        // Asked for locked, a page already showing the group keeps its lock.
        QCOMPARE(window->openGroupViewer(Group::outbox(), 0, true), outbox);
        QVERIFY(!window->pageLocked(outbox));
        // The current page locked and another free: the free one is reused.
        window->setPageLocked(outbox, true);
        window->setPageLocked(inbox, false);
        window->tabWidget()->setCurrentWidget(outbox);
        QCOMPARE(window->showGroup(Group::sentMail(), 0), inbox);
    }

    void tabsReorderAndClose()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        QWidget *a = window->openGroupViewer(Group::inbox(), 0, false);
        // Unlike showGroup, openGroupViewer does not take over an unlocked page that shows another
        // group, so this call adds a second tab.
        QWidget *b = window->openGroupViewer(Group::outbox(), 0, false);
        // The tab is moved through the tab bar, as dragging does. The pages must follow, and
        // saveTabs must store the new visible order, not the order of opening.
        window->tabWidget()->tabBar()->moveTab(1, 0);
        QCOMPARE(window->tabWidget()->widget(0), b);
        window->saveTabs();
        QCOMPARE(configIntList(Cfg::GroupTabs), (QList<int>{Group::outbox()->id(), Group::inbox()->id()}));
        // A locked page would ignore the close request, so the lock is cleared explicitly first.
        window->setPageLocked(a, false);
        window->closeGroupTab(a);
        QCOMPARE(window->tabWidget()->count(), 1);
        MainWindow::storeGroupTabs({});
        QVERIFY(configIntList(Cfg::GroupTabs).isEmpty());
    }

    // A group deleted while a tab shows it leaves the window working.
    void deletedGroupLeavesTheWindowWorking()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        Group *doomed = Group::findOrCreate(u"Doomed"_s, 65, nullptr, true, false);
        QVERIFY(doomed);
        QWidget *page = window->showGroup(doomed, 0);
        // The page still shows the group at this point. It must let go of its pointer during the
        // deletion, or the calls below would use a freed object.
        QVERIFY(Group::deleteGroup(doomed, false, true));
        QCOMPARE(window->pageGroup(page), nullptr);
        // Both calls go through a current page that has no group. Such a page is left out of the
        // stored tabs, so the list ends up empty.
        window->updateActions();
        window->saveTabs();
        QVERIFY(configIntList(Cfg::GroupTabs).isEmpty());
        QVERIFY(window->showGroup(Group::inbox(), 0));
    }

    // Toolbars -------------------------------------------------------------

    void toolbarLayouts_data()
    {
        // A null layout means that the row stores nothing and expects the default; a string of
        // blanks is a real layout. The default shows the ToggleAllGroups item in the main window
        // but leaves it out, with its separator, in the message window.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("default main layout in a message window")
                << u"message"_s << QString()
                << QStringList{u"New Mail Message"_s, u"PostNews"_s, u"|"_s,
                               u"Send and Receive All"_s, u"|"_s, u"Search"_s,
                               u"AddressBook"_s, u"Calendar"_s};
        QTest::newRow("default main layout in the main window")
                << u"main"_s << QString()
                << QStringList{u"New Mail Message"_s, u"PostNews"_s, u"|"_s,
                               u"ToggleAllGroups"_s, u"|"_s, u"Send and Receive All"_s, u"|"_s,
                               u"Search"_s, u"AddressBook"_s, u"Calendar"_s};
        // A layout of blanks gives an empty toolbar and does not fall back to the default.
        QTest::newRow("blanks only") << u"main"_s << u"    "_s << QStringList{};
        // A blank stands for a separator, but not at either end. The skipped digit leaves two
        // blanks side by side, and these give one separator: " s 9 A " becomes Search, separator,
        // AddressBook.
        QTest::newRow("leading and trailing blanks, a digit skipped")
                << u"main"_s << u" s 9 A "_s << QStringList{u"Search"_s, u"|"_s, u"AddressBook"_s};
        QTest::newRow("T in a group window") << u"group"_s << u"T"_s
                                             << QStringList{u"Toggle Threading"_s};
        // A letter that does not suit the window kind is dropped without leaving a gap: of "sTA"
        // the folder window shows Search and AddressBook.
        QTest::newRow("T in a folder window") << u"folder"_s << u"sTA"_s
                                              << QStringList{u"Search"_s, u"AddressBook"_s};
        QTest::newRow("X closes a group window") << u"group"_s << u"X"_s
                                                 << QStringList{u"Close"_s};
    }

    void toolbarLayouts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, layout);
        QFETCH(QStringList, items);
        // The test is for null and not for empty, so that a row can tell "not configured" from a
        // configured layout. The key depends on the window kind and must be set before the window
        // fills its toolbars.
        if (!layout.isNull()) {
            const ToolbarWindow which = kind == "group"_L1 ? ToolbarWindow::GroupView
                    : kind == "folder"_L1                  ? ToolbarWindow::GroupList
                    : kind == "message"_L1                 ? ToolbarWindow::MessageView
                                                           : ToolbarWindow::Main;
            setConfigString(toolbarLayoutKey(which, ToolbarBar::Main), layout);
        }
        std::unique_ptr<MainWindow> window(makeWindow(kind));
        QCOMPARE(toolbarItems(window->mainToolbar()), items);
    }

    void editorChangesAreStoredPerWindowKind()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"group"_s));
        // The map's keys are full toolbar titles, while toolbarLayout() below takes the short name
        // "Group".
        QMap<QString, QString> layouts{{u"Main Toolbar"_s, u"s"_s}, {u"Group Toolbar"_s, QString()}};
        window->slotToolbarsChanged(layouts);
        QCOMPARE(configString(Cfg::ToolbarGroupViewMain), u"s"_s);
        // The open window has refilled its bar already; no new window is needed to see the change.
        QCOMPARE(toolbarItems(window->mainToolbar()), QStringList{u"Search"_s});
        // An empty layout falls back to the shared default at once.
        QCOMPARE(window->toolbarLayout(u"Group"_s), u"VC D G Ug RrFf"_s);
        QVERIFY(toolbarItems(window->groupToolbar()).contains(u"Reply by Mail"_s));
    }

    // Ctrl+T (the threading action) and the button are one toggle.
    void threadingButtonAndItsKeyAreOneToggle()
    {
        // The layout puts the threading button on the bar and the keymap decides the key, so both
        // are set before the window is built.
        setConfigString(Cfg::ToolbarGroupViewMain, u"T"_s);
        setConfigString(Cfg::DefaultKeymap, u"classic"_s);
        std::unique_ptr<MainWindow> window(makeWindow(u"group"_s));
        QToolButton *button = window->threadingButton();
        QVERIFY(button);
        QAction *toggle = window->action(u"ToggleThreading"_s);
        // With the action as its default action, the button takes over the checked state and
        // triggers the same action. Neither side has to update the other.
        QCOMPARE(button->defaultAction(), toggle);
        QCOMPARE(toggle->shortcut(), QKeySequence(u"Ctrl+T"_s));
        const bool before = button->isChecked();
        toggle->trigger();
        QCOMPARE(button->isChecked(), !before);
        // Refilling builds the bar's items anew. If the key were a QShortcut added on each fill,
        // the copies would make Ctrl+T ambiguous and Qt would run none of them, so no such object
        // may exist after two fills.
        window->fillToolbars();
        window->fillToolbars();
        QCOMPARE(window->findChildren<QShortcut *>().size(), 0);
        QVERIFY(window->threadingButton());
    }

    // Status bar ---------------------------------------------------------------

    void passingTextsAndTheBaseText()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        QCOMPARE(window->statusText(), u"Ready"_s);
        window->setStatus(u"Stored 3:4"_s);
        // An empty passing text is ignored and the last one stays. With the third argument true
        // the text becomes the base text, and an empty one there brings back "Ready".
        window->setStatus(QString());
        QCOMPARE(window->statusText(), u"Stored 3:4"_s);
        window->setStatus(u"12 messages"_s, false, true);
        QCOMPARE(window->statusText(), u"12 messages"_s);
        window->setStatus(QString(), false, true);
        QCOMPARE(window->statusText(), u"Ready"_s);
    }

    void onlineIndicator()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        window->setTransferCount(0);
        const QString state = window->onlineIndicatorText();
        // The state depends on the machine that runs the test, so either word is accepted and then
        // reused. With no transfers the text is the bare word; with three it becomes, for example,
        // "Online (3)".
        QVERIFY(state == u"Online"_s || state == u"Offline"_s);
        window->setTransferCount(3);
        QCOMPARE(window->onlineIndicatorText(), state + u" (3)"_s);
        QVERIFY(window->onlineIndicatorIcon().startsWith(state.toLower()));
    }

    void progressMaximumIsAtLeastTwo()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        // A Qt progress bar whose minimum and maximum are both 0 turns into a busy indicator, so
        // small totals are raised: 0 and 1 both become 2.
        window->setProgressMaximum(0);
        QCOMPARE(window->progressMaximum(), 2);
        window->setProgressMaximum(1);
        QCOMPARE(window->progressMaximum(), 2);
        window->setProgressMaximum(500);
        window->setProgressValue(20);
        QCOMPARE(window->progressValue(), 20);
        window->resetProgress();
        // After a reset the value is -1, which keeps "nothing running" apart from a real progress
        // of 0.
        QCOMPARE(window->progressValue(), -1);
    }

    void indicatorsOnlyInThePrimaryWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("indicators");
        QTest::addColumn<bool>("progress");
        // The online and unread indicators belong to the main window, while the group window still
        // has a progress bar of its own.
        QTest::newRow("main window") << u"main"_s << true << true;
        QTest::newRow("group window") << u"group"_s << false << true;
        QTest::newRow("message window") << u"message"_s << false << false;
    }

    void indicatorsOnlyInThePrimaryWindow()
    {
        QFETCH(QString, kind);
        QFETCH(bool, indicators);
        QFETCH(bool, progress);
        std::unique_ptr<MainWindow> window(makeWindow(kind));
        QCOMPARE(window->onlineButton() != nullptr, indicators);
        QCOMPARE(window->unreadButton() != nullptr, indicators);
        QCOMPARE(window->progressBar() != nullptr, progress);
    }

    void inboxAndOutboxCounts()
    {
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        // The slot is called directly to bring the label up to date at once, without waiting for a
        // change in the store.
        window->slotGroupUpdated(Group::inbox(), 0);
        // The count is read from the store and not assumed, because messages stored by other tests
        // stay there. The inbox shows its unread messages, the outbox its total; at zero the
        // number and its brackets vanish, and the inbox icon is greyed.
        const int unread = Group::inbox()->unreadCount();
        QCOMPARE(window->unreadButton()->textLabel()->text(),
                 unread ? u"Inbox (%1)"_s.arg(unread) : u"Inbox"_s);
        QCOMPARE(window->unreadButton()->iconLabel()->isEnabled(), unread != 0);
        window->slotGroupUpdated(Group::outbox(), 0);
        const int queued = Group::outbox()->messageCount();
        QCOMPARE(window->outboxButton()->textLabel()->text(),
                 queued ? u"Outbox (%1)"_s.arg(queued) : u"Outbox"_s);

        // A fetch storing message after message: the indicator catches up
        // within a moment with the last count.
        for (int i = 0; i < 5; ++i)
            QVERIFY(Group::inbox()->storeMessage(
                            Message("From: a@example.org\nSubject: arrival\n\nbody\n"))
                    > 0);
        // The label is updated with a delay, so the check polls until the text fits or time runs
        // out. Starting from 2 unread messages, it waits for "Inbox (7)".
        QTRY_COMPARE(window->unreadButton()->textLabel()->text(), u"Inbox (%1)"_s.arg(unread + 5));
        QVERIFY(window->unreadButton()->iconLabel()->isEnabled());
    }

    void secretsNeverReachTheStatusBar_data()
    {
        // The part after the command is masked, but a user name in LOGIN or APOP stays readable,
        // and a quoted password with a blank in it becomes a single "***". The last two rows guard
        // against masking too much: a message that merely mentions login and AUTH must come
        // through unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("POP3 PASS") << u"> PASS hunter2"_s << u"> PASS ***"_s;
        QTest::newRow("NNTP AUTHINFO PASS") << u"AUTHINFO PASS s3cret"_s << u"AUTHINFO PASS ***"_s;
        QTest::newRow("IMAP LOGIN") << u"a1 LOGIN \"joe\" \"pa ss\""_s << u"a1 LOGIN \"joe\" ***"_s;
        QTest::newRow("SMTP AUTH PLAIN") << u"AUTH PLAIN AGpvZQBzZWNyZXQ="_s << u"AUTH PLAIN ***"_s;
        QTest::newRow("APOP") << u"APOP joe c4c9334bac560ecc979e58001b3e22fb"_s
                              << u"APOP joe ***"_s;
        QTest::newRow("an ordinary text") << u"Stored 3:4"_s << u"Stored 3:4"_s;
        QTest::newRow("a refused login named")
                << u"Unable to login to account 'Home': -ERR [AUTH] Authentication failed."_s
                << u"Unable to login to account 'Home': -ERR [AUTH] Authentication failed."_s;
    }

    void secretsNeverReachTheStatusBar()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The masking is checked first by itself and then through setStatus, which shows that the
        // window applies it without the caller's help.
        QCOMPARE(withoutSecrets(text), shown);
        std::unique_ptr<MainWindow> window(makeWindow(u"main"_s));
        window->setStatus(text);
        QCOMPARE(window->statusText(), shown);
    }

    // Frame commands -------------------------------------------------------------

    void messageFilesOpenWithLfLineEnds_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The three files hold the same message with different line ends and must give identical
        // raw bytes. In the first row a CR LF pair must become one LF, not two, or an extra empty
        // line would end the header early.
        QTest::newRow("CR LF") << QByteArray("Subject: a\r\n\r\nbody\r\n");
        QTest::newRow("bare CR") << QByteArray("Subject: a\r\rbody\r");
        QTest::newRow("LF") << QByteArray("Subject: a\n\nbody\n");
    }

    void messageFilesOpenWithLfLineEnds()
    {
        QFETCH(QByteArray, file);
        const QString path = TestEnvironment::base() + u"/message.eml"_s;
        // The rows share one path. Opening with WriteOnly empties the file, so nothing of a longer
        // earlier row is left at its end.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closing writes out the buffered bytes; before that, openMessageFile might read an
        // incomplete file.
        out.close();
        std::unique_ptr<MainWindow> window(MainWindow::openMessageFile(path));
        QVERIFY(window);
        QVERIFY(!window->hasFolderTree() && !window->hasTabs());
        QCOMPARE(window->messagePane()->raw(), QByteArray("Subject: a\n\nbody\n"));
    }

    // Closing the primary window during a transfer asks first; "&Don't
    // Exit" keeps it and lets transfers start again, "Abort Transfer and
    // &Exit" closes it. Last, since it ends with the program's quit.
    void zClosingDuringATransferAsksFirst()
    {
        // The account belongs to the test object and so outlives the fetcher on the stack, which
        // was built with a pointer to it.
        auto *account = new Account(9001, 2, this);
        ControlledFetcher fetcher(account, EngineUse::Transfer);
        // Makes sure that the fetcher counts as a running transfer. Without one, the close below
        // would have nothing to ask about.
        QCOMPARE(Fetcher::activeCount(), 1);
        QPointer<MainWindow> window(makeWindow(u"main"_s));
        window->show();
        QString asked;
        // Arms the answer to the next modal box. It must be called before close(), which does not
        // return while the box is open. The button text is captured by value because the inner
        // function runs after this one has returned, while the collected text is a local of the
        // test and lives long enough to be captured by reference.
        const auto answer = [&asked](const QString &button) {
            whenModal([&asked, button](QWidget *box) {
                // The labels are read before a button is pushed, since the click ends the box.
                // Button texts are compared whole, with the ampersand that marks the shortcut
                // letter.
                for (const QLabel *label : box->findChildren<QLabel *>())
                    asked += label->text();
                for (QPushButton *push : box->findChildren<QPushButton *>()) {
                    if (push->text() == button)
                        push->click();
                }
            });
        };
        answer(u"&Don't Exit"_s);
        window->close();
        // The window must survive this as well: a refused close may not leave a deletion waiting
        // in the event queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!exitPending);
        // Checked before the second answer is armed, so the text can only come from the first box.
        QVERIFY(asked.contains(u"There is a transfer currently in progress."_s));
        answer(u"Abort Transfer and &Exit"_s);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
        QVERIFY(exitPending);
        // The flag is global and init() does not reset it, while the next test expects it to be
        // false.
        exitPending = false;
        dropPendingModalActions();
    }

    // Other windows never ask, even with transfers running.
    void closingAGroupWindowNeverAsks()
    {
        auto *account = new Account(9002, 2, this);
        ControlledFetcher fetcher(account, EngineUse::Transfer);
        QPointer<MainWindow> window(makeWindow(u"group"_s));
        // No answer is armed here, so a box opened by close() would find nobody to push its
        // buttons.
        window->show();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
        QVERIFY(!exitPending);
    }

    void diagnosticReportPrintsToPdf()
    {
        const QString text = MainWindow::diagnosticReportText();
        QVERIFY(text.startsWith(u"-- PRINTERS ----------------------------\n"_s));
        QVERIFY(text.endsWith(u"\n----------------------------------------\n\n"_s));
        // The first line break at index 40 means that the heading line is exactly 40 characters
        // long, dashes included.
        QCOMPARE(text.indexOf(u'\n'), 40);
        const QString path = TestEnvironment::base() + u"/report.pdf"_s;
        // With the PDF format and a file name set, QPrinter writes to the file, so the test does
        // not need a real printer.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        QVERIFY(MainWindow::printDiagnosticReport(&printer));
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A PDF file starts with these five bytes, so this shows that a document was really
        // written and not just an empty file created.
        QVERIFY(pdf.read(5) == "%PDF-");
    }
};

// Stays below the class: the moc output included next needs the full class definition, which
// exists in this source file and in no header.
QUILLOMAR_TEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
