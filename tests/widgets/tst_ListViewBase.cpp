/*
 * Sends hand-made drag, drop and mouse events to a small list view and checks what the view asks,
 * accepts and reports, then calls the helpers for opening and selecting rows directly. DropView
 * overrides the two drop hooks: canDrop gives preset answers and logs each question, dropped logs
 * each delivery. Fixture builds the same four-row tree for each test, and the drag tests aim at
 * its row b. Events go to the viewport, and the tests that send them first wait until the window
 * is exposed, so that the rows have their positions.
 */
#include "app/OwnMimeData.h"
#include "support/TestEnvironment.h"
#include "widgets/TovrelListView.h"
#include "widgets/TovrelListViewItem.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Records the drop protocol's questions and answers them from a table.
class DropView : public TovrelListView
{
public:
    bool rowAnswer = false;
    bool viewAnswer = false;
    QList<QTreeWidgetItem *> asked; // in order; null for the view question
    QList<QTreeWidgetItem *> droppedOn;
    int droppedCount = 0;

protected:
    bool canDrop(QDropEvent *event, QTreeWidgetItem *item) override
    {
        Q_UNUSED(event);
        asked.append(item);
        return item ? rowAnswer : viewAnswer;
    }
    void dropped(QDropEvent *event, QTreeWidgetItem *item) override
    {
        Q_UNUSED(event);
        droppedOn.append(item);
        ++droppedCount;
    }
};

// The tree: a holds a1, which holds a1x; b stands beside a. The rows belong to the view and are
// deleted with it. Nothing is expanded at the start.
struct Fixture
{
    DropView view;
    TovrelListViewItem *a, *a1, *a1x, *b;
    Fixture()
    {
        view.addColumn(QStringLiteral("Name"), 150);
        a = new TovrelListViewItem(&view, QStringLiteral("a"));
        a1 = new TovrelListViewItem(a, QStringLiteral("a1"));
        a1x = new TovrelListViewItem(a1, QStringLiteral("a1x"));
        b = new TovrelListViewItem(&view, QStringLiteral("b"));
        // Two visible rows leave free space at the bottom of a 300-pixel view, where middleClick
        // hits no row.
        view.resize(300, 300);
        view.show();
    }
};

QMimeData *makeData(bool ours, const QString &format)
{
    auto *data = new QMimeData;
    // The length is given because the bytes are zeros: read as a C string, the payload would be
    // empty. The caller owns the returned object.
    data->setData(format, QByteArray("\0\0\0\0", 4));
    if (ours)
        markOwnMimeData(data);
    return data;
}

} // namespace

class TestListViewBase : public QObject
{
    Q_OBJECT
private slots:
    void syntheticDrags_data();
    void syntheticDrags();
    void dragDropOffFallsThrough();
    void openRuleNeverClosesUserRows();
    void temporaryExpansion();
    void topLevelOf();
    void selectionHelpers();
    void middleClick();
};

void TestListViewBase::syntheticDrags_data()
{
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("rowAnswer");
    QTest::addColumn<bool>("viewAnswer");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("row says yes") << true << u"x-tovrel/message-list"_s << int(Qt::MoveAction) << true << false << true;
    // A yes from the view is enough even when the row refuses, yet dropped still receives row b as
    // its target.
    QTest::newRow("only the view says yes, still dropped on the row") << true << u"x-tovrel/grouplist"_s << int(Qt::CopyAction) << false << true << true;
    QTest::newRow("both say no") << true << u"text/uri-list"_s << int(Qt::CopyAction) << false << false << false;
    QTest::newRow("link is a drop action too") << false << u"text/uri-list"_s << int(Qt::LinkAction) << true << false << true;
    QTest::newRow("other action ignored") << true << u"text/uri-list"_s << int(Qt::IgnoreAction) << true << true << false;
    // An x-tovrel format counts only when the data carries the own-program mark. Without it the
    // drag is refused, although both answers here are yes.
    QTest::newRow("private format from another program refused") << false << u"x-tovrel/message-list"_s << int(Qt::CopyAction) << true << true << false;
    QTest::newRow("public format from another program asked") << false << u"text/uri-list"_s << int(Qt::CopyAction) << true << true << true;
}

void TestListViewBase::syntheticDrags()
{
    QFETCH(bool, ours);
    QFETCH(QString, format);
    QFETCH(int, action);
    QFETCH(bool, rowAnswer);
    QFETCH(bool, viewAnswer);
    QFETCH(bool, accepted);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setDragDropEnabled(true);
    f.view.rowAnswer = rowAnswer;
    f.view.viewAnswer = viewAnswer;
    // The events keep only the raw pointer, so the data is declared before them and outlives them.
    std::unique_ptr<QMimeData> data(makeData(ours, format));
    const QPoint onB = f.view.visualItemRect(f.b).center();
    // A drag offering one action proposes that action.
    QDragEnterEvent enter(onB, Qt::DropActions(action), data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);

    if (!accepted) {
        // A real drag sends no move to a widget that refused the enter.
        QDropEvent drop(QPointF(onB), Qt::DropActions(action), data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.viewport(), &drop);
        QCOMPARE(f.view.droppedCount, 0);
        return;
    }
    // The enter event has already logged questions; they are removed so that the list below shows
    // those of the move alone.
    f.view.asked.clear();
    QDragMoveEvent move(onB, Qt::DropActions(action), data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &move);
    QCOMPARE(move.isAccepted(), accepted);
    // Moving asks the view first, then the row, always both.
    QCOMPARE(f.view.asked, QList<QTreeWidgetItem *>({nullptr, f.b}));

    QDropEvent drop(QPointF(onB), Qt::DropActions(action), data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &drop);
    QCOMPARE(f.view.droppedCount, 1);
    QCOMPARE(f.view.droppedOn.first(), f.b);
    // The view never moves rows by itself.
    QCOMPARE(f.view.topLevelItemCount(), 2);
}

