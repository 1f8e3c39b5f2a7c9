// The "Check Spelling" dialog walking an editor's text with the real
// Hunspell dictionaries: replacing with the word's case kept, "Replace
// All", ignoring and adding words, what is never checked (URLs, quoted
// lines, words with digits or other letters), starting at the caret, and
// the end of a check.

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "composer/Spell.h"
#include "composer/SpellChecker.h"
#include "program/SpellCheckUrls.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "widgets/kQTreeWidget.h"

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text of the box that ends a check. Tests compare the whole list of recorded texts with this one
// entry, which also shows that no other box appeared.
const QString complete = u"Spell check complete"_s;

// The checker of the editor that shows a misspelt word; null when none.
SpellChecker *shownChecker(const QTextEdit &editor)
{
    for (SpellChecker *checker : Spell::openCheckers()) {
        // Both conditions matter: the list covers all editors, and a checker that has finished can
        // still be there, hidden, until its deferred deletion runs.
        if (checker->editor() == &editor && checker->isVisible())
            return checker;
    }
    return nullptr;
}

// Finds the button by its full label, including the "&" of the shortcut. True means that such a
// button was found. click() runs the handlers before it returns, so the checker has by then moved
// on to the next word or closed, and callers can look at the result at once.
bool press(SpellChecker *checker, const QString &label)
{
    for (QPushButton *button : checker->findChildren<QPushButton *>()) {
        if (button->text() == label) {
            button->click();
            return true;
        }
    }
    return false;
}

// Runs the deletions a closed checker scheduled.
void settle()
{
    // The tests do not return to an event loop between steps, so pending deleteLater() calls would
    // wait. Asking for this event type explicitly carries them out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A file that cannot be opened gives empty data, so a search for a word in it fails.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test fills a local QTextEdit, calls checkSpelling() and then acts on the visible checker
// through its buttons, as a user would. The dictionary and the user's words are loaded once and
// shared by all tests, whereas the box recorder and the setting for quoted text are renewed for
// each. walk() suits tests that care just about where the checker stops; the others press the
// buttons one by one.
class TestSpellDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void replaceKeepsCase_data();
    void replaceKeepsCase();
    void replaceByDoubleClickedSuggestion();
    void replaceAllFixesLaterOccurrencesInTheirCase();
    void ignoreLastsOneCheck();
    void addedWordIsSavedAndKnownNextTime();
    void stops_data();
    void stops();
    void startAtTheCaretChecksTheWholeWordUnderIt();
    void textWithoutMistakesOnlySaysComplete();
    void closingForgetsTheCheck();
    void replacementKeepsTheWordsFormat();
    void layout();

private:
    // The words the checker stops at, pressing "&Ignore" at each.
    QStringList walk(QTextEdit &editor, bool fromCursor = false);

    // Created in init() and deleted in cleanup(), so it holds the boxes of the current test or
    // data row and no earlier ones.
    MessageBoxRecorder *m_boxes = nullptr;
};

void TestSpellDialog::initTestCase()
{
    QVERIFY2(QFile::exists(u"/usr/share/hunspell/en_GB.dic"_s),
             "the hunspell-en-gb package is needed (scripts/install-deps.sh)");
    QVERIFY(loadConfig(false));
    // Has to be in place before any check runs: the URL, host and mail rows of stops() expect no
    // stop inside an address.
    installSpellCheckUrlFinder();
    // The language is set first, because loading depends on it.
    setConfigString(Cfg::DictionaryLanguage, u"en-gb"_s);
    QVERIFY(Spell::loadDictionaries());
}

void TestSpellDialog::init()
{
    m_boxes = new MessageBoxRecorder;
    // stops() changes this setting, so it is put back for each row.
    setConfigBool(Cfg::SpellCheckQuotedText, true);
}

void TestSpellDialog::cleanup()
{
    delete m_boxes;
    m_boxes = nullptr;
    settle();
    // Runs after the test's local editor is gone and the pending deletions are done. A checker
    // still listed here would carry over into the next test.
    QVERIFY(Spell::openCheckers().isEmpty());
}

