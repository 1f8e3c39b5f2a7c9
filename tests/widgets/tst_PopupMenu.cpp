#include "support/TestEnvironment.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs step on menu as soon as it is shown; a menu still open five seconds
// later is closed with a warning, so a broken step fails instead of hanging.
void whenShown(QMenu *menu, std::function<void()> step)
{
    QPointer<QMenu> guard(menu);
    auto *poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, started, guard, step] {
        if (guard && guard->isVisible()) {
            poll->stop();
            poll->deleteLater();
            step();
        } else if (started->elapsed() > 5000) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(5);
    QTimer::singleShot(5000, [guard] {
        if (guard && guard->isVisible()) {
            qWarning("menu left open; closing it");
            guard->close();
        }
    });
}

// Chooses action in menu with the keyboard, as a user would.
void choose(QMenu *menu, QAction *action)
{
    whenShown(menu, [menu, action] {
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

// A menu with ids 1 and 2 at the top, -1 for a plain action, and a submenu
// "Sub" holding 10 and a second level "Deeper" holding 20.
struct Fixture
{
    kQPopupMenu menu;
    kQPopupMenu *sub = new kQPopupMenu(&menu);
    kQPopupMenu *deeper = new kQPopupMenu(sub);
    QAction *plain = new QAction(QStringLiteral("Plain"), &menu);

    Fixture()
    {
        menu.insertItem(QStringLiteral("One"), 1);
        menu.insertItem(QStringLiteral("Two"), 2);
        menu.addAction(plain, -1);
        deeper->insertItem(QStringLiteral("Twenty"), 20);
        sub->insertItem(QStringLiteral("Ten"), 10);
        sub->addMenu(QStringLiteral("Deeper"), deeper, -1);
        menu.addMenu(QStringLiteral("Sub"), sub, -1);
    }
    QAction *item(int id) const { return menu.actionForId(id); }
};

} // namespace

class TestPopupMenu : public QObject
{
    Q_OBJECT

private slots:
    void itemsAreFoundByIdAlsoInSubmenus_data();
    void itemsAreFoundByIdAlsoInSubmenus();
    void unknownIdsChangeNothing();
    void checkMarkFollowsSetItemChecked();
    void laterActionWinsForADuplicateId();
    void triggeredItemsAreReportedByEveryMenuThatKnowsThem();
    void execReturnsTheChosenId_data();
    void execReturnsTheChosenId();
    void execReturnsMinusOneWhenClosed();
    void itemsThatLeaveTheMenuAreForgotten();
};

void TestPopupMenu::itemsAreFoundByIdAlsoInSubmenus_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("top level") << 2 << QStringLiteral("Two");
    QTest::newRow("submenu") << 10 << QStringLiteral("Ten");
    QTest::newRow("two levels deep") << 20 << QStringLiteral("Twenty");
}

void TestPopupMenu::itemsAreFoundByIdAlsoInSubmenus()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    Fixture f;
    QAction *action = f.item(id);
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    QCOMPARE(f.menu.idForAction(action), id);

    f.menu.setItemEnabled(id, false);
    QVERIFY(!action->isEnabled());
    f.menu.setItemEnabled(id, true);
    QVERIFY(action->isEnabled());
    f.menu.setItemChecked(id, true);
    QVERIFY(action->isChecked());
}

void TestPopupMenu::unknownIdsChangeNothing()
{
    Fixture f;
    QCOMPARE(f.menu.actionForId(99), nullptr);
    QCOMPARE(f.menu.actionForId(-1), nullptr);
    QCOMPARE(f.menu.idForAction(nullptr), -1);
    QCOMPARE(f.menu.idForAction(f.plain), -1);
    QCOMPARE(f.menu.idForAction(f.sub->menuAction()), -1);
    f.menu.setItemEnabled(99, false);
    f.menu.setItemChecked(99, true);
    f.menu.setItemEnabled(-1, false);
    for (QAction *action : f.menu.actions()) {
        QVERIFY(action->isEnabled());
        QVERIFY(!action->isChecked());
    }
}

void TestPopupMenu::checkMarkFollowsSetItemChecked()
{
    Fixture f;
    QAction *one = f.item(1);
    QVERIFY(!one->isCheckable());
    f.menu.setItemChecked(1, true);
    QVERIFY(one->isCheckable());
    QVERIFY(one->isChecked());
    f.menu.setItemChecked(1, false);
    QVERIFY(one->isCheckable());
    QVERIFY(!one->isChecked());
    QVERIFY(!f.item(2)->isCheckable());
}

void TestPopupMenu::laterActionWinsForADuplicateId()
{
    kQPopupMenu menu;
    menu.insertItem(QStringLiteral("First"), 7);
    menu.insertItem(QStringLiteral("Second"), 7);
    QAction *first = menu.actions().at(0);
    QAction *second = menu.actions().at(1);
    QCOMPARE(menu.actionForId(7), second);
    menu.setItemEnabled(7, false);
    QVERIFY(first->isEnabled());
    QVERIFY(!second->isEnabled());
    QCOMPARE(menu.idForAction(first), 7);
    QCOMPARE(menu.idForAction(second), 7);

    QSignalSpy activated(&menu, &kQPopupMenu::activated);
    first->trigger();
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 7);
}

