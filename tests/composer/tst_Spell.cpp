// The spelling engine with the real Hunspell dictionaries: what each kind of
// word counts as, the user's words saved atomically and read back, the
// suggestions of Hunspell and of the user's own words, and a language
// without any dictionary.

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/Registry.h"
#include "composer/Spell.h"
#include "composer/SpellChecker.h"
#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

QString configFile(const QString &name)
{
    return configPathOrEmpty(name, false);
}

// Truncating drops any former contents, and comparing with data.size() turns a short write into a
// failure. Empty data succeeds as well: it leaves a file of zero bytes, which is a different
// set-up from having no file.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A file that cannot be opened gives the marker "<missing>", so a comparison fails with a telling
// text instead of passing for an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Reduces a word list to its set of lines, so that comparisons do not depend on the order in which
// words were saved. The final newline makes split() return an empty last piece, which is skipped:
// "a\nb\n" gives {a, b}.
QSet<QByteArray> lineSet(const QByteArray &data)
{
    QSet<QByteArray> lines;
    for (const QByteArray &line : data.split('\n')) {
        if (!line.isEmpty())
            lines.insert(line);
    }
    return lines;
}

} // namespace

// Drives the Spell functions, whose loaded words, ignored words and change mark outlive a single
// test. init() therefore runs before each test function and each data row, and goes through
// freshStart() to a state without word files. Tests that need files call freshStart() again with
// their contents, then compare kinds, suggestions or the saved file. A test that changes the
// language or the files itself must reload before it looks at the result.
class TestSpell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void wordKinds_data();
    void wordKinds();
    void userWordsSavedAndReadBack();
    void wordsWithoutLanguageSuffixAreReadUntilTheFirstSave();
    void failedSaveKeepsTheOldFileAndTriesAgain_data();
    void failedSaveKeepsTheOldFileAndTriesAgain();
    void hunspellSuggestions_data();
    void hunspellSuggestions();
    void ownWordSuggestionsWithinTheDistanceLimit_data();
    void ownWordSuggestionsWithinTheDistanceLimit();
    void distance_data();
    void distance();
    void missingDictionary_data();
    void missingDictionary();
    void languageTable();

private:
    // Saves what the last test left, then starts again from the files now
    // on disk.
    void freshStart(const QString &language, const QByteArray &dictionary,
                    const QByteArray &userWords, const QString &userCode = QString());

    // Stands in as the installation directory: initTestCase() registers its path and freshStart()
    // puts the ".dict" lists there. The directory is deleted together with the test object.
    QTemporaryDir m_install;
};

void TestSpell::initTestCase()
{
    QVERIFY(m_install.isValid());
    QVERIFY(loadConfig(false));
    // The ".dict" lists are looked for in the installation directory.
    QVERIFY(writeRegistryString(RegistryRoot::LocalMachine, u"Software\\drovantel\\Tovrel"_s,
                                u"InstallDir"_s, m_install.path()));
    // The dictionaries come from the system, so a missing package would show up as many puzzling
    // wrong kinds. A failure in initTestCase() keeps QtTest from running the test functions, and
    // the message names the package instead.
    QVERIFY2(QFile::exists(u"/usr/share/hunspell/en_GB.dic"_s),
             "the hunspell-en-gb package is needed (scripts/install-deps.sh)");
    QVERIFY2(QFile::exists(u"/usr/share/hunspell/en_US.dic"_s),
             "the hunspell-en-us package is needed (scripts/install-deps.sh)");
}

void TestSpell::init()
{
    // missingDictionary() points the search at a temporary directory that is gone when it returns.
    // The empty list undoes that, and has to come before freshStart(), which already loads.
    Spell::setHunspellDirectories({});
    freshStart(u"en-gb"_s, QByteArray(), QByteArray());
}