void TestListViewBase::dragDropOffFallsThrough()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setDragDropEnabled(false);
    QVERIFY(!f.view.acceptDrops());
    QCOMPARE(f.view.autoExpandDelay(), -1);
    // Both answers are yes, so only the switch can keep the drop away. The list of questions stays
    // empty, which shows that canDrop isn't even called.
    f.view.rowAnswer = f.view.viewAnswer = true;
    std::unique_ptr<QMimeData> data(makeData(true, QStringLiteral("x-tovrel/grouplist")));
    const QPoint onB = f.view.visualItemRect(f.b).center();
    QDragEnterEvent enter(onB, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &enter);
    QDropEvent drop(QPointF(onB), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &drop);
    QVERIFY(f.view.asked.isEmpty());
    QCOMPARE(f.view.droppedCount, 0);

    f.view.setDragDropEnabled(true);
    QVERIFY(f.view.acceptDrops());
    QCOMPARE(f.view.autoExpandDelay(), 1000);
    QCOMPARE(f.view.dragDropMode(), QAbstractItemView::DragDrop);
}

void TestListViewBase::openRuleNeverClosesUserRows()
{
    Fixture f;
    f.a->setExpanded(true); // the user opened a
    f.a1x->setOpen(true, true); // navigation shows a1x: opens a1 (a stays as it was)
    QVERIFY(f.a1->isExpanded());
    QVERIFY(f.a1->isAutoOpened());
    QVERIFY(!f.a->isAutoOpened());
    // a1 was closed before navigation needed it and so carries the auto-opened mark; a was already
    // open and has none. Only the marked row gets closed here.
    f.a1->setOpen(false, false); // closes what navigation opened
    QVERIFY(!f.a1->isExpanded());
    QVERIFY(f.a->isExpanded()); // never the row the user opened
}

void TestListViewBase::temporaryExpansion()
{
    Fixture f;
    f.a1->setExpanded(true); // the user opened a1 inside a collapsed a
    TovrelListViewItem::setExpandedTemporarily(f.a, true, true);
    QVERIFY(f.a->isExpanded());
    QVERIFY(f.a->isAutoOpened());
    QVERIFY(!f.a1->isAutoOpened());
    // Undoes the temporary opening of a alone. a1 was open already and got no mark, so it keeps
    // the state the user gave it, although a is collapsed around it.
    TovrelListViewItem::setExpandedTemporarily(f.a, false, true);
    QVERIFY(!f.a->isExpanded());
    QVERIFY(f.a1->isExpanded());
}

void TestListViewBase::topLevelOf()
{
    Fixture f;
    QCOMPARE(topLevelItemOf(f.a1x), f.a);
    QCOMPARE(topLevelItemOf(f.b), f.b);
    QCOMPARE(topLevelItemOf(nullptr), nullptr);
}

void TestListViewBase::selectionHelpers()
{
    Fixture f;
    f.view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    f.b->setSelected(true);
    f.a1->setSelected(true);
    // With true, two selected rows give null; with false, the first one in tree order is returned.
    // b was selected before a1, yet a1 comes first.
    QCOMPARE(f.view.selectedItem(true), nullptr);
    QCOMPARE(f.view.selectedItem(false), f.a1); // tree order, not selection order
    QCOMPARE(f.view.selectedItemsInOrder(), QList<QTreeWidgetItem *>({f.a1, f.b}));
    QCOMPARE(f.view.selectedCount(), 2);

    f.view.clearSelection();
    f.a->setSelected(true);
    f.a1->setSelected(true);
    f.a1x->setSelected(true);
    // a and a1 each have a selected row below them and are taken out of the selection, which
    // leaves a1x.
    f.view.deselectAncestors();
    QCOMPARE(f.view.selectedItemsInOrder(), QList<QTreeWidgetItem *>({f.a1x}));
}

void TestListViewBase::middleClick()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    f.view.setMiddleClickEnabled(true);
    QSignalSpy clicked(&f.view, &TovrelListView::middleClicked);
    f.a->setSelected(true);
    f.b->setSelected(true);
    QTest::mouseClick(f.view.viewport(), Qt::MiddleButton, {}, f.view.visualItemRect(f.b).center());
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.last().at(0).value<QTreeWidgetItem *>(), f.b);
    QCOMPARE(f.view.selectedCount(), 2); // a selected row keeps the selection

    // Three pixels above the bottom edge there is no row: the signal still comes, with a null
    // item, and the selection is cleared.
    QTest::mouseClick(f.view.viewport(), Qt::MiddleButton, {},
                      QPoint(5, f.view.viewport()->height() - 3));
    QCOMPARE(clicked.last().at(0).value<QTreeWidgetItem *>(), nullptr);
    QCOMPARE(f.view.selectedCount(), 0);
}

QUILLOMAR_TEST_MAIN(TestListViewBase)
#include "tst_ListViewBase.moc"
