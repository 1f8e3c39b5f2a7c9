/*
 * Checks the shared base classes for tree lists: walking, selection, columns, cells computed by
 * virtual methods, sorting through compare() and the context menu signal. The small row classes
 * below override one virtual method each, and the tests look at the tree's model, order or signals
 * to see whether the base really calls it. Rows are constructed with a tree or a parent row, which
 * takes ownership of them, so a test needs no cleanup for them. The walking tests rely on
 * nextItem() and previousItem() covering the rows in pre-order, a parent before its children.
 */
#include "support/TestEnvironment.h"
#include "widgets/kQTreeWidget.h"
#include "widgets/kQTreeWidgetItem.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// A row that overrides only its text, as most row classes do.
class TextRow : public kQTreeWidgetItem
{
public:
    // The first constructor makes a top-level row, the second a child of another row.
    TextRow(QTreeWidget *tree, const QString &text) : kQTreeWidgetItem(tree), m_text(text) { }
    TextRow(QTreeWidgetItem *parent, const QString &text) : kQTreeWidgetItem(parent), m_text(text) { }
    // Computed on each call and never stored, so the item itself holds no column data. Columns
    // other than 0 are empty.
    QString text(int column) const override { return column == 0 ? m_text : QString(); }
    QString m_text;
};

// A row that sorts by a number of its own, not by its text.
class NumberRow : public kQTreeWidgetItem
{
public:
    NumberRow(QTreeWidget *tree, int number) : kQTreeWidgetItem(tree), m_number(number)
    {
        // Stored so that the tests can read the order as texts, and so that sorting by text would
        // be possible and give a visibly different result.
        setText(0, QString::number(number));
    }
    // Negative when this row comes first, by the numbers from small to large. The direction is
    // ignored, and the descending tests still expect the reverse order, so turning it round is not
    // left to this method. The cast requires that the tree holds NumberRow items only.
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override
    {
        Q_UNUSED(column);
        Q_UNUSED(ascending);
        return m_number - static_cast<const NumberRow &>(other).m_number;
    }
    int m_number;
};

// a (a1 (a1x), a2), b, c (c1)
struct Fixture
{
    kQTreeWidget tree;
    QTreeWidgetItem *a, *a1, *a1x, *a2, *b, *c, *c1;
    // The rows in pre-order are a, a1, a1x, a2, b, c, c1. That is seven in all, on three levels.
    Fixture()
    {
        tree.addColumn(QStringLiteral("Name"), 100);
        a = new TextRow(&tree, QStringLiteral("a"));
        a1 = new TextRow(a, QStringLiteral("a1"));
        a1x = new TextRow(a1, QStringLiteral("a1x"));
        a2 = new TextRow(a, QStringLiteral("a2"));
        b = new TextRow(&tree, QStringLiteral("b"));
        c = new TextRow(&tree, QStringLiteral("c"));
        c1 = new TextRow(c, QStringLiteral("c1"));
    }
    // An empty name gives null, which lets the navigation table write "no such row" as an empty
    // string. The search reads the texts through the model, so it finds rows that only compute
    // them.
    QTreeWidgetItem *byName(const QString &name)
    {
        if (name.isEmpty())
            return nullptr;
        const QList<QTreeWidgetItem *> found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
};

} // namespace

class TestTreeWidgetBase : public QObject
{
    Q_OBJECT
private slots:
    void navigation_data();
    void navigation();
    void emptyTree();
    void selection();
    void columns();
    void rowsAnswerThroughVirtuals();
    void repaintReachesTheView_data();
    void repaintReachesTheView();
    void toolTipsArePlainText_data();
    void toolTipsArePlainText();
    void compareDecidesSorting();
    void walksFollowEachNewOrder();
    void contextMenuOverEmptySpace();
    void checkableRows();
};

void TestTreeWidgetBase::navigation_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");
    QTest::newRow("top row with children goes to its first child") << u"a"_s << u"a1"_s << u""_s;
    // a1x has neither children nor a following sibling, so the walk goes up to a1 and takes its
    // sibling a2. Going back from a1x leads to the parent a1.
    QTest::newRow("deepest row climbs to the next sibling") << u"a1x"_s << u"a2"_s << u"a1"_s;
    QTest::newRow("last child climbs to the parent's sibling") << u"a2"_s << u"b"_s << u"a1x"_s;
    // Going back from b reaches its sibling a first and then descends to the last child, a2, which
    // has no children of its own.
    QTest::newRow("previous of a top row is the deepest last row before it") << u"b"_s << u"c"_s << u"a2"_s;
    QTest::newRow("last row in pre-order has no next") << u"c1"_s << u""_s << u"c"_s;
}

