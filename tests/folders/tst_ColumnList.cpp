/*
 * Tests the column chooser, first on its own and then inside the group editor. A column string
 * such as "S250F150" gives each shown column a letter and an optional width, and a sort string
 * lists its keys with the first one in front, a lower case letter meaning descending. The tests
 * build a chooser from these strings, act on its rows through choose() and tick() or on its
 * buttons and slots, then compare the strings it gives back. The two editor tests start a fresh
 * store, press Apply through the slot and look at what the groups have stored.
 */
#include "folders/ColumnList.h"

#include "app/Config.h"
#include "folders/GroupEditor.h"
#include "folders/MessageColumns.h"
#include "store/Group.h"
#include "widgets/kQTreeWidget.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The names of the rows in list order, a tick in front of shown columns.
QStringList rowNames(const ColumnList &chooser, int count)
{
    QStringList names;
    // Also stops at the end of the list, so a count that is too large gives a shorter result
    // instead of reading a missing row.
    for (int i = 0; i < count && i < chooser.list()->topLevelItemCount(); ++i) {
        const auto *row = static_cast<const ColumnListItem *>(chooser.list()->topLevelItem(i));
        names.append((row->isChecked() ? u"+"_s : u""_s) + row->columnName());
    }
    return names;
}

// The state is set before slotClicked() is told of the row. A failed QVERIFY returns from this
// helper only, so the calling test carries on.
void tick(ColumnList &chooser, int column, bool on)
{
    ColumnListItem *row = chooser.rowFor(column);
    QVERIFY(row);
    row->setChecked(on);
    chooser.slotClicked(row);
}

// Clears the old selection first so that exactly one row is selected for the move and sort calls
// that follow. The column must have a row: rowFor() gives null for DeadlineColumn, and that is not
// checked here.
void choose(ColumnList &chooser, int column)
{
    chooser.list()->clearSelection();
    chooser.rowFor(column)->setSelected(true);
}

} // namespace

class TestColumnList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offersEveryColumnButDeadline();
    void columnStringRoundTrip_data();
    void columnStringRoundTrip();
    void shownColumnsStandFirstInOrder();
    void tickingAndUnticking();
    void movesStayAmongShownColumns();
    void buttonsFollowSelection();
    void sortButtons_data();
    void sortButtons();
    void sortColumnTexts();
    void editorAppliesColumns();
    void editorOfSeveralGroupsLeavesColumns();

private:
    MessageBoxRecorder m_boxes;
};

void TestColumnList::initTestCase()
{
    QVERIFY(loadConfig(false));
}

void TestColumnList::offersEveryColumnButDeadline()
{
    ColumnList chooser(QString(), QString(), nullptr);
    QCOMPARE(chooser.list()->topLevelItemCount(), 22);
    QVERIFY(!chooser.rowFor(DeadlineColumn));
    QVERIFY(!chooser.rowFor(9));
    QVERIFY(chooser.rowFor(IdentityColumn));
    // Nothing shown: every row in name order.
    QCOMPARE(rowNames(chooser, 3), QStringList({u"Account"_s, u"Attachments"_s, u"Downloaded"_s}));
    QCOMPARE(chooser.list()->headerItem()->text(0), u"Column"_s);
    QCOMPARE(chooser.list()->headerItem()->text(1), u"Sort"_s);
}

void TestColumnList::columnStringRoundTrip_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("expected");
    // A written width is kept, and a letter without one gets the width of its column: S250 and
    // F150 stay, R becomes R150.
    QTest::newRow("default width filled in") << u"S250F150R"_s << u"S250F150R150"_s;
    QTest::newRow("deadline is dropped") << u"SEF90"_s << u"S250F90"_s;
    QTest::newRow("icon columns") << u"QLCS"_s << u"Q28L28C28S250"_s;
    QTest::newRow("empty") << QString() << QString();
    // An unknown letter takes its number with it: s20 and B7 both vanish and S30 is left.
    QTest::newRow("lower case and unknown letters") << u"s20B7S30"_s << u"S30"_s;
    // Twenty nines do not fit in 64 bits, so the column falls back to its default of 75 rather
    // than to a wrapped number.
    QTest::newRow("width too long to read") << u"Z99999999999999999999"_s << u"Z75"_s;
    // The first S goes together with its width of 10, so F moves to the front and S follows with
    // 20.
    QTest::newRow("named twice: the later place") << u"S10FS20"_s << u"F150S20"_s;
    QTest::newRow("noise") << u"\u0001\u00ff;;R5,,"_s << u"R5"_s;
}

void TestColumnList::columnStringRoundTrip()
{
    QFETCH(QString, columns);
    QFETCH(QString, expected);
    ColumnList chooser(columns, u"R"_s, nullptr);
    QCOMPARE(chooser.columns(), expected);
    // Reading what it wrote gives the same string again.
    ColumnList again(chooser.columns(), u"R"_s, nullptr);
    QCOMPARE(again.columns(), expected);
}

