// Find, find again and replace in both editor kinds through the one dialog,
// and the dialog's histories.
#include "viewer/FindReplaceDialog.h"

#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the user does in the dialog.
struct Typed
{
    // Takes effect before the rest is read: with it set, fillAndClose clicks the cancel button and
    // returns, so the search, the replacement and the options stay untyped.
    bool cancel = false;
    QString search;
    QString replacement;
    bool caseSensitive = false;
    bool wholeWords = false;
    bool backwards = false;
    bool fromCursor = false;
    bool prompt = false;
};

// Finds the widgets by object name, so the names set in the dialog must match these strings. The
// lookups without a null check are for widgets present in both modes; the replace box and the
// prompt check box exist in replace mode only.
void fillAndClose(FindReplaceDialog *dialog, const Typed &typed)
{
    if (typed.cancel) {
        dialog->findChild<QPushButton *>(u"cancel"_s)->click();
        return;
    }
    dialog->findChild<QComboBox *>(u"find"_s)->setEditText(typed.search);
    if (auto *replace = dialog->findChild<QComboBox *>(u"replace"_s))
        replace->setEditText(typed.replacement);
    dialog->findChild<QCheckBox *>(u"caseSensitive"_s)->setChecked(typed.caseSensitive);
    dialog->findChild<QCheckBox *>(u"wholeWords"_s)->setChecked(typed.wholeWords);
    dialog->findChild<QCheckBox *>(u"backwards"_s)->setChecked(typed.backwards);
    dialog->findChild<QCheckBox *>(u"fromCursor"_s)->setChecked(typed.fromCursor);
    // The prompt box starts checked in replace mode. A default Typed clears it, so a replace runs
    // straight through unless the row asks for prompts.
    if (auto *prompt = dialog->findChild<QCheckBox *>(u"prompt"_s))
        prompt->setChecked(typed.prompt);
    dialog->findChild<QPushButton *>(u"ok"_s)->click();
}

// Answers the next dialog as typed; counts the dialogs that came.
void answerDialog(const Typed &typed, int *shown)
{
    // Has to be queued before the call that opens the dialog, because that call does not return
    // until the dialog is closed. The values are copied into the action; the counter is only
    // pointed to and must outlive it.
    whenModal([typed, shown](QWidget *box) {
        auto *dialog = qobject_cast<FindReplaceDialog *>(box);
        // Another kind of modal box is closed too, or the test would hang in it. The counter stays
        // as it was, so the caller's comparison of shown with 1 fails and tells of it.
        if (!dialog) {
            qWarning("not the find and replace dialog");
            box->close();
            return;
        }
        ++*shown;
        fillAndClose(dialog, typed);
    });
}

// One editor of either kind, with the search memory an editor keeps.
class AnyEditor
{
public:
    // Creates just one of the two widgets. From then on m_plain decides: where it is set the plain
    // editor is used, otherwise the rich one, so exactly one of them has to be filled.
    explicit AnyEditor(bool plain, const QString &text)
    {
        if (plain) {
            m_plain = std::make_unique<QPlainTextEdit>();
            m_plain->setPlainText(text);
        } else {
            m_rich = std::make_unique<QTextEdit>();
            m_rich->setPlainText(text);
        }
        setCaret(0);
    }

    // With again false the dialog is opened and its values end up in the four search fields; with
    // again true those fields are used and no dialog comes. The fields must therefore stay with
    // the same editor from call to call.
    bool find(bool again)
    {
        return m_plain
                ? FindReplaceDialog::find(m_plain.get(), again, searchText, searchCaseSensitive,
                                          searchBackwards, searchWholeWords)
                : FindReplaceDialog::find(m_rich.get(), again, searchText, searchCaseSensitive,
                                          searchBackwards, searchWholeWords);
    }
    // Returns the number of replacements, or -1 when the dialog is cancelled or a prompt is
    // closed. Unlike find it is not given the search fields, so they stay as they were.
    int replace()
    {
        return m_plain ? FindReplaceDialog::replace(m_plain.get())
                       : FindReplaceDialog::replace(m_rich.get());
    }
    QTextCursor cursor() const { return m_plain ? m_plain->textCursor() : m_rich->textCursor(); }
    void setCaret(int pos)
    {
        QTextCursor c = cursor();
        c.setPosition(pos);
        m_plain ? m_plain->setTextCursor(c) : m_rich->setTextCursor(c);
    }
    QString text() const { return m_plain ? m_plain->toPlainText() : m_rich->toPlainText(); }
    void undo() { m_plain ? m_plain->undo() : m_rich->undo(); }
    // "start+length" of the selection, "-" without one.
    QString selection() const
    {
        const QTextCursor c = cursor();
        if (!c.hasSelection())
            return u"-"_s;
        // selectionStart() is the smaller end whichever way the selection was made, so a backwards
        // hit reads like a forwards one: the last "a" of "a1 a2 a3" gives "6+1".
        return u"%1+%2"_s.arg(c.selectionStart()).arg(c.selectionEnd() - c.selectionStart());
    }