QStringList TestSpellDialog::walk(QTextEdit &editor, bool fromCursor)
{
    QStringList stops;
    if (!checkSpelling(&editor, fromCursor))
        return {u"<not started>"_s};
    // The checker is looked up anew each round, since pressing the button may have closed it. The
    // loop ends when none is visible.
    while (SpellChecker *checker = shownChecker(editor)) {
        stops.append(checker->currentWord());
        // The limit of 50 stops keeps a checker that does not advance from looping for ever.
        // "<stuck>" then appears in the compared list, as it does when the button is missing.
        if (stops.size() > 50 || !press(checker, u"&Ignore"_s))
            return stops << u"<stuck>"_s;
    }
    settle();
    return stops;
}

void TestSpellDialog::replaceKeepsCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("lower case") << u"the teh cat"_s << u"the"_s << u"the the cat"_s;
    // The typed "the" takes the shape of the word it replaces: "Teh" gives "The", and "TEH" in the
    // next row gives "THE".
    QTest::newRow("capital first letter") << u"Teh cat sat."_s << u"the"_s << u"The cat sat."_s;
    QTest::newRow("all capitals") << u"TEH CAT"_s << u"the"_s << u"THE CAT"_s;
    // A lower-case word imposes nothing, so the capitals typed by the user stay.
    QTest::newRow("typed capitals in a lower-case word")
            << u"a teh cat"_s << u"THE"_s << u"a THE cat"_s;
    QTest::newRow("two words for one") << u"Alot of cats"_s << u"a lot"_s << u"A lot of cats"_s;
    // Just the word goes; the blanks on both sides remain, hence two in a row.
    QTest::newRow("empty replacement deletes") << u"the teh cat"_s << QString() << u"the  cat"_s;
    // The apostrophe belongs to the word, so "dosn't" is replaced as a whole.
    QTest::newRow("apostrophe word")
            << u"It dosn't matter"_s << u"doesn't"_s << u"It doesn't matter"_s;
}

void TestSpellDialog::replaceKeepsCase()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    QTextEdit editor;
    editor.setPlainText(text);
    QVERIFY(checkSpelling(&editor, false));
    SpellChecker *checker = shownChecker(editor);
    QVERIFY(checker);
    QCOMPARE(checker->replacementEdit()->text(), checker->currentWord());
    // The misspelt word is shown selected in the editor.
    QCOMPARE(editor.textCursor().selectedText(), checker->currentWord());
    checker->replacementEdit()->setText(typed);
    QVERIFY(press(checker, u"&Replace"_s));
    // The text has a single mistake, so the check runs on to its end within the click and hides
    // the checker.
    QVERIFY(!shownChecker(editor));
    QCOMPARE(editor.toPlainText(), expected);
    QCOMPARE(m_boxes->texts(), QStringList{complete});
}

void TestSpellDialog::replaceByDoubleClickedSuggestion()
{
    QTextEdit editor;
    editor.setPlainText(u"Please Recieve this."_s);
    QVERIFY(checkSpelling(&editor, false));
    SpellChecker *checker = shownChecker(editor);
    QVERIFY(checker);
    QCOMPARE(checker->currentWord(), u"Recieve"_s);

    kQTreeWidget *list = checker->suggestionList();
    QTreeWidgetItem *receive = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // Compared without regard to case, since Hunspell may offer the word with the capital of
        // "Recieve".
        if (list->topLevelItem(i)->text(0).compare(u"receive"_s, Qt::CaseInsensitive) == 0)
            receive = list->topLevelItem(i);
    }
    QVERIFY(receive);
    // The list needs its final geometry before the position of an item can be used for mouse
    // events. visualItemRect() gives viewport coordinates, so the clicks go to the viewport.
    QVERIFY(QTest::qWaitForWindowExposed(checker));
    const QPoint at = list->visualItemRect(receive).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(checker->replacementEdit()->text(), receive->text(0));
    // The single click above just fills the edit field; the double click also replaces the word,
    // which ends the check.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(editor.toPlainText(), u"Please Receive this."_s);
    QCOMPARE(m_boxes->texts(), QStringList{complete});
}

