/*
 * Exercises the toolbar editor dialog and fillToolBar(), which both work on a toolbar written as a
 * string: one letter for an action, a blank for a separator. The tests hand the dialog named
 * toolbars with such strings, edit the selected list through its slots, and read the result from
 * codeString() or from the map sent with toolBarsChanged on accept(). The rows show each blank of
 * the given string, while codeString() tidies them, so the two are checked apart. The pairs point
 * into the Actions object, which is therefore declared before the dialog or bar that uses it.
 */
#include "support/TestEnvironment.h"
#include "widgets/kQMainWindow.h"
#include "widgets/kQToolBarDialog.h"
#include "widgets/kQTreeWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// Four actions with their code letters. The texts contain "&" and "..." so that the tests can see
// both removed from the lists.
struct Actions
{
    QAction mail{QStringLiteral("&Mail")};
    QAction news{QStringLiteral("&News...")};
    QAction list{QStringLiteral("&List")};
    QAction reply{QStringLiteral("&Reply")};
    // Holds the addresses of the members above, so the list is usable only while this object
    // exists.
    QList<ToolBarAction> pairs{{&mail, 'M'}, {&news, 'N'}, {&list, 'L'}, {&reply, 'R'}};
};

// Lists the rows of the current toolbar from top to bottom. A separator row has an empty text and
// is returned as "|", so "MN L" reads as Mail, News, |, List.
QStringList selectedTexts(kQToolBarDialog *dialog)
{
    QStringList texts;
    kQTreeWidget *list = dialog->selectedList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString text = list->topLevelItem(i)->text(0);
        texts << (text.isEmpty() ? QStringLiteral("|") : text);
    }
    return texts;
}

// Finds a button by its full label, mnemonic sign included, and gives null when there is none. The
// callers use the result directly, so the labels in the tests must match those in the dialog
// exactly.
QPushButton *button(QWidget *dialog, const QString &text)
{
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Clears first, so that exactly the given row is selected even if the list allows several. The row
// must exist, since topLevelItem() gives null outside the range.
void selectRow(kQTreeWidget *list, int row)
{
    list->clearSelection();
    list->topLevelItem(row)->setSelected(true);
}

} // namespace

class TestToolBarEditor : public QObject
{
    Q_OBJECT
private slots:
    void loadsCodeString_data();
    void loadsCodeString();
    void separatorsAreSimplified();
    void addingTwiceAndMoving();
    void switchingToolbarsKeepsEdits();
    void reselectingReloads();
    void okWithoutChanges();
    void buttonsFollowSelection();
    void fillToolBarFromCodes_data();
    void fillToolBarFromCodes();
};

void TestToolBarEditor::loadsCodeString_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("saved");
    QTest::newRow("codes, separator, code") << u"MN L"_s << QStringList({u"Mail"_s, u"News"_s, u"|"_s, u"List"_s}) << u"MN L"_s;
    // An unknown code leaves neither a row nor a separator in its place: M and N end up side by
    // side, and the letter is absent from the saved string too.
    QTest::newRow("unknown code dropped") << u"MXN"_s << QStringList({u"Mail"_s, u"News"_s}) << u"MN"_s;
    QTest::newRow("code outside Latin-1 dropped") << QString::fromUtf8("M\u20acN") << QStringList({u"Mail"_s, u"News"_s}) << u"MN"_s;
    QTest::newRow("repeated code shown twice") << u"MM"_s << QStringList({u"Mail"_s, u"Mail"_s}) << u"MM"_s;
    // The two blanks, Mail, three blanks, News and one blank make eight rows. Saving drops the
    // separators at both ends and writes the run of three as one.
    QTest::newRow("stray blanks tidied") << u"  M   N "_s << QStringList({u"|"_s, u"|"_s, u"Mail"_s, u"|"_s, u"|"_s, u"|"_s, u"News"_s, u"|"_s}) << u"M N"_s;
    QTest::newRow("empty toolbar") << u""_s << QStringList() << u""_s;
}

void TestToolBarEditor::loadsCodeString()
{
    QFETCH(QString, codes);
    QFETCH(QStringList, rows);
    QFETCH(QString, saved);
    Actions actions;
    auto *dialog = new kQToolBarDialog({{QStringLiteral("Main"), codes}}, QStringLiteral("Main"),
                                       actions.pairs, nullptr);
    QCOMPARE(selectedTexts(dialog), rows);
    // Read without any edit in between, so a difference from the given string comes from loading
    // and tidying alone.
    QCOMPARE(dialog->codeString(), saved);
    // The available list holds every action, sorted by text without "&" and "...".
    QCOMPARE(dialog->availableList()->topLevelItem(0)->text(0), QStringLiteral("List"));
    QCOMPARE(dialog->availableList()->topLevelItem(2)->text(0), QStringLiteral("News"));
    delete dialog;
}