    QString searchText;
    bool searchCaseSensitive = false;
    bool searchBackwards = false;
    bool searchWholeWords = false;

private:
    std::unique_ptr<QTextEdit> m_rich;
    std::unique_ptr<QPlainTextEdit> m_plain;
};

// Adds the same row twice, once per editor kind. The kind goes in first, so "plain" must be the
// first column a data function adds; fill then appends the values of the remaining columns in
// their order.
void addKinds(const char *row, const std::function<void(QTestData &)> &fill)
{
    fill(QTest::newRow((u"rich: "_s + QLatin1StringView(row)).toUtf8().constData()) << false);
    fill(QTest::newRow((u"plain: "_s + QLatin1StringView(row)).toUtf8().constData()) << true);
}

} // namespace

// The find and replace tests queue the dialog's answer first, then make the blocking call, then
// compare the selection or text and the message boxes recorded. The layout and history tests build
// the dialog themselves and do not run it modally.
class TestFindReplace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findSelectsTheMatchesInTurn_data();
    void findSelectsTheMatchesInTurn();
    void findAgainBeforeAnyFindDoesNothing_data();
    void findAgainBeforeAnyFindDoesNothing();
    void cancelledFindForgetsTheSearch_data();
    void cancelledFindForgetsTheSearch();
    void replaceCountsAndReports_data();
    void replaceCountsAndReports();
    void replaceEditsAreUndoneOneByOne_data();
    void replaceEditsAreUndoneOneByOne();
    void dialogLayoutByMode_data();
    void dialogLayoutByMode();
    void historiesKeepTenDistinctTexts();
};

void TestFindReplace::init()
{
    // The histories are static and outlive any one dialog. Texts left from an earlier test would
    // show up in the lists that historiesKeepTenDistinctTexts compares as a whole.
    FindReplaceDialog::findHistory().clear();
    FindReplaceDialog::replaceHistory().clear();
}

void TestFindReplace::cleanup()
{
    // findAgainBeforeAnyFindDoesNothing leaves its queued answer unused when it passes. Without
    // this call the answer would still be waiting when the next test opens a dialog.
    dropPendingModalActions();
}