void TestSpell::freshStart(const QString &language, const QByteArray &dictionary,
                           const QByteArray &userWords, const QString &userCode)
{
    // This first reload must precede the removals. Words still waiting to be saved are written
    // now, under the old language, and the files are then deleted; the other way round, the last
    // test's words would reappear on disk.
    reloadSpellingDictionary();
    // These are the codes whose files get cleaned up. A test that writes files under another code
    // has to add it here, or they survive into later tests.
    for (const QString &code : {u"en-gb"_s, u"en-us"_s, u"xx-yy"_s}) {
        QFile::remove(m_install.filePath(code + u".dict"_s));
        QFile::remove(configFile(u"UserWords."_s + code));
    }
    QFile::remove(configFile(u"UserWords"_s));
    // Null means no file, while an empty but non-null array creates an empty file. The same holds
    // for userWords below.
    if (!dictionary.isNull())
        QVERIFY(writeFile(m_install.filePath(language + u".dict"_s), dictionary));
    // userCode files the words under a language other than the configured one; left empty, both
    // are the same.
    if (!userWords.isNull())
        QVERIFY(writeFile(configFile(u"UserWords."_s + (userCode.isEmpty() ? language : userCode)),
                          userWords));
    setConfigString(Cfg::DictionaryLanguage, language);
    // The second reload comes after the files and the setting are in place, so that the load below
    // reads the new ones. Its result is dropped because missingDictionary() expects it to fail;
    // tests that need a dictionary check the result themselves.
    reloadSpellingDictionary();
    (void)Spell::loadDictionaries();
}

void TestSpell::wordKinds_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("dictionary"); // the ".dict" list; null for none
    QTest::addColumn<QByteArray>("userWords"); // null for no file
    QTest::addColumn<QStringList>("ignored");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("kind");

    // A default-constructed array is null, so freshStart() writes no file for it.
    const QByteArray none;
    const QStringList no;
    QTest::newRow("British spelling in British")
            << u"en-gb"_s << none << none << no << no << u"colour"_s << int(Spell::DictionaryWord);
    QTest::newRow("American spelling in British")
            << u"en-gb"_s << none << none << no << no << u"color"_s << int(Spell::NotAWord);
    QTest::newRow("American spelling in American")
            << u"en-us"_s << none << none << no << no << u"color"_s << int(Spell::DictionaryWord);
    QTest::newRow("capitalised dictionary word")
            << u"en-gb"_s << none << none << no << no << u"Colour"_s << int(Spell::DictionaryWord);
    QTest::newRow("all capitals dictionary word")
            << u"en-gb"_s << none << none << no << no << u"COLOUR"_s << int(Spell::DictionaryWord);
    QTest::newRow("word with affix") << u"en-gb"_s << none << none << no << no << u"colouring"_s
                                     << int(Spell::DictionaryWord);
    // Capitals are forgiven in one direction: "Colour" passes for "colour", but "london" does not
    // pass for "London".
    QTest::newRow("proper name needs its capital")
            << u"en-gb"_s << none << none << no << no << u"london"_s << int(Spell::NotAWord);
    QTest::newRow("unknown word") << u"en-gb"_s << none << none << no << no << u"qwzxv"_s
                                  << int(Spell::NotAWord);
    // The list spells the word "Quillomar" and the row asks for "quillomar", so entries of the
    // list match in any case. The line starting with "#" is skipped.
    QTest::newRow("word of the .dict list")
            << u"en-gb"_s << QByteArray("# our words\nQuillomar\nflurbish\n") << none << no << no
            << u"quillomar"_s << int(Spell::DictionaryWord);
    // The word asked for includes the "#", so it would be found if the line had been stored as it
    // stands.
    QTest::newRow("comment line of the .dict list is no word")
            << u"en-gb"_s << QByteArray("#flurbish\n") << none << no << no << u"#flurbish"_s
            << int(Spell::NotAWord);
    // The entry is "zork" with a blank behind it. Lines are not trimmed, so plain "zork" does not
    // match.
    QTest::newRow("line taken whole, blanks included")
            << u"en-gb"_s << QByteArray("zork \n") << none << no << no << u"zork"_s
            << int(Spell::NotAWord);
    QTest::newRow("user word from the file") << u"en-gb"_s << none << QByteArray("zorblax\n") << no
                                             << no << u"ZORBLAX"_s << int(Spell::UserWord);
    // A word in both files counts as the user's. Compare the last row, where a word of the list is
    // added during the session and stays a dictionary word.
    QTest::newRow("user word also in the .dict list becomes a user word")
            << u"en-gb"_s << QByteArray("zorblax\n") << QByteArray("zorblax\n") << no << no
            << u"zorblax"_s << int(Spell::UserWord);
    QTest::newRow("user words of the other language are not read")
            << u"en-us"_s << none << none << no << no << u"zorblax"_s << int(Spell::NotAWord);
    QTest::newRow("ignored word") << u"en-gb"_s << none << none << QStringList{u"Frobnitz"_s} << no
                                  << u"frobnitz"_s << int(Spell::IgnoredWord);
    QTest::newRow("added word") << u"en-gb"_s << none << none << no << QStringList{u"Frobnitz"_s}
                                << u"frobnitz"_s << int(Spell::UserWord);
    QTest::newRow("added after being ignored becomes a user word")
            << u"en-gb"_s << none << none << QStringList{u"frobnitz"_s}
            << QStringList{u"frobnitz"_s} << u"frobnitz"_s << int(Spell::UserWord);
    QTest::newRow("ignoring a user word keeps it a user word")
            << u"en-gb"_s << none << QByteArray("frobnitz\n") << QStringList{u"frobnitz"_s} << no
            << u"frobnitz"_s << int(Spell::UserWord);
    QTest::newRow("adding a .dict word keeps it a dictionary word")
            << u"en-gb"_s << QByteArray("flurbish\n") << none << no << QStringList{u"flurbish"_s}
            << u"flurbish"_s << int(Spell::DictionaryWord);
}