void TestSpellDialog::replaceAllFixesLaterOccurrencesInTheirCase()
{
    QTextEdit editor;
    // Five occurrences in three paragraphs, in lower case, capitalised and in capitals. Each has
    // to come out in its own case from one typed "the".
    editor.setPlainText(u"teh one.\nTeh two, TEH three; teh.\nSee teh end."_s);
    QVERIFY(checkSpelling(&editor, false));
    SpellChecker *checker = shownChecker(editor);
    QVERIFY(checker);
    checker->replacementEdit()->setText(u"the"_s);
    QVERIFY(press(checker, u"Replace &All"_s));
    // One question for all of them.
    QVERIFY(!shownChecker(editor));
    QCOMPARE(editor.toPlainText(), u"the one.\nThe two, THE three; the.\nSee the end."_s);
    QCOMPARE(m_boxes->texts(), QStringList{complete});

    // The replacement is not remembered beyond the check.
    editor.setPlainText(u"teh"_s);
    QCOMPARE(walk(editor), QStringList{u"teh"_s});
}

void TestSpellDialog::ignoreLastsOneCheck()
{
    QTextEdit editor;
    editor.setPlainText(u"qwzxv and Qwzxv again, then zyxxq."_s);
    // "Qwzxv" is passed over because ignoring "qwzxv" covers the word in any case.
    QCOMPARE(walk(editor), (QStringList{u"qwzxv"_s, u"zyxxq"_s}));
    // Checked before the second walk, which adds another box.
    QCOMPARE(m_boxes->texts(), QStringList{complete});
    QCOMPARE(editor.toPlainText(), u"qwzxv and Qwzxv again, then zyxxq."_s);
    QCOMPARE(Spell::kindOf(u"qwzxv"_s), Spell::NotAWord);
    // A new check asks again.
    QCOMPARE(walk(editor), (QStringList{u"qwzxv"_s, u"zyxxq"_s}));
}

void TestSpellDialog::addedWordIsSavedAndKnownNextTime()
{
    const QString path = configPathOrEmpty(u"UserWords.en-gb"_s, false);
    QTextEdit editor;
    editor.setPlainText(u"Ask Zorblax and zorblax about flimwop."_s);
    QVERIFY(checkSpelling(&editor, false));
    SpellChecker *checker = shownChecker(editor);
    QVERIFY(checker);
    QCOMPARE(checker->currentWord(), u"Zorblax"_s);
    QVERIFY(press(checker, u"A&dd"_s));
    // Known at once, in any case: the next stop is the other word.
    checker = shownChecker(editor);
    QVERIFY(checker);
    QCOMPARE(checker->currentWord(), u"flimwop"_s);
    QVERIFY(press(checker, u"&Ignore"_s));
    QCOMPARE(m_boxes->texts(), QStringList{complete});
    // By the end of the check the word is on disk, in lower case. It is not removed afterwards, so
    // later tests must not use "zorblax" as an unknown word.
    QVERIFY(readFile(path).split('\n').contains("zorblax"));

    // Read back from the file by a fresh load.
    reloadSpellingDictionary();
    QCOMPARE(Spell::kindOf(u"zorblax"_s), Spell::UserWord);
    // "flimwop" was merely ignored last time and is asked about again.
    QCOMPARE(walk(editor), QStringList{u"flimwop"_s});
}