void TestPopupMenu::triggeredItemsAreReportedByEveryMenuThatKnowsThem()
{
    Fixture f;
    QSignalSpy top(&f.menu, &kQPopupMenu::activated);
    QSignalSpy sub(f.sub, &kQPopupMenu::activated);
    QSignalSpy deeper(f.deeper, &kQPopupMenu::activated);

    f.item(1)->trigger();
    QCOMPARE(top.size(), 1);
    QCOMPARE(top.takeFirst().at(0).toInt(), 1);
    QCOMPARE(sub.size(), 0);

    // Each menu above the item hears of it once, and finds the id itself.
    f.item(20)->trigger();
    QCOMPARE(deeper.size(), 1);
    QCOMPARE(sub.size(), 1);
    QCOMPARE(top.size(), 1);
    QCOMPARE(top.takeFirst().at(0).toInt(), 20);
    deeper.clear();
    sub.clear();

    // An item without id works through its own connection only.
    QSignalSpy plainTriggered(f.plain, &QAction::triggered);
    f.plain->trigger();
    QCOMPARE(plainTriggered.size(), 1);
    QCOMPARE(top.size(), 0);
}

void TestPopupMenu::execReturnsTheChosenId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("expected");
    QTest::newRow("top-level item") << 2 << 2;
    QTest::newRow("item without id") << -1 << -1;
    QTest::newRow("submenu item") << 10 << 10;
    QTest::newRow("item two levels deep") << 20 << 20;
}

void TestPopupMenu::execReturnsTheChosenId()
{
    QFETCH(int, id);
    QFETCH(int, expected);
    Fixture f;
    QSignalSpy activated(&f.menu, &kQPopupMenu::activated);
    QSignalSpy plainTriggered(f.plain, &QAction::triggered);
    if (id == 2) {
        choose(&f.menu, f.item(2));
    } else if (id == -1) {
        choose(&f.menu, f.plain);
    } else {
        // Open the submenus with the keyboard, level by level.
        whenShown(&f.menu, [&f, id] {
            f.menu.setActiveAction(f.sub->menuAction());
            QTest::keyClick(&f.menu, Qt::Key_Right);
            if (id == 10) {
                choose(f.sub, f.item(10));
                return;
            }
            whenShown(f.sub, [&f] {
                f.sub->setActiveAction(f.deeper->menuAction());
                QTest::keyClick(f.sub, Qt::Key_Right);
                choose(f.deeper, f.item(20));
            });
        });
    }
    QCOMPARE(f.menu.exec(QPoint(20, 20)), expected);
    QVERIFY(!f.menu.isVisible());
    if (expected == -1) {
        QCOMPARE(plainTriggered.size(), 1);
        QCOMPARE(activated.size(), 0);
    } else {
        // The chosen item was triggered before exec returned.
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).toInt(), expected);
    }
}

void TestPopupMenu::execReturnsMinusOneWhenClosed()
{
    Fixture f;
    QSignalSpy activated(&f.menu, &kQPopupMenu::activated);
    whenShown(&f.menu, [&f] { QTest::keyClick(&f.menu, Qt::Key_Escape); });
    QCOMPARE(f.menu.exec(QPoint(20, 20)), -1);
    // Closed by something else than a choice (a click outside does this).
    whenShown(&f.menu, [&f] { f.menu.close(); });
    QCOMPARE(f.menu.exec(QPoint(20, 20)), -1);
    QCOMPARE(activated.size(), 0);
}

void TestPopupMenu::itemsThatLeaveTheMenuAreForgotten()
{
    // A menu refilled in place (cleared, then built again) must find the
    // new items, never those of its earlier filling, some of which are
    // deleted by the clearing.
    Fixture f;
    QPointer<QAction> one = f.item(1);
    QAction *ten = f.item(10);
    f.menu.clear();
    QVERIFY(one.isNull()); // owned by the menu: deleted
    QCOMPARE(f.menu.actionForId(1), nullptr);
    QCOMPARE(f.menu.actionForId(10), nullptr); // the submenu left with its entry
    QCOMPARE(f.menu.idForAction(ten), -1);

    f.menu.insertItem(QStringLiteral("New one"), 1);
    QCOMPARE(f.menu.actionForId(1)->text(), QStringLiteral("New one"));

    // A removed action that lives on is forgotten too.
    auto *kept = new QAction(QStringLiteral("Kept"), &f.menu);
    f.menu.addAction(kept, 5);
    f.menu.removeAction(kept);
    QCOMPARE(f.menu.actionForId(5), nullptr);
    QCOMPARE(f.menu.idForAction(kept), -1);

    // Adding an action again keeps its id.
    f.menu.addAction(kept, 5);
    f.menu.addAction(kept, 5);
    QCOMPARE(f.menu.actionForId(5), kept);

    // A submenu deleted by its owner is no longer searched.
    auto *owned = new kQPopupMenu;
    owned->insertItem(QStringLiteral("Owned"), 30);
    f.menu.addMenu(QStringLiteral("Owned"), owned, -1);
    QVERIFY(f.menu.actionForId(30));
    delete owned;
    QCOMPARE(f.menu.actionForId(30), nullptr);
    QCOMPARE(f.menu.idForAction(nullptr), -1);
}

QUILLOMAR_TEST_MAIN_WITH_APP(QApplication, TestPopupMenu)
#include "tst_PopupMenu.moc"