void TestTreeWidgetBase::navigation()
{
    QFETCH(QString, from);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    Fixture f;
    // Expansion must not matter: every branch stays collapsed.
    f.tree.collapseAll();
    QTreeWidgetItem *row = f.byName(from);
    QCOMPARE(f.tree.nextItem(row), f.byName(next));
    QCOMPARE(f.tree.previousItem(row), f.byName(previous));
    // The last top-level row is c, but the last row of the walk is its child c1, even while c is
    // collapsed.
    QCOMPARE(f.tree.lastItem(), f.c1);
    QCOMPARE(f.tree.nextItem(nullptr), nullptr);
    QCOMPARE(f.tree.previousItem(nullptr), nullptr);
}

// Without rows both calls must answer null instead of reaching for a first or last row.
void TestTreeWidgetBase::emptyTree()
{
    kQTreeWidget tree;
    QCOMPARE(tree.lastItem(), nullptr);
    QCOMPARE(tree.selectedItem(), nullptr);
}

void TestTreeWidgetBase::selection()
{
    Fixture f;
    // Needed for the case of two selected rows further down, since single selection would drop the
    // first one.
    f.tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    QCOMPARE(f.tree.selectedItem(), nullptr);
    f.tree.setSelected(nullptr, true); // ignored
    f.tree.setSelected(f.b, true);
    QCOMPARE(f.tree.selectedItem(), f.b);
    f.tree.setSelected(f.c, true);
    // Null therefore means either no selected row or more than one. Callers cannot take it as
    // proof that nothing is selected.
    QCOMPARE(f.tree.selectedItem(), nullptr); // two selected

    f.tree.collapseAll();
    // A tree view's own select-all covers only the rows in open branches, so the collapsed
    // branches have to be expanded for all seven rows to be selected.
    f.tree.selectAll(true);
    QVERIFY(f.a->isExpanded());
    QVERIFY(f.a1->isExpanded());
    QVERIFY(f.a1x->isSelected());
    QCOMPARE(f.tree.selectedItems().size(), 7);
    f.tree.selectAll(false);
    QVERIFY(f.tree.selectedItems().isEmpty());
}

void TestTreeWidgetBase::columns()
{
    kQTreeWidget tree;
    tree.addColumn(QStringLiteral("X"), 50);
    tree.addColumn(QStringLiteral("Y"), 60);
    // The next column must start again at index 0 with its own title and width. A column left over
    // from before would show in the count or as the title X.
    tree.clearColumns();
    tree.addColumn(QStringLiteral("A"), 100);
    QCOMPARE(tree.columnCount(), 1);
    QCOMPARE(tree.headerItem()->text(0), QStringLiteral("A"));
    QCOMPARE(tree.columnWidth(0), 100);
}

void TestTreeWidgetBase::rowsAnswerThroughVirtuals()
{
    kQTreeWidget tree;
    tree.addColumn(QStringLiteral("Name"), 100);
    auto *row = new TextRow(&tree, QStringLiteral("computed"));
    // Asks the model, as a view does when painting, so the text can only come from the overridden
    // text().
    QCOMPARE(tree.model()->data(tree.model()->index(0, 0)).toString(), QStringLiteral("computed"));
    // Nothing is stored: a change of the model object shows at once.
    row->m_text = QStringLiteral("changed");
    QCOMPARE(tree.model()->data(tree.model()->index(0, 0)).toString(), QStringLiteral("changed"));
    // Roles the row does not compute come from what is stored.
    row->setData(0, Qt::StatusTipRole, QStringLiteral("stored"));
    QCOMPARE(row->data(0, Qt::StatusTipRole).toString(), QStringLiteral("stored"));
    // Created after setData(), whose own change signal would otherwise be counted together with
    // the one from repaint().
    QSignalSpy changed(tree.model(), &QAbstractItemModel::dataChanged);
    row->repaint();
    QCOMPARE(changed.size(), 1);
}