void TestSpell::wordKinds()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, dictionary);
    QFETCH(QByteArray, userWords);
    QFETCH(QStringList, ignored);
    QFETCH(QStringList, added);
    QFETCH(QString, word);
    QFETCH(int, kind);

    // User words are written under the British code whatever the row's
    // language, so that the American row shows the languages kept apart.
    freshStart(language, dictionary, userWords, u"en-gb"_s);
    QVERIFY(Spell::loadDictionaries());

    // Ignoring comes before adding; the row "added after being ignored" depends on this order.
    for (const QString &w : ignored)
        Spell::ignoreWord(w);
    for (const QString &w : added)
        Spell::addUserWord(w);
    // The kinds are compared as int because the data column is int and QCOMPARE wants the same
    // type on both sides.
    QCOMPARE(int(Spell::kindOf(word)), kind);
    QCOMPARE(Spell::isCorrect(word), kind != Spell::NotAWord);

    // Ignored words never outlive the check; user words stay.
    Spell::forgetIgnoredWords();
    // Only a word that was merely ignored changes here: "frobnitz" falls from IgnoredWord to
    // NotAWord, but stays a UserWord in the row that also added it.
    QCOMPARE(int(Spell::kindOf(word)), kind == Spell::IgnoredWord ? int(Spell::NotAWord) : kind);
}

void TestSpell::userWordsSavedAndReadBack()
{
    freshStart(u"en-gb"_s, QByteArray(), QByteArray("first\n"));
    const QString path = configFile(u"UserWords.en-gb"_s);

    // Added with a capital, yet expected in the file as "zorblax": user words are stored in lower
    // case.
    Spell::addUserWord(u"Zorblax"_s);
    Spell::addUserWord(u"frobnitz"_s);
    // Hunspell knows this word already, and it is still expected in the saved file. The ignored
    // "passing" is not.
    Spell::addUserWord(u"colour"_s);
    Spell::ignoreWord(u"passing"_s);
    QVERIFY(Spell::saveUserWords());
    QCOMPARE(lineSet(readFile(path)), (QSet<QByteArray>{"first", "zorblax", "frobnitz", "colour"}));
    QVERIFY(readFile(path).endsWith('\n'));
    QVERIFY(!QFile::exists(path + u'~'));

    // Read back by a fresh load, in the language they belong to only.
    reloadSpellingDictionary();
    QCOMPARE(Spell::kindOf(u"zorblax"_s), Spell::UserWord);
    QCOMPARE(Spell::kindOf(u"passing"_s), Spell::DictionaryWord);
    setConfigString(Cfg::DictionaryLanguage, u"en-us"_s);
    reloadSpellingDictionary();
    QCOMPARE(Spell::kindOf(u"zorblax"_s), Spell::NotAWord);

    // Nothing changed: the file is not rewritten.
    setConfigString(Cfg::DictionaryLanguage, u"en-gb"_s);
    reloadSpellingDictionary();
    // Removing the file makes a needless write visible: saveUserWords() has to report success
    // without bringing the file back.
    QVERIFY(QFile::remove(path));
    QVERIFY(Spell::saveUserWords());
    QVERIFY(!QFile::exists(path));
}