void TestFindReplace::findSelectsTheMatchesInTurn_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("options"); // c case, w words, b backwards, f from cursor
    // The selection after the find and after each find again, then the box
    // texts shown ("N" for the first search's failure, "M" for a repeat's).
    QTest::addColumn<QStringList>("selections");
    QTest::addColumn<QString>("boxes");

    // The "a"s stand at 0, 3 and 6. With no "f" the caret at 0 is ignored and the search starts at
    // the end: 6, 3, 0. The third repeat fails, keeps the selection at 0 and shows the "no more"
    // box.
    addKinds("backwards from the end finds the last first", [](QTestData &row) {
        row << u"a1 a2 a3"_s << 0 << u"a"_s << u"b"_s
            << QStringList{u"6+1"_s, u"3+1"_s, u"0+1"_s, u"0+1"_s} << u"M"_s;
    });
    addKinds("forwards from the start", [](QTestData &row) {
        row << u"a1 a2"_s << 4 << u"a"_s << QString() << QStringList{u"0+1"_s, u"3+1"_s, u"3+1"_s}
            << u"M"_s;
    });
    addKinds("forwards from the cursor", [](QTestData &row) {
        row << u"a1 a2"_s << 2 << u"a"_s << u"f"_s << QStringList{u"3+1"_s, u"3+1"_s} << u"M"_s;
    });
    addKinds("backwards from the cursor", [](QTestData &row) {
        row << u"a1 a2 a3"_s << 5 << u"a"_s << u"bf"_s << QStringList{u"3+1"_s, u"0+1"_s}
            << QString();
    });
    addKinds("case sensitive", [](QTestData &row) {
        row << u"Ab ab"_s << 0 << u"ab"_s << u"c"_s << QStringList{u"3+2"_s} << QString();
    });
    addKinds("case ignored", [](QTestData &row) {
        row << u"Ab ab"_s << 0 << u"ab"_s << QString() << QStringList{u"0+2"_s} << QString();
    });
    // "cat" also stands at 3 inside "concatenate", where the next row finds it. Whole words passes
    // over that one and takes the word at 12, after eleven letters and the blank.
    addKinds("whole words skip a word inside another", [](QTestData &row) {
        row << u"concatenate cat"_s << 0 << u"cat"_s << u"w"_s << QStringList{u"12+3"_s}
            << QString();
    });
    addKinds("without whole words", [](QTestData &row) {
        row << u"concatenate cat"_s << 0 << u"cat"_s << QString() << QStringList{u"3+3"_s}
            << QString();
    });
    addKinds("nothing found", [](QTestData &row) {
        row << u"abc"_s << 0 << u"x"_s << QString() << QStringList{u"-"_s} << u"N"_s;
    });
    // Accepting the dialog with nothing typed does not count as a failed search: nothing is
    // selected and, unlike for "x" in "abc", no box is shown.
    addKinds("empty search text", [](QTestData &row) {
        row << u"abc"_s << 0 << QString() << QString() << QStringList{u"-"_s} << QString();
    });
}

void TestFindReplace::findSelectsTheMatchesInTurn()
{
    QFETCH(bool, plain);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, search);
    QFETCH(QString, options);
    QFETCH(QStringList, selections);
    QFETCH(QString, boxes);

    AnyEditor editor(plain, text);
    editor.setCaret(caret);
    MessageBoxRecorder recorder;
    Typed typed;
    typed.search = search;
    typed.caseSensitive = options.contains(u'c');
    typed.wholeWords = options.contains(u'w');
    typed.backwards = options.contains(u'b');
    typed.fromCursor = options.contains(u'f');
    int shown = 0;
    answerDialog(typed, &shown);

    QStringList got;
    editor.find(false);
    got << editor.selection();
    QCOMPARE(shown, 1);
    QCOMPARE(editor.searchText, search);
    QCOMPARE(editor.searchCaseSensitive, typed.caseSensitive);
    QCOMPARE(editor.searchBackwards, typed.backwards);
    QCOMPARE(editor.searchWholeWords, typed.wholeWords);
    // The number of expected selections sets how often find again runs: four entries mean the
    // first find and three repeats. The second check of shown proves that the repeats opened no
    // dialog.
    while (got.size() < selections.size()) {
        editor.find(true);
        got << editor.selection();
    }
    QCOMPARE(got, selections);
    QCOMPARE(shown, 1);

    // Turns the recorded texts into one letter each, in order. An unexpected text becomes "?"
    // rather than being left out, so it breaks the comparison instead of going unnoticed.
    QString kinds;
    for (const QString &box : recorder.texts()) {
        if (box == u"No occurrences of the search text can be found"_s)
            kinds += u'N';
        else if (box == u"No more occurrences of the search text can be found"_s)
            kinds += u'M';
        else
            kinds += u'?';
    }
    QCOMPARE(kinds, boxes);
    for (const MessageBoxRequest &request : recorder.requests())
        QCOMPARE(request.icon, BoxIcon::Information);
}

void TestFindReplace::findAgainBeforeAnyFindDoesNothing_data()
{
    QTest::addColumn<bool>("plain");
    addKinds("find again", [](QTestData &) {});
}