void TestSpellDialog::stops_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checkQuoted");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    QTest::newRow("URL") << u"See http://example.com/qwzxv/zyxxq now"_s << true << none;
    QTest::newRow("www host") << u"Try www.qwzxv.org today"_s << true << none;
    QTest::newRow("mail address") << u"Write to qwzxv@zyxxq.org soon"_s << true << none;
    QTest::newRow("word after a URL is checked")
            << u"http://example.com/a qwzxv"_s << true << QStringList{u"qwzxv"_s};
    QTest::newRow("quoted line not checked")
            << u"> qwzxv quoted\nzyxxq mine"_s << false << QStringList{u"zyxxq"_s};
    QTest::newRow("quoted line checked when asked")
            << u"> qwzxv quoted\nzyxxq mine"_s << true << QStringList{u"qwzxv"_s, u"zyxxq"_s};
    // Only "> " with the blank marks a quoted line, so this one is checked even though quoted text
    // is switched off.
    QTest::newRow("no blank after the quote mark")
            << u">qwzxv quoted"_s << false << QStringList{u"qwzxv"_s};
    QTest::newRow("words with digits") << u"abc123 qwzxv9 9zyxxq"_s << true << none;
    // One letter outside A to Z takes the whole word out of the check; "qwzxé" is not cut down to
    // "qwzx".
    QTest::newRow("letters outside A to Z") << u"naïvx qwzxé"_s << true << none;
    // An apostrophe between letters is part of the word, so the stop is "qwzxv's". One at the end
    // is not: the stop is "zyxxq".
    QTest::newRow("apostrophe inside a word")
            << u"don't qwzxv's zyxxq'"_s << true << QStringList{u"qwzxv's"_s, u"zyxxq"_s};
    // The parts are checked one by one: "well" is known, "knwn" is not.
    QTest::newRow("hyphen ends a word")
            << u"well-knwn qwzxv-zyxxq"_s << true << QStringList{u"knwn"_s, u"qwzxv"_s, u"zyxxq"_s};
    QTest::newRow("after brackets and quote marks")
            << u"(qwzxv) \"zyxxq\" 'flimwop' [blorf]"_s << true
            << QStringList{u"qwzxv"_s, u"zyxxq"_s, u"flimwop"_s, u"blorf"_s};
    QTest::newRow("after other marks")
            << u"Yes...qwzxv, #zyxxq <flimwop> --blorf"_s << true
            << QStringList{u"qwzxv"_s, u"zyxxq"_s, u"flimwop"_s, u"blorf"_s};
    QTest::newRow("across paragraphs and blank lines")
            << u"qwzxv\n\n\n  zyxxq\n"_s << true << QStringList{u"qwzxv"_s, u"zyxxq"_s};
    // A check of no text still counts as started and ends with the usual box.
    QTest::newRow("empty text") << QString() << true << none;
}

void TestSpellDialog::stops()
{
    QFETCH(QString, text);
    QFETCH(bool, checkQuoted);
    QFETCH(QStringList, expected);
    setConfigBool(Cfg::SpellCheckQuotedText, checkQuoted);
    QTextEdit editor;
    editor.setPlainText(text);
    // Joined, so that a failure shows the words.
    QCOMPARE(walk(editor).join(u'|'), expected.join(u'|'));
    // Ignoring must leave the text exactly as it was.
    QCOMPARE(editor.toPlainText(), text);
    QCOMPARE(m_boxes->texts(), QStringList{complete});
}

void TestSpellDialog::startAtTheCaretChecksTheWholeWordUnderIt()
{
    QTextEdit editor;
    editor.setPlainText(u"zyxxq first, qwzxv then flimwop."_s);
    QTextCursor caret = editor.textCursor();
    // Puts the caret behind the "q" of "qwzxv". The check has to go back to the start of that
    // word, or it would stop at "wzxv". "zyxxq" lies before the caret and is not visited, so the
    // check does not wrap round.
    caret.setPosition(int(editor.toPlainText().indexOf(u"wzxv"_s)));
    editor.setTextCursor(caret);
    QCOMPARE(walk(editor, true), (QStringList{u"qwzxv"_s, u"flimwop"_s}));
}

void TestSpellDialog::textWithoutMistakesOnlySaysComplete()
{
    QTextEdit editor;
    editor.setPlainText(u"A clean sentence, with colour and don't.\n> quoted text"_s);
    // True although no word was shown: the result says that the check could run, not that it found
    // a mistake.
    QVERIFY(checkSpelling(&editor, false));
    QVERIFY(!shownChecker(editor));
    QCOMPARE(m_boxes->texts(), QStringList{complete});
    settle();
    QVERIFY(!isSpellCheckerOpen(&editor));
}