// A row that stores no value (every cell computed) is what the rows of the
// folder tree and the message list are: its repaint must reach the view for
// every column, or a changed count stays on screen as it was.
void TestTreeWidgetBase::repaintReachesTheView_data()
{
    QTest::addColumn<bool>("storesOneColumn");
    QTest::newRow("a row that stores nothing") << false;
    QTest::newRow("a row that stores its first column") << true;
}

void TestTreeWidgetBase::repaintReachesTheView()
{
    QFETCH(bool, storesOneColumn);
    kQTreeWidget tree;
    tree.addColumn(QStringLiteral("Name"), 100);
    tree.addColumn(QStringLiteral("Count"), 50);
    tree.addColumn(QStringLiteral("Size"), 50);
    // Puts the row under test at index 1, so a signal that named the first row by mistake would be
    // noticed.
    new TextRow(&tree, QStringLiteral("before"));
    auto *row = new TextRow(&tree, QStringLiteral("computed"));
    if (storesOneColumn)
        row->setData(0, Qt::StatusTipRole, QStringLiteral("stored"));
    // An item counts only the columns it has stored values for, here 0 or 1 while the tree has 3.
    // A range taken from this count would be empty or too short.
    QCOMPARE(row->columnCount(), storesOneColumn ? 1 : 0);
    QSignalSpy changed(tree.model(), &QAbstractItemModel::dataChanged);
    row->repaint();
    QCOMPARE(changed.size(), 1);
    const auto first = changed.at(0).at(0).value<QModelIndex>();
    const auto last = changed.at(0).at(1).value<QModelIndex>();
    QCOMPARE(tree.itemFromIndex(first), row);
    QCOMPARE(first.column(), 0);
    QCOMPARE(tree.itemFromIndex(last), row);
    // The signal must span columns 0 to 2 in both cases, whatever the row has stored.
    QCOMPARE(last.column(), 2);
}

void TestTreeWidgetBase::toolTipsArePlainText_data()
{
    QTest::addColumn<QString>("text");
    // Each text contains something a rich text viewer would interpret: tags, an address in angle
    // brackets, or an entity.
    QTest::newRow("subject with markup") << u"<b>Win</b> <img src=\"http://x/y.png\">"_s;
    QTest::newRow("sender with angle brackets") << u"Mallory <mallory@example.com>"_s;
    QTest::newRow("folder name with an entity") << u"News &amp; more"_s;
}

void TestTreeWidgetBase::toolTipsArePlainText()
{
    QFETCH(QString, text);
    kQTreeWidget tree;
    tree.addColumn(QStringLiteral("Subject"), 100);
    auto *row = new TextRow(&tree, text);
    const QString tip = row->data(0, Qt::ToolTipRole).toString();
    // Shown as rich text, the tip must display exactly the text.
    QTextDocument document;
    document.setHtml(tip);
    // For the entity case the tip must escape the ampersand as well, or "&amp;" would be displayed
    // as a bare "&". Trimming removes only space around the text, as none of the test texts begins
    // or ends with any.
    QCOMPARE(document.toPlainText().trimmed(), text);
}

// Walking remembers where each row was found; sorting and removing move
// the rows, and the walk must follow their new places, not the old.
void TestTreeWidgetBase::walksFollowEachNewOrder()
{
    kQTreeWidget tree;
    tree.addColumn(QStringLiteral("N"), 50);
    // Chosen so that insertion order, order by number and order by text all differ.
    for (int n : {10, 9, 100, 1, 50})
        new NumberRow(&tree, n);
    const auto forward = [&tree] {
        QList<int> numbers;
        for (QTreeWidgetItem *row = tree.topLevelItem(0); row; row = tree.nextItem(row))
            numbers.append(static_cast<NumberRow *>(row)->m_number);
        return numbers;
    };
    // Walks from the end but prepends each number, so the result reads from top to bottom and can
    // be compared with the same list as the forward walk.
    const auto backward = [&tree] {
        QList<int> numbers;
        for (QTreeWidgetItem *row = tree.lastItem(); row; row = tree.previousItem(row))
            numbers.prepend(static_cast<NumberRow *>(row)->m_number);
        return numbers;
    };
    // This first walk has to come before the sorting, because it is what gives the tree old places
    // to remember.
    QCOMPARE(forward(), QList<int>({10, 9, 100, 1, 50}));
    tree.sortItems(0, Qt::AscendingOrder);
    QCOMPARE(forward(), QList<int>({1, 9, 10, 50, 100}));
    QCOMPARE(backward(), QList<int>({1, 9, 10, 50, 100}));
    tree.sortItems(0, Qt::DescendingOrder);
    QCOMPARE(forward(), QList<int>({100, 50, 10, 9, 1}));
    // Row 1 is 50 at this point. Deleting an item takes it out of its tree, and the rows after it
    // move up by one.
    delete tree.topLevelItem(1);
    QCOMPARE(forward(), QList<int>({100, 10, 9, 1}));
    QCOMPARE(backward(), QList<int>({100, 10, 9, 1}));
}