void TestFindReplace::findAgainBeforeAnyFindDoesNothing()
{
    QFETCH(bool, plain);
    AnyEditor editor(plain, u"abc abc"_s);
    MessageBoxRecorder recorder;
    int shown = 0;
    // The answer is there in case a dialog comes after all: it would be filled in, closed and
    // counted, and shown would be 1 instead of the test hanging.
    answerDialog(Typed{}, &shown);
    QVERIFY(!editor.find(true));
    QCOMPARE(editor.selection(), u"-"_s);
    QVERIFY(recorder.noneAsked());
    QCOMPARE(shown, 0);
}

void TestFindReplace::cancelledFindForgetsTheSearch_data()
{
    QTest::addColumn<bool>("plain");
    addKinds("cancel", [](QTestData &) {});
}

void TestFindReplace::cancelledFindForgetsTheSearch()
{
    QFETCH(bool, plain);
    AnyEditor editor(plain, u"abc abc"_s);
    // Stands in for an earlier find, so that the check after the cancel shows the memory being
    // cleared and not merely empty from the start.
    editor.searchText = u"abc"_s;
    MessageBoxRecorder recorder;
    int shown = 0;
    Typed cancel;
    cancel.cancel = true;
    answerDialog(cancel, &shown);
    QVERIFY(!editor.find(false));
    QCOMPARE(shown, 1);
    QVERIFY(editor.searchText.isEmpty());
    QVERIFY(recorder.noneAsked());
    // Find again now has nothing to repeat.
    QVERIFY(!editor.find(true));
    QVERIFY(recorder.noneAsked());
}

void TestFindReplace::replaceCountsAndReports_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("options"); // as for find, p prompts, x cancels
    // Numbered from 1 in the order of the prompt's buttons: 1 replaces, 2 replaces all, 3 skips. 0
    // is the prompt being closed.
    QTest::addColumn<QList<int>>("answers"); // to the prompts
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QString>("summary");

    // The search goes on behind the inserted text. If it looked at the new "aa" again, each
    // replacement would supply further matches and the run would not end.
    addKinds("a by aa in aaa ends after three", [](QTestData &row) {
        row << u"aaa"_s << u"a"_s << u"aa"_s << QString() << QList<int>{} << u"aaaaaa"_s << 3 << 0
            << u"Replace complete - 3 occurrences replaced"_s;
    });
    addKinds("a by aa in aaa backwards ends after three", [](QTestData &row) {
        row << u"aaa"_s << u"a"_s << u"aa"_s << u"b"_s << QList<int>{} << u"aaaaaa"_s << 3 << 0
            << u"Replace complete - 3 occurrences replaced"_s;
    });
    addKinds("text that does not occur", [](QTestData &row) {
        row << u"abc"_s << u"x"_s << u"y"_s << QString() << QList<int>{} << u"abc"_s << 0 << 0
            << u"Replace complete - 0 occurrences replaced"_s;
    });
    addKinds("one occurrence", [](QTestData &row) {
        row << u"abc"_s << u"b"_s << QString() << QString() << QList<int>{} << u"ac"_s << 1 << 0
            << u"Replace complete - 1 occurrence replaced"_s;
    });
    addKinds("Replace All at the second prompt", [](QTestData &row) {
        row << u"x x x x"_s << u"x"_s << u"y"_s << u"p"_s << QList<int>{1, 2} << u"y y y y"_s << 4
            << 2 << u"Replace complete - 4 occurrences replaced"_s;
    });
    // Skip leaves the first "x"; Replace All then takes the current one and those after it without
    // asking. Two are replaced after two prompts, and the skipped one is not visited again.
    addKinds("Replace All after a skip", [](QTestData &row) {
        row << u"x x x"_s << u"x"_s << u"y"_s << u"p"_s << QList<int>{3, 2} << u"x y y"_s << 2 << 2
            << u"Replace complete - 2 occurrences replaced"_s;
    });
    addKinds("skipping every prompt", [](QTestData &row) {
        row << u"x x"_s << u"x"_s << u"y"_s << u"p"_s << QList<int>{3, 3} << u"x x"_s << 0 << 2
            << u"Replace complete - 0 occurrences replaced"_s;
    });
    // The first answer replaces one "x", the second closes the prompt. The result is -1 with no
    // summary, yet the replacement already made stays in the text.
    addKinds("closing a prompt ends at once", [](QTestData &row) {
        row << u"x x x"_s << u"x"_s << u"y"_s << u"p"_s << QList<int>{1, 0} << u"y x x"_s << -1 << 2
            << QString();
    });
    addKinds("whole words and case", [](QTestData &row) {
        row << u"Cat cat concatenate"_s << u"cat"_s << u"dog"_s << u"cw"_s << QList<int>{}
            << u"Cat dog concatenate"_s << 1 << 0 << u"Replace complete - 1 occurrence replaced"_s;
    });
    addKinds("from the cursor", [](QTestData &row) {
        row << u"ab ab ab"_s << u"ab"_s << u"x"_s << u"f"_s << QList<int>{} << u"ab x x"_s << 2 << 0
            << u"Replace complete - 2 occurrences replaced"_s;
    });
    // Returns 0 with no summary, which sets it apart from text that does not occur (0 with a
    // summary) and from a cancelled dialog (-1).
    addKinds("empty search text", [](QTestData &row) {
        row << u"abc"_s << QString() << u"x"_s << QString() << QList<int>{} << u"abc"_s << 0 << 0
            << QString();
    });
    addKinds("cancelled dialog", [](QTestData &row) {
        row << u"abc"_s << u"b"_s << u"x"_s << u"x"_s << QList<int>{} << u"abc"_s << -1 << 0
            << QString();
    });
}