void TestSpellDialog::closingForgetsTheCheck()
{
    QTextEdit editor;
    editor.setPlainText(u"qwzxv then zyxxq and teh end"_s);
    QVERIFY(checkSpelling(&editor, false));
    // A QPointer turns null when its object is deleted, which is how the test sees below that
    // closing really destroys the checker.
    QPointer<SpellChecker> checker = shownChecker(editor);
    QVERIFY(checker);
    QVERIFY(isSpellCheckerOpen(&editor));
    // "Replace All" and "Ignore" each leave something remembered for the rest of the check.
    // Closing at the third word must clear both, though the end of the text was not reached.
    checker->replacementEdit()->setText(u"something"_s);
    QVERIFY(press(checker, u"Replace &All"_s)); // qwzxv
    QVERIFY(press(checker, u"&Ignore"_s)); // zyxxq
    QCOMPARE(checker->currentWord(), u"teh"_s);
    QVERIFY(press(checker, u"Close"_s));
    settle();
    QVERIFY(checker.isNull());
    QVERIFY(!isSpellCheckerOpen(&editor));
    // Closing early is not a completed check, so no box appears. The replacement already made
    // stays in the text.
    QVERIFY(m_boxes->texts().isEmpty());
    QCOMPARE(editor.toPlainText(), u"something then zyxxq and teh end"_s);
    QCOMPARE(Spell::kindOf(u"zyxxq"_s), Spell::NotAWord);
    QCOMPARE(Spell::replacementFor(u"qwzxv"_s), QString());
}

void TestSpellDialog::replacementKeepsTheWordsFormat()
{
    QTextEdit editor;
    editor.setHtml(u"<p>plain <b>Teh</b> text</p>"_s);
    QVERIFY(checkSpelling(&editor, false));
    SpellChecker *checker = shownChecker(editor);
    QVERIFY(checker);
    checker->replacementEdit()->setText(u"the"_s);
    QVERIFY(press(checker, u"&Replace"_s));
    QCOMPARE(editor.toPlainText(), u"plain The text"_s);
    QTextCursor at(editor.document());
    // charFormat() describes the character before the cursor. "The" starts at 6, so position 8
    // reports on its "h", well inside the replaced word.
    at.setPosition(int(editor.toPlainText().indexOf(u"The"_s)) + 2);
    QCOMPARE(at.charFormat().fontWeight(), int(QFont::Bold));
}

void TestSpellDialog::layout()
{
    QTextEdit editor;
    editor.resize(500, 200);
    editor.setPlainText(u"Thank you for your mesage about the recieved parcel."_s);
    editor.show();
    QVERIFY(checkSpelling(&editor, false));
    SpellChecker *checker = shownChecker(editor);
    QVERIFY(checker);
    QVERIFY(QTest::qWaitForWindowExposed(checker));
    QCOMPARE(checker->windowTitle(), u"Check Spelling"_s);
    QVERIFY(checker->isModal());
    QCOMPARE(checker->parentWidget(), &editor);
    QCOMPARE(checker->currentWord(), u"mesage"_s);
    QVERIFY(checker->suggestionList()->topLevelItemCount() > 0);
    QCOMPARE(checker->suggestionList()->topLevelItem(0)->text(0), u"message"_s);
    QCOMPARE(checker->suggestionList()->headerItem()->text(0), u"Suggestions"_s);
    QPushButton *close = nullptr;
    QStringList labels;
    for (QPushButton *button : checker->findChildren<QPushButton *>()) {
        labels.append(button->text());
        if (button->text() == u"Close"_s)
            close = button;
    }
    // findChildren() follows the order in which the children were added, so this fixes the order
    // of the buttons as well as their labels.
    QCOMPARE(labels,
             (QStringList{u"&Replace"_s, u"Replace &All"_s, u"&Ignore"_s, u"A&dd"_s, u"Close"_s}));
    // close is still null if no button had that label, so it is tested first.
    QVERIFY(close && close->isDefault());
    // Every label fits its button.
    for (QPushButton *button : checker->findChildren<QPushButton *>())
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    // Taken while the checker is still on screen, hence before it is closed.
    QVERIFY(keepPicture(checker, u"spell-check"_s));
    QVERIFY(press(checker, u"Close"_s));
}

QUILLOMAR_TEST_MAIN(TestSpellDialog)

#include "tst_SpellDialog.moc"