void TestTreeWidgetBase::compareDecidesSorting()
{
    kQTreeWidget tree;
    tree.addColumn(QStringLiteral("N"), 50);
    for (int n : {10, 9, 100, 1})
        new NumberRow(&tree, n);
    tree.setSortingEnabled(true);
    tree.sortByColumn(0, Qt::AscendingOrder);
    QStringList order;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        order << tree.topLevelItem(i)->text(0);
    // By number, where text order would give 1, 10, 100, 9.
    QCOMPARE(order, QStringList({u"1"_s, u"9"_s, u"10"_s, u"100"_s}));
    // The same compare() serves both directions, so 100 must now be on top.
    tree.sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("100"));

    // The default compares the displayed texts, locale-aware; equal is 0.
    kQTreeWidget plain;
    auto *x = new TextRow(&plain, QStringLiteral("same"));
    auto *y = new TextRow(&plain, QStringLiteral("same"));
    // Two separate rows with the same text compare as 0, which keeps the result from depending on
    // which row is asked.
    QCOMPARE(x->compare(*y, 0, true), 0);
    auto *z = new TextRow(&plain, QStringLiteral("zebra"));
    QVERIFY(x->compare(*z, 0, true) < 0);
}

void TestTreeWidgetBase::contextMenuOverEmptySpace()
{
    Fixture f;
    f.tree.resize(300, 300);
    f.tree.show();
    // The positions used below come from the laid-out view, so the window has to be on screen
    // before they are read.
    QVERIFY(QTest::qWaitForWindowExposed(&f.tree));
    QSignalSpy requested(&f.tree, &kQTreeWidget::contextMenuRequested);
    // Five pixels above the lower edge of the viewport. With the branches collapsed there are only
    // three rows at the top, so nothing lies under this point.
    const QPoint empty(10, f.tree.viewport()->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, empty, f.tree.viewport()->mapToGlobal(empty));
    // Sent to the viewport, since that is the widget of an item view that receives mouse and menu
    // events, and its coordinates are the ones the position is given in.
    QApplication::sendEvent(f.tree.viewport(), &event);
    QCOMPARE(requested.size(), 1);
    // The signal is sent for empty space too, with a null item, so a receiver must check the
    // pointer before using it.
    QCOMPARE(requested.first().at(0).value<QTreeWidgetItem *>(), nullptr);

    const QPoint onRow = f.tree.visualItemRect(f.b).center();
    QContextMenuEvent rowEvent(QContextMenuEvent::Mouse, onRow, f.tree.viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(f.tree.viewport(), &rowEvent);
    // The spy has kept both requests, so the one for the row is the last.
    QCOMPARE(requested.last().at(0).value<QTreeWidgetItem *>(), f.b);
}

void TestTreeWidgetBase::checkableRows()
{
    kQTreeWidget tree;
    auto *row = new kQCheckableTreeWidgetItem(&tree);
    QVERIFY(row->flags() & Qt::ItemIsUserCheckable);
    row->setChecked(true);
    QVERIFY(row->isChecked());
    // A partial check counts as checked: isChecked() is false only for the unchecked state, which
    // setChecked(false) then restores.
    row->setCheckState(0, Qt::PartiallyChecked);
    QVERIFY(row->isChecked());
    row->setChecked(false);
    QVERIFY(!row->isChecked());
}

QUILLOMAR_TEST_MAIN(TestTreeWidgetBase)
#include "tst_TreeWidgetBase.moc"