void TestToolBarEditor::separatorsAreSimplified()
{
    Actions actions;
    auto *dialog = new kQToolBarDialog({{QStringLiteral("Main"), QStringLiteral("MN")}},
                                       QStringLiteral("Main"), actions.pairs, nullptr);
    // Three separators are added in this test but the result has one blank: a run is written once,
    // and separators at the end are left out.
    dialog->slotAddSeparator();
    dialog->slotAddSeparator();
    selectRow(dialog->availableList(), 0); // Lis... sorted: List, Mail, News, Reply
    dialog->slotAdd();
    dialog->slotAddSeparator();
    QCOMPARE(dialog->codeString(), QStringLiteral("MN L"));
    delete dialog;
}

void TestToolBarEditor::addingTwiceAndMoving()
{
    Actions actions;
    auto *dialog = new kQToolBarDialog({{QStringLiteral("Main"), QStringLiteral("MNL")}},
                                       QStringLiteral("Main"), actions.pairs, nullptr);
    selectRow(dialog->availableList(), 1); // Mail
    // Mail is on the toolbar already. Adding it again is allowed and puts a second one at the end,
    // MNL becoming MNLM.
    dialog->slotAdd();
    QCOMPARE(dialog->codeString(), QStringLiteral("MNLM"));

    selectRow(dialog->selectedList(), 0);
    dialog->slotMoveUp(); // first row: nothing
    QCOMPARE(dialog->codeString(), QStringLiteral("MNLM"));
    selectRow(dialog->selectedList(), 3);
    dialog->slotMoveDown(); // last row: nothing
    QCOMPARE(dialog->codeString(), QStringLiteral("MNLM"));
    selectRow(dialog->selectedList(), 2);
    dialog->slotMoveUp();
    QCOMPARE(dialog->codeString(), QStringLiteral("MLNM"));
    // Works on the row that was just moved, without selecting it again: slotMoveUp() has to leave
    // L selected for the move back from MLNM to MNLM.
    dialog->slotMoveDown();
    QCOMPARE(dialog->codeString(), QStringLiteral("MNLM"));
    selectRow(dialog->selectedList(), 1);
    // Only the selected row goes: row 1 is N, so MNLM becomes MLM and both M rows stay.
    dialog->slotRemove();
    QCOMPARE(dialog->codeString(), QStringLiteral("MLM"));
    delete dialog;
}

void TestToolBarEditor::switchingToolbarsKeepsEdits()
{
    Actions actions;
    auto *dialog = new kQToolBarDialog({{QStringLiteral("Main"), QStringLiteral("MN")},
                                        {QStringLiteral("Viewer"), QStringLiteral("R")}},
                                       QStringLiteral("Main"), actions.pairs, nullptr);
    // The second constructor argument decides which toolbar is shown first.
    QCOMPARE(dialog->toolbarChooser()->currentText(), QStringLiteral("Main"));
    dialog->slotAddSeparator();
    selectRow(dialog->availableList(), 3); // Reply
    dialog->slotAdd();
    // Leaving a toolbar stores its edits, so coming back to Main below must show MN R and not the
    // original MN.
    dialog->slotSelectToolbar(QStringLiteral("Viewer"));
    QCOMPARE(selectedTexts(dialog), QStringList({u"Reply"_s}));
    dialog->slotSelectToolbar(QStringLiteral("Main"));
    QCOMPARE(dialog->codeString(), QStringLiteral("MN R"));

    QSignalSpy changed(dialog, &kQToolBarDialog::toolBarsChanged);
    dialog->accept();
    QCOMPARE(changed.size(), 1);
    // The spy keeps signal arguments as QVariant. An argument that cannot be converted to this map
    // type would give an empty map, and the checks below would fail.
    const auto map = changed.first().first().value<QMap<QString, QString>>();
    QCOMPARE(map.value(QStringLiteral("Main")), QStringLiteral("MN R"));
    QCOMPARE(map.value(QStringLiteral("Viewer")), QStringLiteral("R"));
}