void TestSpell::wordsWithoutLanguageSuffixAreReadUntilTheFirstSave()
{
    const QString plain = configFile(u"UserWords"_s);
    // init() left no file with a language suffix, so the plain one is the one to be read. The
    // reload is needed because init() has already loaded without it.
    QVERIFY(writeFile(plain, "oldword\n"));
    reloadSpellingDictionary();
    QCOMPARE(Spell::kindOf(u"oldword"_s), Spell::UserWord);

    Spell::addUserWord(u"newword"_s);
    QVERIFY(Spell::saveUserWords());
    // The first save carries the old words over into the file with the suffix, next to the new
    // one, and leaves the plain file as it was.
    QCOMPARE(lineSet(readFile(configFile(u"UserWords.en-gb"_s))),
             (QSet<QByteArray>{"oldword", "newword"}));
    QCOMPARE(readFile(plain), QByteArray("oldword\n"));

    // The file with the suffix wins from now on.
    QVERIFY(writeFile(plain, "zzstale\n"));
    reloadSpellingDictionary();
    QCOMPARE(Spell::kindOf(u"zzstale"_s), Spell::NotAWord);
    QCOMPARE(Spell::kindOf(u"newword"_s), Spell::UserWord);
}

// Each row makes another step of the save fail. The outcome has to be the same for all four: a
// warning, the old file intact and no "~" file left.
void TestSpell::failedSaveKeepsTheOldFileAndTriesAgain_data()
{
    QTest::addColumn<FailingFileOperations::Operation>("operation");
    QTest::newRow("open") << FailingFileOperations::Open;
    QTest::newRow("write") << FailingFileOperations::Write;
    QTest::newRow("sync") << FailingFileOperations::Sync;
    QTest::newRow("rename") << FailingFileOperations::Rename;
}

void TestSpell::failedSaveKeepsTheOldFileAndTriesAgain()
{
    QFETCH(FailingFileOperations::Operation, operation);
    freshStart(u"en-gb"_s, QByteArray(), QByteArray("kept\n"));
    const QString path = configFile(u"UserWords.en-gb"_s);
    Spell::addUserWord(u"zorblax"_s);

    MessageBoxRecorder boxes;
    FailingFileOperations failing(operation, ENOSPC);
    failing.setPathFilter("UserWords");
    FileOperations::setCurrent(&failing);
    // The result is kept in a variable so that the failing operations are taken out again before
    // any check. A QVERIFY that failed in between would return from the test and leave a pointer
    // to a destroyed local object installed.
    const bool saved = Spell::saveUserWords();
    FileOperations::setCurrent(nullptr);

    QVERIFY(!saved);
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().first().icon, BoxIcon::Warning);
    QVERIFY2(boxes.texts().first().startsWith(u"Unable to write user dictionary\n"_s),
             qPrintable(boxes.texts().first()));
    QCOMPARE(readFile(path), QByteArray("kept\n"));
    QVERIFY(!QFile::exists(path + u'~'));

    // Still marked changed: the next save writes it.
    QVERIFY(Spell::saveUserWords());
    QCOMPARE(lineSet(readFile(path)), (QSet<QByteArray>{"kept", "zorblax"}));
}

