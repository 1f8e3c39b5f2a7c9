#include "app/Config.h"
#include "program/WindowStoreObserver.h"
#include "folders/FolderTreeHost.h"
#include "folders/GroupList.h"
#include "folders/GroupListItem.h"
#include "store/Group.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

Group *makeGroup(const QString &name, int type, Group *parent = nullptr, int unread = 0)
{
    auto *group = new Group(name, type, parent);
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
    QWidget *findGroupViewer(Group *group) override
    {
        found.append(group);
        return tabs.contains(group) ? &viewer : nullptr;
    }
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
        QString outcome = u"nothing"_s;
        if (!host.shownInPane.isEmpty())
            outcome = u"pane"_s;
        else if (!host.openedInTab.isEmpty())
            outcome = u"new tab"_s;
        else if (host.found.contains(group))
            outcome = u"tab current"_s;
        QCOMPARE(outcome, expected);
    }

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

    void spaceWalksUnreadFolders()
    {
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

        news->setCounts(-1, 0, -1);
        inbox->setCounts(-1, 1, -1);
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(tree.selectedGroup(), inbox); // wrapped round
        Q_UNUSED(outbox);

        inbox->setCounts(-1, 0, -1);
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
        QCOMPARE(tree.selectNextGroup(first, false, false), second);
        QCOMPARE(tree.selectNextGroup(first, true, false), first);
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
        QCOMPARE(tree.selectedCount(false, false, false), 4);
        QCOMPARE(tree.selectedCount(false, false, true), 1);
        QCOMPARE(tree.selectedCount(true, false, false), 2);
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
        menuBar->setFocus();
        QTRY_VERIFY(menuBar->hasFocus());
        QCOMPARE(host.actionUpdates, afterIn);
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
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