// Before the second selection the list stands for MN R. Choosing the toolbar that is already shown
// loads its last stored string instead of storing the rows first, so MN comes back.
void TestToolBarEditor::reselectingReloads()
{
    Actions actions;
    auto *dialog = new kQToolBarDialog({{QStringLiteral("Main"), QStringLiteral("MN")}},
                                       QStringLiteral("Main"), actions.pairs, nullptr);
    dialog->slotAddSeparator();
    selectRow(dialog->availableList(), 3);
    dialog->slotAdd();
    dialog->slotSelectToolbar(QStringLiteral("Main")); // the same one: edits dropped
    QCOMPARE(dialog->codeString(), QStringLiteral("MN"));
    delete dialog;
}

void TestToolBarEditor::okWithoutChanges()
{
    Actions actions;
    // With X unknown, the blanks on both sides of it form one run, which is written as a single
    // separator. The blanks at the ends go, leaving "M N".
    auto *dialog = new kQToolBarDialog({{QStringLiteral("Main"), QStringLiteral(" M  X N ")},
                                        {QStringLiteral("Other"), QStringLiteral(" ZZ ")}},
                                       QStringLiteral("Main"), actions.pairs, nullptr);
    QSignalSpy changed(dialog, &kQToolBarDialog::toolBarsChanged);
    dialog->accept();
    // The signal is expected even though nothing was edited: first() needs at least one recorded
    // emission.
    const auto map = changed.first().first().value<QMap<QString, QString>>();
    QCOMPARE(map.value(QStringLiteral("Main")), QStringLiteral("M N"));
    // A toolbar never shown comes back exactly as given.
    QCOMPARE(map.value(QStringLiteral("Other")), QStringLiteral(" ZZ "));
}

void TestToolBarEditor::buttonsFollowSelection()
{
    Actions actions;
    auto *dialog = new kQToolBarDialog({{QStringLiteral("Main"), QStringLiteral("MN")}},
                                       QStringLiteral("Main"), actions.pairs, nullptr);
    // Nothing is selected at the start, so the buttons that act on a row are disabled. A separator
    // can be added without a selection.
    QVERIFY(!button(dialog, QStringLiteral("&Add ->"))->isEnabled());
    QVERIFY(!button(dialog, QStringLiteral("&Remove"))->isEnabled());
    QVERIFY(!button(dialog, QStringLiteral("Move &Up"))->isEnabled());
    QVERIFY(!button(dialog, QStringLiteral("Move &Down"))->isEnabled());
    QVERIFY(button(dialog, QStringLiteral("Add &Separator ->"))->isEnabled());
    selectRow(dialog->availableList(), 0);
    QVERIFY(button(dialog, QStringLiteral("&Add ->"))->isEnabled());
    selectRow(dialog->selectedList(), 0);
    // Enabled for the first row as well, although moving that row up does nothing. The button
    // follows the selection, not the position.
    QVERIFY(button(dialog, QStringLiteral("Move &Up"))->isEnabled());
    QVERIFY(button(dialog, QStringLiteral("&Remove"))->isEnabled());
    delete dialog;
}

void TestToolBarEditor::fillToolBarFromCodes_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("items"); // action letters, "|" for a separator
    QTest::newRow("separator between items") << u"MN L"_s << u"MN|L"_s;
    QTest::newRow("blanks at the ends add nothing") << u"  M N  "_s << u"M|N"_s;
    QTest::newRow("a run of blanks is one separator") << u"M    N"_s << u"M|N"_s;
    // The blanks before and after X meet once X is skipped, so they count as one separator between
    // M and N.
    QTest::newRow("unknown codes skipped, no separator for them") << u"M X N"_s << u"M|N"_s;
    QTest::newRow("damaged string of only unknown codes") << u"\x01\x7f??"_s << u""_s;
}

void TestToolBarEditor::fillToolBarFromCodes()
{
    QFETCH(QString, codes);
    QFETCH(QString, items);
    Actions actions;
    QToolBar bar;
    fillToolBar(&bar, codes, actions.pairs);
    QString got;
    // Rebuilds a string from the bar: "|" for a separator, otherwise the first letter of the text
    // without "&", which for these actions equals the code. text() returns a copy, so the action
    // itself is not changed by remove().
    for (QAction *action : bar.actions())
        got += action->isSeparator() ? QStringLiteral("|") : action->text().remove(QLatin1Char('&')).left(1);
    QCOMPARE(got, items);
}

QUILLOMAR_TEST_MAIN(TestToolBarEditor)
#include "tst_ToolBarEditor.moc"