void TestFindReplace::replaceCountsAndReports()
{
    QFETCH(bool, plain);
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, options);
    QFETCH(QList<int>, answers);
    QFETCH(QString, result);
    QFETCH(int, count);
    QFETCH(int, prompts);
    QFETCH(QString, summary);

    AnyEditor editor(plain, text);
    editor.setCaret(2); // used by "from the cursor" only
    MessageBoxRecorder recorder;
    for (int answer : answers)
        recorder.queueAnswer(answer);
    Typed typed;
    typed.cancel = options.contains(u'x');
    typed.search = search;
    typed.replacement = replacement;
    typed.caseSensitive = options.contains(u'c');
    typed.wholeWords = options.contains(u'w');
    typed.backwards = options.contains(u'b');
    typed.fromCursor = options.contains(u'f');
    typed.prompt = options.contains(u'p');
    int shown = 0;
    answerDialog(typed, &shown);

    QCOMPARE(editor.replace(), count);
    QCOMPARE(shown, 1);
    QCOMPARE(editor.text(), result);
    QStringList expectedBoxes;
    for (int i = 0; i < prompts; ++i)
        expectedBoxes << u"Replace this occurrence?"_s;
    if (!summary.isEmpty())
        expectedBoxes << summary;
    QCOMPARE(recorder.texts(), expectedBoxes);
    if (prompts > 0) {
        const MessageBoxRequest &prompt = recorder.requests().first();
        QCOMPARE(prompt.buttons, (QStringList{u"&Replace"_s, u"Replace &All"_s, u"&Skip"_s}));
        QCOMPARE(prompt.defaultButton, 1);
        QVERIFY(prompt.checkBoxText.isEmpty());
    }
    // The find memory of the editor is not touched by a replace.
    QVERIFY(editor.searchText.isEmpty());
}

void TestFindReplace::replaceEditsAreUndoneOneByOne_data()
{
    QTest::addColumn<bool>("plain");
    addKinds("undo", [](QTestData &) {});
}

// Each replacement is an undo step of its own, and the last one made is taken back first:
// "bb-bb-bb" becomes "bb-bb-a" and then "bb-a-a". Grouping the whole replace into one step would
// break this.
void TestFindReplace::replaceEditsAreUndoneOneByOne()
{
    QFETCH(bool, plain);
    AnyEditor editor(plain, u"a-a-a"_s);
    MessageBoxRecorder recorder;
    Typed typed;
    typed.search = u"a"_s;
    typed.replacement = u"bb"_s;
    int shown = 0;
    answerDialog(typed, &shown);
    QCOMPARE(editor.replace(), 3);
    QCOMPARE(editor.text(), u"bb-bb-bb"_s);
    editor.undo();
    QCOMPARE(editor.text(), u"bb-bb-a"_s);
    editor.undo();
    QCOMPARE(editor.text(), u"bb-a-a"_s);
}