void TestSpell::hunspellSuggestions_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected");

    QTest::newRow("swapped letters") << u"en-gb"_s << u"recieve"_s << u"receive"_s;
    QTest::newRow("missing letter") << u"en-gb"_s << u"acomodation"_s << u"accommodation"_s;
    QTest::newRow("British form") << u"en-gb"_s << u"colur"_s << u"colour"_s;
    // "colour" is a mistake under en-us, so the British spelling has to lead to the American one.
    QTest::newRow("British form in American") << u"en-us"_s << u"colour"_s << u"color"_s;
    QTest::newRow("capital kept by Hunspell") << u"en-gb"_s << u"Recieve"_s << u"Receive"_s;
}

void TestSpell::hunspellSuggestions()
{
    QFETCH(QString, language);
    QFETCH(QString, word);
    QFETCH(QString, expected);
    freshStart(language, QByteArray(), QByteArray());
    QStringList suggestions = Spell::suggestions(word);
    // The word must be among the first three suggestions; its exact rank is left to Hunspell.
    QVERIFY2(suggestions.mid(0, 3).contains(expected), qPrintable(suggestions.join(u", ")));
    // removeDuplicates() returns how many entries it removed, so 0 shows that there were none. It
    // changes the list, which is why the list is not const.
    QCOMPARE(suggestions.removeDuplicates(), 0);
}

void TestSpell::ownWordSuggestionsWithinTheDistanceLimit_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected"); // own words, in order

    // Own words: zab zzb (3 letters), zorb zorbx (4), zorblaxian (10).
    QTest::newRow("3 letters: distance 1 only") << u"zax"_s << QStringList{u"zab"_s};
    // "zab" (drop the r) and "zorb" (a to o) are both at distance 1 from "zarb", "zorbx" at 2. The
    // tie is expected in this order.
    QTest::newRow("4 letters: distance 2 too, nearest first")
            << u"zarb"_s << QStringList{u"zab"_s, u"zorb"_s, u"zorbx"_s};
    // Three substitutions lead to "zorblaxian": u to o, e to a, and u to a.
    QTest::newRow("10 letters: distance 3") << u"zurblexiun"_s << QStringList{u"zorblaxian"_s};
    QTest::newRow("case does not matter")
            << u"ZARB"_s << QStringList{u"zab"_s, u"zorb"_s, u"zorbx"_s};
    QTest::newRow("too far") << u"qqqqqq"_s << QStringList();
    // "zzb" is just 1 away but ignored, and "zab" is 2 away, which is over the limit for three
    // letters.
    QTest::newRow("ignored words are never suggested") << u"zzx"_s << QStringList();
}

void TestSpell::ownWordSuggestionsWithinTheDistanceLimit()
{
    QFETCH(QString, word);
    QFETCH(QStringList, expected);
    // The own words are split between the ".dict" list and the user file, so the suggestions have
    // to draw on both.
    freshStart(u"en-gb"_s, QByteArray("zab\nzorbx\n"), QByteArray("zorb\nzorblaxian\n"));
    Spell::ignoreWord(u"zzb"_s);
    // "zzb" is listed although it is ignored, so that it would turn up in found if it were
    // suggested. Words missing from this list are Hunspell's and are filtered out, with the order
    // kept.
    const QStringList own = {u"zab"_s, u"zzb"_s, u"zorb"_s, u"zorbx"_s, u"zorblaxian"_s};
    QStringList found;
    for (const QString &s : Spell::suggestions(word)) {
        if (own.contains(s))
            found.append(s);
    }
    QCOMPARE(found, expected);
    // They come before Hunspell's.
    QCOMPARE(Spell::suggestions(word).mid(0, expected.size()), expected);
}