void TestColumnList::shownColumnsStandFirstInOrder()
{
    ColumnList chooser(u"S250F150R"_s, QString(), nullptr);
    QCOMPARE(rowNames(chooser, 5),
             QStringList({u"+Subject"_s, u"+From"_s, u"+Received Date"_s, u"Account"_s,
                          u"Attachments"_s}));
    // A new string replaces the whole set. S, F and R return to the rows not shown, so the third
    // row is again the first of those by name.
    chooser.setColumns(u"ZA"_s);
    QCOMPARE(rowNames(chooser, 3), QStringList({u"+Size"_s, u"+Account"_s, u"Attachments"_s}));
    QCOMPARE(chooser.columns(), u"Z75A120"_s);
}

void TestColumnList::tickingAndUnticking()
{
    ColumnList chooser(u"S250F150"_s, u"sF"_s, nullptr);
    tick(chooser, SizeColumn, true);
    // Ticked since construction: no width, the list's default applies.
    QCOMPARE(chooser.columns(), u"S250F150Z"_s);
    // A sort key leaves with its column and does not come back with it.
    tick(chooser, SubjectColumn, false);
    // Z has no number here, unlike the letters read from a string at construction, which get
    // theirs filled in.
    QCOMPARE(chooser.columns(), u"F150Z"_s);
    QCOMPARE(chooser.sortOrder(), u"F"_s);
    tick(chooser, SubjectColumn, true);
    // A column ticked again joins at the end of the shown ones, not at its old place, and Subject
    // still has its width of 250.
    QCOMPARE(chooser.columns(), u"F150ZS250"_s);
    QCOMPARE(chooser.sortOrder(), u"F"_s);

    // Ticking from the keyboard joins the columns the same way.
    ColumnListItem *to = chooser.rowFor(ToColumn);
    // Neither slotClicked() nor a selection is involved, so the change of state alone has to add
    // the column.
    to->setCheckState(0, Qt::Checked);
    QCOMPARE(chooser.columns(), u"F150ZS250T"_s);
}

void TestColumnList::movesStayAmongShownColumns()
{
    ColumnList chooser(u"S250F150R"_s, QString(), nullptr);
    choose(chooser, FromColumn);
    chooser.slotMoveUp();
    QCOMPARE(chooser.columns(), u"F150S250R150"_s);
    // The first row: nothing happens.
    chooser.slotMoveUp();
    QCOMPARE(chooser.columns(), u"F150S250R150"_s);
    choose(chooser, SubjectColumn);
    chooser.slotMoveDown();
    QCOMPARE(chooser.columns(), u"F150R150S250"_s);
    // The last shown column cannot pass below the columns not shown.
    chooser.slotMoveDown();
    QCOMPARE(chooser.columns(), u"F150R150S250"_s);
    QCOMPARE(rowNames(chooser, 4).last(), u"Account"_s);
    // The first row not shown does not climb either.
    choose(chooser, AccountColumn);
    chooser.slotMoveUp();
    QCOMPARE(rowNames(chooser, 4).last(), u"Account"_s);
    // Nor does the last row of the list go anywhere.
    const int last = chooser.list()->topLevelItemCount() - 1;
    chooser.list()->clearSelection();
    chooser.list()->topLevelItem(last)->setSelected(true);
    const QString name = rowNames(chooser, last + 1).last();
    chooser.slotMoveDown();
    QCOMPARE(rowNames(chooser, last + 1).last(), name);
    QCOMPARE(chooser.columns(), u"F150R150S250"_s);
}

void TestColumnList::buttonsFollowSelection()
{
    ColumnList chooser(u"S250"_s, QString(), nullptr);
    const QList<QPushButton *> buttons
            = {chooser.moveUpButton(), chooser.moveDownButton(), chooser.ascendingButton(),
               chooser.descendingButton(), chooser.noSortButton()};
    // Counts the enabled buttons. The test expects 0 or 5, as the five are switched together.
    const auto enabled = [&buttons]() {
        int count = 0;
        for (const QPushButton *button : buttons)
            count += button->isEnabled() ? 1 : 0;
        return count;
    };
    QCOMPARE(enabled(), 0);
    choose(chooser, SubjectColumn);
    QCOMPARE(enabled(), 5);
    choose(chooser, SizeColumn);
    QCOMPARE(enabled(), 0);
    // Size is still the selected row, so the buttons have to follow a change of its tick as well
    // as a change of selection.
    tick(chooser, SizeColumn, true);
    QCOMPARE(enabled(), 5);
    tick(chooser, SizeColumn, false);
    QCOMPARE(enabled(), 0);
    chooser.list()->clearSelection();
    QCOMPARE(enabled(), 0);
}