void TestFindReplace::dialogLayoutByMode_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("find") << false;
    QTest::newRow("replace") << true;
}

void TestFindReplace::dialogLayoutByMode()
{
    QFETCH(bool, replace);
    // Filled before the dialog is built, because its combo boxes are expected to hold the
    // histories as soon as it exists.
    FindReplaceDialog::findHistory() = QStringList{u"one"_s, u"two"_s};
    FindReplaceDialog::replaceHistory() = QStringList{u"three"_s};
    FindReplaceDialog dialog(replace, nullptr);
    QCOMPARE(dialog.windowTitle(), replace ? u"Replace Text"_s : u"Find Text"_s);
    auto *find = dialog.findChild<QComboBox *>(u"find"_s);
    QVERIFY(find->isEditable());
    QCOMPARE(find->count(), 2);
    QCOMPARE(find->itemText(0), u"one"_s);
    // The history fills the list only; the edit field starts empty even though "one" is the first
    // entry.
    QVERIFY(dialog.searchString().isEmpty());
    auto *replaceBox = dialog.findChild<QComboBox *>(u"replace"_s);
    QCOMPARE(replaceBox != nullptr, replace);
    if (replaceBox) {
        QCOMPARE(replaceBox->count(), 1);
        replaceBox->setEditText(u"with"_s);
        QCOMPARE(dialog.replacementString(), u"with"_s);
    } else {
        QVERIFY(dialog.replacementString().isEmpty());
    }
    QCOMPARE(dialog.findChild<QCheckBox *>(u"prompt"_s) != nullptr, replace);
    QCOMPARE(dialog.promptOnReplace(), replace); // the one box that starts checked
    QVERIFY(!dialog.caseSensitive());
    QVERIFY(!dialog.wholeWords());
    QVERIFY(!dialog.backwards());
    QVERIFY(!dialog.fromCursor());
    QVERIFY(dialog.findChild<QPushButton *>(u"ok"_s)->isDefault());
}

void TestFindReplace::historiesKeepTenDistinctTexts()
{
    // The dialog is not shown; clicking its OK button is enough to accept it and record both
    // texts. A QCOMPARE that fails in here returns from the lambda only, so the failure is
    // recorded but the test goes on.
    const auto typeAndOk = [](const QString &search, const QString &replacement) {
        FindReplaceDialog dialog(true, nullptr);
        dialog.findChild<QComboBox *>(u"find"_s)->setEditText(search);
        dialog.findChild<QComboBox *>(u"replace"_s)->setEditText(replacement);
        dialog.findChild<QPushButton *>(u"ok"_s)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    };
    typeAndOk(u"same"_s, u"r"_s);
    typeAndOk(u"same"_s, QString());
    QCOMPARE(FindReplaceDialog::findHistory(), QStringList{u"same"_s});
    // An empty replacement is not remembered.
    QCOMPARE(FindReplaceDialog::replaceHistory(), QStringList{u"r"_s});

    for (int i = 1; i <= 10; ++i)
        typeAndOk(u"text %1"_s.arg(i), QString());
    // The history runs from the newest text to the oldest, so "text 10" is expected first and
    // "text 1" last.
    QStringList expected;
    for (int i = 10; i >= 1; --i)
        expected << u"text %1"_s.arg(i);
    // The eleventh distinct text pushed the oldest ("same") out.
    QCOMPARE(FindReplaceDialog::findHistory(), expected);

    // A text typed again moves to the front instead of coming twice.
    typeAndOk(u"text 3"_s, QString());
    QCOMPARE(FindReplaceDialog::findHistory().size(), 10);
    QCOMPARE(FindReplaceDialog::findHistory().first(), u"text 3"_s);
    QCOMPARE(FindReplaceDialog::findHistory().count(u"text 3"_s), 1);

    // Cancel remembers nothing.
    FindReplaceDialog dialog(false, nullptr);
    dialog.findChild<QComboBox *>(u"find"_s)->setEditText(u"cancelled"_s);
    dialog.findChild<QPushButton *>(u"cancel"_s)->click();
    QVERIFY(!FindReplaceDialog::findHistory().contains(u"cancelled"_s));
}

QUILLOMAR_TEST_MAIN(TestFindReplace)
#include "tst_FindReplace.moc"