void TestSpell::distance_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal") << u"word"_s << u"word"_s << 0;
    QTest::newRow("first empty") << QString() << u"word"_s << 4;
    QTest::newRow("second empty") << u"wo"_s << QString() << 2;
    QTest::newRow("substitution") << u"word"_s << u"ward"_s << 1;
    QTest::newRow("insertion") << u"word"_s << u"words"_s << 1;
    QTest::newRow("case counts") << u"Word"_s << u"word"_s << 1;
    // k to s, e to i, and a g at the end make 3.
    QTest::newRow("kitten") << u"kitten"_s << u"sitting"_s << 3;
    QTest::newRow("long after short (scratch grows)")
            << QString(200, u'a') << QString(150, u'a') + QString(50, u'b') << 50;
    // Has to follow the row with 200 letters, as it checks that what a long comparison left behind
    // does not disturb a short one. Swapped letters count as two steps, not one.
    QTest::newRow("short after long (scratch reused)") << u"ab"_s << u"ba"_s << 2;
}

void TestSpell::distance()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(levenshteinDistance(a, b), expected);
    // The distance must not depend on the order of the arguments; the swapped call also covers
    // deletions with the insertion row.
    QCOMPARE(levenshteinDistance(b, a), expected);
}

void TestSpell::missingDictionary_data()
{
    QTest::addColumn<QString>("language");
    // True leaves the usual Hunspell directories in place, false points the search at an empty
    // one. It does not tell whether the language has a dictionary.
    QTest::addColumn<bool>("hunspellFound");
    QTest::newRow("language without dictionary") << u"xx-yy"_s << true;
    QTest::newRow("Hunspell's files not installed") << u"en-gb"_s << false;
    QTest::newRow("hostile language code") << u"../../etc/passwd"_s << true;
}

void TestSpell::missingDictionary()
{
    QFETCH(QString, language);
    QFETCH(bool, hunspellFound);
    QTemporaryDir empty;
    // Must come before freshStart(), which loads the dictionaries.
    if (!hunspellFound)
        Spell::setHunspellDirectories({empty.path()});
    freshStart(language, QByteArray(), QByteArray());
    QVERIFY(!Spell::loadDictionaries());
    // With nothing loaded even a plain word counts as wrong, so a check would stop everywhere.
    // checkSpelling() is expected to refuse with a message instead, leaving the text alone.
    QVERIFY(!Spell::isCorrect(u"colour"_s));

    QTextEdit editor;
    editor.setPlainText(u"Some text with a mistaek."_s);
    MessageBoxRecorder boxes;
    QVERIFY(!checkSpelling(&editor, false));
    QCOMPARE(boxes.texts(), QStringList{u"There are no spelling dictionaries loaded"_s});
    QVERIFY(!isSpellCheckerOpen(&editor));
    QCOMPARE(editor.toPlainText(), u"Some text with a mistaek."_s);

    // The .dict list alone is enough.
    Spell::setHunspellDirectories({empty.path()});
    freshStart(u"en-gb"_s, QByteArray("some\ntext\n"), QByteArray());
    QVERIFY(Spell::loadDictionaries());
    QVERIFY(!Spell::hasHunspellDictionary());
    QVERIFY(Spell::isCorrect(u"Some"_s));
    // "colour" is not in the short list, which shows that Hunspell's dictionary plays no part
    // here.
    QVERIFY(!Spell::isCorrect(u"colour"_s));
}

void TestSpell::languageTable()
{
    QCOMPARE(spellLanguageCodes(), (QStringList{u"en-gb"_s, u"en-us"_s}));
    QCOMPARE(spellLanguageName(u"EN-GB"_s), u"English (British)"_s);
    QCOMPARE(spellLanguageName(u"en-us"_s), u"English (American)"_s);
    // A code outside the table comes back unchanged as its own name, but gives an empty dictionary
    // name, so no file name is formed from it.
    QCOMPARE(spellLanguageName(u"de-de"_s), u"de-de"_s);
    QCOMPARE(hunspellDictionaryName(u"en-gb"_s), u"en_GB"_s);
    QCOMPARE(hunspellDictionaryName(u"../x"_s), QString());
}

// The ".moc" include that follows is needed because the Q_OBJECT class is defined in this source
// file; without it the class has no meta-object code and the program does not link.
QUILLOMAR_TEST_MAIN(TestSpell)

#include "tst_Spell.moc"
