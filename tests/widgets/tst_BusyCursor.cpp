/*
 * Checks that a BusyCursor guard pushes a wait cursor onto Qt's override-cursor stack and later
 * pops only what it pushed. The tests read the top of the stack before, inside and after a guard's
 * scope, for nested, idle and early-restored guards. That stack belongs to the whole application,
 * so cleanup empties it after each test.
 */
#include "app/BusyCursor.h"
#include "widgets/Desktop.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QCursor>
#include <QTest>

namespace {
// The shape on top of the override-cursor stack, or -1 when it is empty.
int topShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}
} // namespace

class TestBusyCursor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void nestedGuards();
    void notBusyChangesNothing();
    void restoreThenDestroyPopsOnce();
};

void TestBusyCursor::initTestCase()
{
    // The windows give the guard its cursor, as at start-up.
    installDesktopServices();
}

void TestBusyCursor::cleanup()
{
    // A failed check leaves a test early, with cursors possibly still pushed. Each call pops one
    // entry, hence the loop.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TestBusyCursor::nestedGuards()
{
    {
        BusyCursor outer(true);
        QCOMPARE(topShape(), int(Qt::WaitCursor));
        {
            BusyCursor inner(true);
            QCOMPARE(topShape(), int(Qt::WaitCursor));
        }
        // The inner guard may remove only its own entry. Clearing the whole stack would give -1
        // here.
        QCOMPARE(topShape(), int(Qt::WaitCursor));
    }
    QCOMPARE(topShape(), -1);
}

void TestBusyCursor::notBusyChangesNothing()
{
    // A cursor below the guard makes a stray pop visible; on an empty stack it would go unnoticed.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        BusyCursor idle(false);
        QVERIFY(!idle.isArmed());
        QCOMPARE(topShape(), int(Qt::CrossCursor));
    }
    QCOMPARE(topShape(), int(Qt::CrossCursor));
}

void TestBusyCursor::restoreThenDestroyPopsOnce()
{
    // Someone else's cursor below the guard must survive it.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        BusyCursor busy(true);
        QVERIFY(busy.isArmed());
        QCOMPARE(topShape(), int(Qt::WaitCursor));
        busy.restore();
        QVERIFY(!busy.isArmed());
        QCOMPARE(topShape(), int(Qt::CrossCursor));
        // A second restore must do nothing: another pop would remove the cross cursor and leave
        // -1. The destructor is held to the same rule when the scope ends.
        busy.restore();
        QCOMPARE(topShape(), int(Qt::CrossCursor));
    }
    QCOMPARE(topShape(), int(Qt::CrossCursor));
}

QUILLOMAR_TEST_MAIN(TestBusyCursor)
#include "tst_BusyCursor.moc"
