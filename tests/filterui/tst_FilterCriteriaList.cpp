/*
 * Works the clause list widget through its buttons and reads back its rows, its clauses and its
 * open editors. Clauses enter through the constructor or setClauses() and become tree rows whose
 * wording depends on their position; Add and Edit open editors that write back to the list on
 * accept(). Edit, Remove and the moves act on the selection, so a test selects rows before
 * clicking. Answers to questions must be queued before the click that asks them. The recorder and
 * the stored confirmation bits outlive a single test, so init() resets both.
 */
#include "filterui/FilterCriteriaList.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/Filters.h"
#include "filterui/FilterActionList.h"
#include "filterui/FilterClauseEditor.h"
#include "filterui/FilterClauseListItem.h"
#include "filterui/FlagEdit.h"
#include "folders/GroupEdit.h"
#include "store/Group.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQTreeWidget.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Conjunction 1 is shown as AND and 2 as OR, and comparison 1 as "contains". The default therefore
// gives a plain AND clause.
FilterClause subjectHas(const QString &text, int conjunction = 1)
{
    return FilterClause{conjunction, u"Subject"_s, 1, text};
}

// Compares the whole label, including the ampersand of the shortcut, so "&Add" matches and "Add"
// does not. Most callers use the result without a null check, so the label must be exact.
QPushButton *buttonOf(QWidget *list, const QString &text)
{
    for (QPushButton *button : list->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QStringList valuesOf(const FilterCriteriaList &list)
{
    QStringList values;
    for (const FilterClause &clause : list.clauses())
        values.append(clause.value);
    return values;
}

QStringList rowTexts(const FilterCriteriaList &list)
{
    QStringList texts;
    for (int i = 0; i < list.tree()->topLevelItemCount(); ++i)
        texts.append(list.tree()->topLevelItem(i)->text(0));
    return texts;
}

void selectRows(const FilterCriteriaList &list, const QList<int> &rows)
{
    // setSelected() adds to what is selected already, so clearing first makes the given rows the
    // whole selection.
    list.tree()->clearSelection();
    for (int row : rows)
        list.tree()->topLevelItem(row)->setSelected(true);
}

// Gives null when no editor is open, when several are, or when the single one is not a clause
// editor.
FilterClauseEditor *onlyEditor(const FilterCriteriaList &list)
{
    const QList<QDialog *> editors = list.openEditors();
    return editors.size() == 1 ? qobject_cast<FilterClauseEditor *>(editors.first()) : nullptr;
}

} // namespace

// Lets loadingAStoredClause() carry a whole clause in one column of its test data.
Q_DECLARE_METATYPE(FilterClause)

using Answers = QList<QPair<int, bool>>;

// The clauses of a filter as a list of sentences: the rows and their
// order, the removal walk, the clause editor's refusals and its loading.
class TestFilterCriteriaList : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }

    void init()
    {
        // Several tests set bits here, and a bit left behind would silence the questions that a
        // later test counts.
        setConfigInt(Cfg::DisabledConfirmations, 0);
        m_boxes.clear();
    }

    void emptyListOffersOnlyAdd()
    {
        FilterCriteriaList list({});
        for (const QString &text : {u"&Remove"_s, u"&Edit"_s, u"Move &Up"_s, u"Move &Down"_s})
            QVERIFY2(!buttonOf(&list, text)->isEnabled(), qPrintable(text));
        buttonOf(&list, u"&Add"_s)->click();
        FilterClauseEditor *editor = onlyEditor(list);
        QVERIFY(editor);
        // The first clause joins nothing: no And/Or choice, stored as And.
        QVERIFY(!editor->andButton());
        QVERIFY(editor->fieldButton(FilterClauseEditor::BodyField)->isChecked());
        QVERIFY(!editor->headerNameBox()->isEnabled());
        editor->valueLine()->setText(u"offer"_s);
        editor->accept();
        // Only the value was typed; the rest is what a new editor starts with: And, Body and
        // "contains".
        QCOMPARE(list.clauses(), (QList<FilterClause>{{1, u"Body"_s, 1, u"offer"_s}}));
        QCOMPARE(rowTexts(list), QStringList{u"Match if 'Body' contains 'offer'"_s});
    }

    void buttonsFollowTheSelection()
    {
        FilterCriteriaList list({subjectHas(u"a"_s), subjectHas(u"b"_s), subjectHas(u"c"_s)});
        // Two selected rows can be removed or edited together, but a move needs a single row.
        selectRows(list, {0, 2});
        QVERIFY(buttonOf(&list, u"&Remove"_s)->isEnabled());
        QVERIFY(buttonOf(&list, u"&Edit"_s)->isEnabled());
        QVERIFY(!buttonOf(&list, u"Move &Up"_s)->isEnabled());
        QVERIFY(!buttonOf(&list, u"Move &Down"_s)->isEnabled());
        buttonOf(&list, u"&Edit"_s)->click();
        // Edit opens one editor for each selected row.
        QCOMPARE(list.openEditors().size(), 2);
        selectRows(list, {1});
        QVERIFY(buttonOf(&list, u"Move &Up"_s)->isEnabled());
    }

    // Each entry names the row to select, the button to click, the expected order of values and
    // the row selected afterwards. For "middle up", b leaves row 1 for row 0, which gives b, a, c
    // with row 0 selected.
    void moves_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("selectedAfter");
        // A move past either end changes nothing: it neither wraps round nor drops the selection.
        QTest::newRow("top up stays")
                << 0 << u"Move &Up"_s << QStringList{u"a"_s, u"b"_s, u"c"_s} << 0;
        QTest::newRow("bottom down stays")
                << 2 << u"Move &Down"_s << QStringList{u"a"_s, u"b"_s, u"c"_s} << 2;
        QTest::newRow("middle up")
                << 1 << u"Move &Up"_s << QStringList{u"b"_s, u"a"_s, u"c"_s} << 0;
        QTest::newRow("middle down")
                << 1 << u"Move &Down"_s << QStringList{u"a"_s, u"c"_s, u"b"_s} << 2;
        QTest::newRow("bottom up")
                << 2 << u"Move &Up"_s << QStringList{u"a"_s, u"c"_s, u"b"_s} << 1;
    }

    void moves()
    {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QStringList, order);
        QFETCH(int, selectedAfter);
        FilterCriteriaList list({subjectHas(u"a"_s), subjectHas(u"b"_s), subjectHas(u"c"_s)});
        selectRows(list, {row});
        buttonOf(&list, button)->click();
        QCOMPARE(valuesOf(list), order);
        QCOMPARE(list.tree()->selectedItems().size(), 1);
        // The selection travels with the moved clause instead of staying at the old row number.
        QCOMPARE(list.tree()->indexOfTopLevelItem(list.tree()->selectedItems().first()),
                 selectedAfter);
        // firstRow() and lastRow() have to follow the new order, whichever rows were swapped.
        QCOMPARE(list.firstRow(), list.tree()->topLevelItem(0));
        QCOMPARE(list.lastRow(), list.tree()->topLevelItem(2));
    }

    // The top row always reads "Match if", yet keeps the conjunction it
    // holds until it is edited there.
    void orClauseMovedToTheTop()
    {
        FilterCriteriaList list({subjectHas(u"a"_s), subjectHas(u"b"_s, 2)});
        QVERIFY(rowTexts(list).at(1).startsWith(u"    OR"_s));
        selectRows(list, {1});
        buttonOf(&list, u"Move &Up"_s)->click();
        // The move rewrites both sentences: b loses its OR at the top, and a, now second, shows
        // the AND it had held unseen.
        QCOMPARE(rowTexts(list).first(), u"Match if 'Subject' contains 'b'"_s);
        QVERIFY(rowTexts(list).at(1).startsWith(u"  AND"_s));
        // Only the wording changed; the clause still holds 2.
        QCOMPARE(list.clauses().first().conjunction, 2);
        buttonOf(&list, u"&Edit"_s)->click();
        FilterClauseEditor *editor = onlyEditor(list);
        // An editor opened on the top row has no And/Or choice, so accepting it stores 1 even
        // though nothing was touched.
        QVERIFY(editor && !editor->andButton());
        editor->accept();
        QCOMPARE(list.clauses().first().conjunction, 1);
    }

    void removingTheTopRowPromotesTheNext()
    {
        FilterCriteriaList list({subjectHas(u"a"_s), subjectHas(u"b"_s, 2)});
        selectRows(list, {0});
        m_boxes.queueAnswer(1);
        buttonOf(&list, u"&Remove"_s)->click();
        // The remaining clause was stored with OR, yet it reads "Match if" now that it is on top.
        QCOMPARE(rowTexts(list), QStringList{u"Match if 'Subject' contains 'b'"_s});
        // The question quotes the row's sentence as it stood before the removal.
        QCOMPARE(m_boxes.texts(),
                 QStringList{u"Please confirm that you wish to remove the clause \"Match if "
                             "'Subject' contains 'a'\"."_s});
        // With one row left, both ends are the same item.
        QCOMPARE(list.firstRow(), list.lastRow());
    }

    // An answer pairs a button number with the state of the check box. Buttons count from 1 in the
    // order shown: 1 removes, 2 removes all selected, 3 keeps, and 0 stands for a box closed
    // without a choice. Every case starts with a, b and c selected.
    void removalWalk_data()
    {
        QTest::addColumn<bool>("silenced");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("bitSet");
        // Button 2 settles the whole walk, so three rows go after one question.
        QTest::newRow("all selected at the first")
                << false << Answers{{2, false}} << QStringList() << 1 << false;
        QTest::newRow("keep, remove, keep") << false << Answers{{3, false}, {1, false}, {3, false}}
                                            << QStringList{u"a"_s, u"c"_s} << 3 << false;
        // Closing the box keeps that row only, and the walk goes on to ask about the next.
        QTest::newRow("closed each time") << false << Answers{{0, false}, {0, false}, {0, false}}
                                          << QStringList{u"a"_s, u"b"_s, u"c"_s} << 3 << false;
        // A ticked Remove also answers for the rows still to come, so b and c go unasked.
        QTest::newRow("remove, ticked")
                << false << Answers{{1, true}} << QStringList() << 1 << true;
        // A ticked refusal ends the walk: later rows are neither asked about nor removed, though
        // the bit is now set.
        QTest::newRow("keep, ticked, removes nothing more")
                << false << Answers{{3, true}} << QStringList{u"a"_s, u"b"_s, u"c"_s} << 1 << true;
        // a is removed, b is kept with the tick, and c stays without a question, which makes two
        // questions in all.
        QTest::newRow("remove, then keep ticked") << false << Answers{{1, false}, {3, true}}
                                                  << QStringList{u"b"_s, u"c"_s} << 2 << true;
        // With the bit set beforehand, Remove takes all selected rows at once.
        QTest::newRow("question silenced before")
                << true << Answers() << QStringList() << 0 << true;
    }

    void removalWalk()
    {
        QFETCH(bool, silenced);
        QFETCH(Answers, answers);
        QFETCH(QStringList, left);
        QFETCH(int, questions);
        QFETCH(bool, bitSet);
        // 0x80 is the bit that silences this question. 0x40 is set in both cases as a neighbour
        // that must survive, so the silenced case starts from 0xC0.
        setConfigInt(Cfg::DisabledConfirmations, silenced ? 0x80 | 0x40 : 0x40);
        for (const auto &[button, checked] : answers)
            m_boxes.queueAnswer(button, checked);
        FilterCriteriaList list({subjectHas(u"a"_s), subjectHas(u"b"_s), subjectHas(u"c"_s)});
        selectRows(list, {0, 1, 2});
        buttonOf(&list, u"&Remove"_s)->click();
        QCOMPARE(valuesOf(list), left);
        QCOMPARE(m_boxes.requests().size(), questions);
        for (const MessageBoxRequest &request : m_boxes.requests()) {
            QCOMPARE(request.buttons,
                     (QStringList{u"&Remove"_s, u"&All Selected"_s, u"&Don't Remove"_s}));
            // The default is the third button, so pressing Enter by habit keeps the clause.
            QCOMPARE(request.defaultButton, 3);
            QCOMPARE(request.checkBoxText, u"Don't ask me this again"_s);
        }
        QCOMPARE(bool(configInt(Cfg::DisabledConfirmations) & 0x80), bitSet);
        // Other bits are left alone.
        QVERIFY(configInt(Cfg::DisabledConfirmations) & 0x40);
        // Once the last row is gone, firstRow() must be null and not point at a deleted item.
        QCOMPARE(list.firstRow(), left.isEmpty() ? nullptr : list.tree()->topLevelItem(0));
    }

    // One "Don't ask me this again" silences the clause and the action
    // questions alike.
    void oneBitSilencesBothLists()
    {
        FilterCriteriaList clauses({subjectHas(u"a"_s), subjectHas(u"b"_s)});
        selectRows(clauses, {0});
        // Keeping the clause with the box ticked sets the bit without removing anything, so both
        // clauses are still there.
        m_boxes.queueAnswer(3, true);
        buttonOf(&clauses, u"&Remove"_s)->click();
        QCOMPARE(clauses.clauses().size(), 2);
        FilterActionList actions({FilterAction{10, {QString()}}});
        actions.tree()->topLevelItem(0)->setSelected(true);
        // The clause question is already on record, so it must be cleared before noneAsked() can
        // speak for the action list alone.
        m_boxes.clear();
        buttonOf(&actions, u"&Remove"_s)->click();
        QVERIFY(m_boxes.noneAsked());
        QVERIFY(actions.actions().isEmpty());
    }

    // An editor is tied to its row: when the row goes, the editor closes
    // and nothing it could still report reaches the list.
    void editorsCloseWithTheirRow()
    {
        FilterCriteriaList list({subjectHas(u"a"_s), subjectHas(u"b"_s)});
        selectRows(list, {0});
        buttonOf(&list, u"&Edit"_s)->click();
        // Closing may delete the editor, and the QPointer turns null then, which the checks below
        // allow for.
        QPointer<FilterClauseEditor> editor = onlyEditor(list);
        QVERIFY(editor && editor->isVisible());
        // The unsaved change gives a late accept() something to write, so a lost tie between
        // editor and row would show up in the list.
        editor->valueLine()->setText(u"changed"_s);
        m_boxes.queueAnswer(1);
        buttonOf(&list, u"&Remove"_s)->click();
        // Both outcomes are allowed, deleted or merely hidden. If the object is still there,
        // accept() is called on it to prove that it no longer reaches the list.
        QVERIFY(!editor || !editor->isVisible());
        if (editor)
            editor->accept();
        QCOMPARE(valuesOf(list), QStringList{u"b"_s});

        // Refilling the list closes the editors of the rows it replaces.
        selectRows(list, {0});
        buttonOf(&list, u"&Edit"_s)->click();
        editor = onlyEditor(list);
        QVERIFY(editor);
        // The old row and the new top row share an index, so an editor tied to a row number would
        // overwrite x with "late".
        list.setClauses({subjectHas(u"x"_s), subjectHas(u"y"_s)});
        QVERIFY(!editor || !editor->isVisible());
        if (editor) {
            editor->valueLine()->setText(u"late"_s);
            editor->accept();
        }
        QCOMPARE(valuesOf(list), (QStringList{u"x"_s, u"y"_s}));
        // Positions count from 1, and refilling the list starts the count again.
        QCOMPARE(static_cast<FilterClauseListItem *>(list.tree()->topLevelItem(0))->position(), 1);
    }

    void newClauseGoesToTheBottom()
    {
        FilterCriteriaList list({subjectHas(u"a"_s)});
        buttonOf(&list, u"&Add"_s)->click();
        FilterClauseEditor *editor = onlyEditor(list);
        // From the second clause on, the editor offers the choice, with And set at first.
        QVERIFY(editor->andButton() && editor->andButton()->isChecked());
        editor->orButton()->setChecked(true);
        // click() is used because it emits clicked(), as a user's press would; setChecked() does
        // not.
        editor->fieldButton(FilterClauseEditor::FromField)->click();
        editor->valueLine()->setText(u"<b>joe</b>"_s);
        editor->accept();
        QCOMPARE(list.clauses().last(), (FilterClause{2, u"From"_s, 1, u"<b>joe</b>"_s}));
        QCOMPARE(list.lastRow(), list.tree()->topLevelItem(1));
        // Shown as typed, never as markup.
        QCOMPARE(rowTexts(list).last(), u"    OR 'From' contains '<b>joe</b>'"_s);
    }

    // Each entry leaves out just the one thing its field needs, so a single message is expected.
    // Text made only of spaces counts as missing, for the header name as well as for the value.
    void refusals_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank header name") << int(FilterClauseEditor::SpecificField) << u"   "_s
                                           << u"x"_s << u"You have not specified a header field"_s;
        QTest::newRow("no group") << int(FilterClauseEditor::GroupField) << QString() << QString()
                                  << u"You have not specified a group to match"_s;
        QTest::newRow("no account") << int(FilterClauseEditor::AccountField) << QString()
                                    << QString() << u"You have not specified an account to match"_s;
        QTest::newRow("no identity")
                << int(FilterClauseEditor::IdentityField) << QString() << QString()
                << u"You have not specified an identity to match"_s;
        QTest::newRow("no flags") << int(FilterClauseEditor::FlagsField) << QString() << QString()
                                  << u"You have not specified any flags to match"_s;
        QTest::newRow("blank value") << int(FilterClauseEditor::SubjectField) << QString()
                                     << u"  "_s << u"You have not specified a value to match"_s;
    }

    void refusals()
    {
        QFETCH(int, field);
        QFETCH(QString, header);
        QFETCH(QString, value);
        QFETCH(QString, message);
        FilterCriteriaList list({});
        buttonOf(&list, u"&Add"_s)->click();
        FilterClauseEditor *editor = onlyEditor(list);
        editor->fieldButton(FilterClauseEditor::FieldButton(field))->click();
        // Header and value are filled in for every field, also where the chosen field makes no use
        // of them.
        editor->headerNameBox()->setEditText(header);
        editor->valueLine()->setText(value);
        editor->accept();
        QCOMPARE(m_boxes.texts(), QStringList{message});
        QCOMPARE(m_boxes.requests().first().icon, BoxIcon::Information);
        // A refused accept() keeps the editor open and adds no row.
        QVERIFY(editor->isVisible());
        QVERIFY(list.clauses().isEmpty());
    }

    // Only the checks trim: what was typed is what is stored.
    void valuesAreStoredAsTyped()
    {
        FilterCriteriaList list({});
        buttonOf(&list, u"&Add"_s)->click();
        FilterClauseEditor *editor = onlyEditor(list);
        editor->fieldButton(FilterClauseEditor::SpecificField)->click();
        editor->headerNameBox()->setEditText(u" X-Spam "_s);
        editor->valueLine()->setText(u" x "_s);
        editor->accept();
        QVERIFY(m_boxes.noneAsked());
        // The spaces around the header name and the value are both kept, although the same input
        // made only of spaces would be refused.
        QCOMPARE(list.clauses(), (QList<FilterClause>{{1, u" X-Spam "_s, 1, u" x "_s}}));
    }

    void flagsFieldFixesTheComparison()
    {
        FilterCriteriaList list({});
        buttonOf(&list, u"&Add"_s)->click();
        FilterClauseEditor *editor = onlyEditor(list);
        // Starts from an index other than the one Flags forces, so that the change can be seen.
        editor->comparisonBox()->setCurrentIndex(4);
        editor->fieldButton(FilterClauseEditor::FlagsField)->click();
        // The box index is one below the stored comparison, so index 2 means comparison 3.
        QCOMPARE(editor->comparisonBox()->currentIndex(), 2);
        QVERIFY(!editor->comparisonBox()->isEnabled());
        QCOMPARE(editor->valuePages()->currentWidget(), editor->flagEdit());
        editor->fieldButton(FilterClauseEditor::SubjectField)->click();
        QVERIFY(editor->comparisonBox()->isEnabled());
        // Going back to Subject unlocks the box but does not bring back the earlier index 4.
        QCOMPARE(editor->comparisonBox()->currentIndex(), 2);
        QCOMPARE(editor->valuePages()->currentWidget(), editor->valueLine());
    }

    // An empty header text means that the header box is not compared for that entry.
    void loadingAStoredClause_data()
    {
        QTest::addColumn<FilterClause>("clause");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("headerText");
        QTest::addColumn<bool>("comparisonEnabled");
        // Field names compare exactly: any other spelling is a header.
        QTest::newRow("group in lower case")
                << FilterClause{1, u"group"_s, 1, u"5"_s} << int(FilterClauseEditor::SpecificField)
                << u"group"_s << true;
        // Loading leaves comparison 1 and an enabled box; the lock seen in
        // flagsFieldFixesTheComparison() comes from clicking the field.
        QTest::newRow("flags keep their operator until clicked")
                << FilterClause{1, u"X-Tovrel-Flags"_s, 1, u"Ra"_s}
                << int(FilterClauseEditor::FlagsField) << QString() << true;
        QTest::newRow("subject") << FilterClause{2, u"Subject"_s, 9, u"^re:"_s}
                                 << int(FilterClauseEditor::SubjectField) << QString() << true;
    }

    void loadingAStoredClause()
    {
        QFETCH(FilterClause, clause);
        QFETCH(int, button);
        QFETCH(QString, headerText);
        QFETCH(bool, comparisonEnabled);
        // The clause under test goes in second place, because an editor for the top row has no Or
        // button to check.
        FilterCriteriaList list({subjectHas(u"first"_s), clause});
        selectRows(list, {1});
        buttonOf(&list, u"&Edit"_s)->click();
        FilterClauseEditor *editor = onlyEditor(list);
        QVERIFY(editor->fieldButton(FilterClauseEditor::FieldButton(button))->isChecked());
        QCOMPARE(editor->headerNameBox()->isEnabled(), button == FilterClauseEditor::SpecificField);
        if (!headerText.isEmpty())
            QCOMPARE(editor->headerNameBox()->currentText(), headerText);
        // Stored comparisons count from 1 and the box from 0, so the clause with comparison 9
        // selects index 8.
        QCOMPARE(editor->comparisonBox()->currentIndex(), clause.op - 1);
        QCOMPARE(editor->comparisonBox()->isEnabled(), comparisonEnabled);
        QCOMPARE(editor->orButton()->isChecked(), clause.conjunction == 2);
        editor->accept();
        // Opening a clause and accepting it untouched must give back an equal clause, conjunction
        // included.
        QCOMPARE(list.clauses().at(1), clause);
    }

    // The four boxes stand for the letters r, a, f and t in that order. A capital checks its box,
    // a small letter unchecks it, and a missing letter leaves it partially checked, which adds
    // nothing to the value.
    void flagLetters_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QString>("value");
        const int on = Qt::Checked, off = Qt::Unchecked, any = Qt::PartiallyChecked;
        QTest::newRow("read, not replied") << u"Ra"_s << QList<int>{on, off, any, any} << u"Ra"_s;
        // Order does not matter when both cases of a letter occur: the capital decides, and only
        // it is written back.
        QTest::newRow("upper case wins") << u"rR"_s << QList<int>{on, any, any, any} << u"R"_s;
        QTest::newRow("empty") << QString() << QList<int>{any, any, any, any} << QString();
        // Here t and r uncheck their boxes, A checks its own, and F beats the f before it. The "?"
        // and "x" are dropped, and the value comes out in box order as rAFt, not in the order
        // given.
        QTest::newRow("all four, other characters ignored")
                << u"t?fFxAr"_s << QList<int>{off, on, on, off} << u"rAFt"_s;
    }

    void flagLetters()
    {
        QFETCH(QString, letters);
        QFETCH(QList<int>, states);
        QFETCH(QString, value);
        FlagEdit edit;
        edit.setValue(letters);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(int(edit.box(i)->checkState()), states.at(i));
        QCOMPARE(edit.value(), value);
    }

    // Each kind of field goes through the editor, the list, the "Filters"
    // file and back unchanged.
    void everyFieldSurvivesTheRoundTrip()
    {
        // init() does not set up a store in this class, so this test makes its own before it
        // creates a folder and saves filters.
        QVERIFY(startFreshStore());
        deleteAllFilters();
        // The folder, account and identity are created first because the clauses below refer to
        // them by id.
        Group *folder = new Group(u"Reports"_s, Group::FolderType, nullptr);
        auto *account = new Account(7, Account::Pop3);
        account->setName(u"Home"_s);
        auto *identity
                = new Identity(u"Ann"_s, u"ann@example.org"_s, {}, {}, {}, 0, 0, 0, {}, {}, 0);
        // Besides the special fields, the list mixes both conjunctions, several comparisons and
        // header names. The flag letters are already in box order; "fAr" would come back as "rAf"
        // and fail the comparison.
        const QList<FilterClause> clauses = {{1, u"Account"_s, 3, u"7"_s},
                                             {2, u"Identity"_s, 4, QString::number(identity->id())},
                                             {1, u"Group"_s, 3, QString::number(folder->id())},
                                             {1, u"X-Tovrel-Flags"_s, 3, u"rAf"_s},
                                             {2, u"Body"_s, 2, u"unsubscribe"_s},
                                             {1, u"Subject"_s, 9, u"^\\[dev\\]"_s},
                                             {1, u"From"_s, 1, u"Joe <joe@example.org>"_s},
                                             {2, u"Header"_s, 10, u"X-Spam"_s},
                                             {1, u"List-ID"_s, 3, u"<dev.lists.example.org>"_s},
                                             {1, u"Size"_s, 7, u"100000"_s}};
        FilterCriteriaList list(clauses);
        // Every row through its editor, OK without changes.
        list.tree()->selectAll();
        buttonOf(&list, u"&Edit"_s)->click();
        // Works on a copy of the list, since each accept() closes an editor while the loop is
        // still running.
        const QList<QDialog *> editors = list.openEditors();
        QCOMPARE(editors.size(), clauses.size());
        for (QDialog *editor : editors)
            editor->accept();
        QVERIFY(m_boxes.noneAsked());
        QCOMPARE(list.clauses(), clauses);

        new Filter(0, u"All fields"_s, 1, 1, 0, 0, 0, 0, list.clauses(), {}, {}, 0x4, QString());
        QVERIFY(saveFilters());
        // The filter must be gone from memory before loading, so that the one compared below can
        // only have come from the file.
        deleteAllFilters();
        QVERIFY(loadFilters(false));
        QCOMPARE(filterList().size(), 1);
        // Compares whole clauses in order, so a lost space, bracket or backslash in the saved form
        // would show up.
        QCOMPARE(filterList().first()->criteria(), clauses);
        deleteAllFilters();
        delete identity;
        delete account;
    }
};

QUILLOMAR_TEST_MAIN(TestFilterCriteriaList)
#include "tst_FilterCriteriaList.moc"