void TestColumnList::sortButtons_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    QTest::newRow("descending") << u"S"_s << int(SubjectColumn) << u"down"_s << u"s"_s;
    QTest::newRow("omit") << u"s"_s << int(SubjectColumn) << u"omit"_s << QString();
    // The old key is removed whatever its case, then the new one goes in front: RSf loses f and
    // becomes FRS.
    QTest::newRow("third key to the front") << u"RSf"_s << int(FromColumn) << u"up"_s << u"FRS"_s;
    // Three keys at most are kept: Z in front of RSF would make four, so F is dropped.
    QTest::newRow("fourth key: the last falls off")
            << u"RSF"_s << int(SizeColumn) << u"up"_s << u"ZRS"_s;
    // Both s and S are taken out before the new s goes in front, which leaves sR.
    QTest::newRow("either case removed") << u"sRS"_s << int(SubjectColumn) << u"down"_s << u"sR"_s;
    QTest::newRow("omit a key not there") << u"RF"_s << int(SubjectColumn) << u"omit"_s << u"RF"_s;
}

void TestColumnList::sortButtons()
{
    QFETCH(QString, sort);
    QFETCH(int, column);
    QFETCH(QString, button);
    QFETCH(QString, expected);
    // Each column used in the data is shown here, because the buttons are disabled for a column
    // that is not, and click() does nothing on a disabled button.
    ColumnList chooser(u"SRFZ"_s, sort, nullptr);
    choose(chooser, column);
    if (button == u"up"_s)
        chooser.ascendingButton()->click();
    else if (button == u"down"_s)
        chooser.descendingButton()->click();
    else
        chooser.noSortButton()->click();
    QCOMPARE(chooser.sortOrder(), expected);
}

void TestColumnList::sortColumnTexts()
{
    ColumnList chooser(u"SRF"_s, u"rS"_s, nullptr);
    QCOMPARE(chooser.rowFor(ReceivedColumn)->text(1), u"1, descending"_s);
    QCOMPARE(chooser.rowFor(SubjectColumn)->text(1), u"2, ascending"_s);
    QCOMPARE(chooser.rowFor(FromColumn)->text(1), QString());
    choose(chooser, FromColumn);
    // The sort order goes from rS to FrS, so the number of Subject moves from 2 to 3 although its
    // own key did not change.
    chooser.slotAscending();
    QCOMPARE(chooser.rowFor(FromColumn)->text(1), u"1, ascending"_s);
    QCOMPARE(chooser.rowFor(SubjectColumn)->text(1), u"3, ascending"_s);
    QCOMPARE(chooser.list()->topLevelItem(0)->data(1, Qt::DisplayRole).toString(),
             u"3, ascending"_s);
}

void TestColumnList::editorAppliesColumns()
{
    QVERIFY(startFreshStore());
    auto *group = new Group(u"Shown"_s, Group::FolderType, nullptr);
    group->setColumns(u"S300F"_s);
    group->setSortOrder(u"f"_s);
    auto *editor = new GroupEditor({group}, nullptr);
    ColumnList *chooser = editor->columnList();
    QVERIFY(chooser);
    QVERIFY(chooser->isEnabled());
    QCOMPARE(chooser->columns(), u"S300F150"_s);
    QCOMPARE(chooser->sortOrder(), u"f"_s);

    choose(*chooser, SubjectColumn);
    chooser->slotMoveDown();
    chooser->slotAscending();
    // Created after the group's columns and sort order were set up, so it counts only what Apply
    // causes.
    QSignalSpy changed(group, &Group::groupColumnsChanged);
    // The slot is found by its name at run time, so renaming it breaks this call without a compile
    // error.
    QMetaObject::invokeMethod(editor, "slotApplyButtonPressed");
    QCOMPARE(group->storedColumns(), u"F150S300"_s);
    QCOMPARE(group->storedSortOrder(), u"Sf"_s);
    // Columns and sort order have both changed, yet the group must announce it once.
    QCOMPARE(changed.size(), 1);
    delete editor;
}

void TestColumnList::editorOfSeveralGroupsLeavesColumns()
{
    QVERIFY(startFreshStore());
    auto *first = new Group(u"First"_s, Group::FolderType, nullptr);
    auto *second = new Group(u"Second"_s, Group::FolderType, nullptr);
    first->setColumns(u"SF"_s);
    second->setColumns(u"RZ"_s);
    auto *editor = new GroupEditor({first, second}, nullptr);
    QVERIFY(editor->columnList());
    QVERIFY(!editor->columnList()->isEnabled());
    QSignalSpy changed(second, &Group::groupColumnsChanged);
    QMetaObject::invokeMethod(editor, "slotApplyButtonPressed");
    // The strings come back without widths, just as they were set. Had the chooser written them,
    // SF would have become S250F150.
    QCOMPARE(first->storedColumns(), u"SF"_s);
    QCOMPARE(second->storedColumns(), u"RZ"_s);
    QCOMPARE(changed.size(), 0);
    delete editor;
}

QUILLOMAR_TEST_MAIN(TestColumnList)
#include "tst_ColumnList.moc"
