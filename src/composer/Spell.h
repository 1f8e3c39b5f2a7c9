#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Hunspell;
class SpellChecker;

// The spelling engine of the process: one instance, made on first use and
// destroyed at exit. It knows a word when Hunspell's dictionary for the
// language accepts it or when the word store below holds it.
//
// The word store maps a word in lower case to its kind. It holds the words
// of an optional plain word list (the language code followed by ".dict" in
// the installation directory, one word a line), the user's own words
// ("UserWords." followed by the code, in the configuration directory) and
// the words ignored during the current check. Hunspell's words are never
// copied into it: Hunspell checks affixes and case itself.
//
// Ignored words and the replacements remembered by "Replace All" last only
// while a check runs; user words last and are saved.
class Spell : public QObject
{
    Q_OBJECT
public:
    enum Kind {
        NotAWord = 0, // neither Hunspell nor the store knows it
        DictionaryWord = 1,
        IgnoredWord = 2,
        UserWord = 4,
    };

    ~Spell() override;

    // Loads Hunspell's dictionary of DictionaryLanguage, the ".dict" list
    // and the user words, once. False when no dictionary of either sort
    // could be loaded; the user words alone do not count.
    static bool loadDictionaries();
    // Writes the user words when they changed, atomically (the file is
    // replaced in one rename, never removed first). False after a warning
    // when the file could not be written; the words stay marked changed,
    // so the next save tries again.
    static bool saveUserWords();

    // Whether the word as written is correctly spelt: the store holds its
    // lower-case form (any kind), or Hunspell accepts it. False while no
    // dictionary is loaded.
    static bool isCorrect(const QString &word);
    // What the store or Hunspell knows of the word: the store's kind of its
    // lower-case form, else DictionaryWord when Hunspell accepts it, else
    // NotAWord.
    static Kind kindOf(const QString &word);

    // Suggestions for a misspelt word, best first: the store's dictionary
    // and user words within the edit distance limit (the square root of the
    // word's length, rounded down), nearest first, then Hunspell's in its
    // own order. Ignored words are never suggested; no word twice.
    static QStringList suggestions(const QString &word);

    // A word not yet known to the store becomes a user word; an ignored one
    // is promoted, since the user has now asked to keep it. Dictionary and
    // user words keep their kind.
    static void addUserWord(const QString &word);
    // Stores a word not yet in the store as ignored until the check ends.
    static void ignoreWord(const QString &word);
    static void forgetIgnoredWords();
    // Remembers "Replace All": word -> replacement, both in lower case.
    static void addReplaceAll(const QString &word, const QString &replacement);
    // The remembered replacement of the word's lower-case form; empty when
    // none.
    static QString replacementFor(const QString &word);
    static void forgetReplacements();

    // Reads a word file into the store as kind. A missing file is false
    // without a message; one that exists but cannot be read warns "Unable
    // to open dictionary file".
    static bool readWordFile(const QString &path, Kind kind);
    // Stores each line whole (not trimmed, the empty one included) in
    // lower case as kind, except comment lines starting with "#". A later
    // entry replaces the kind of an earlier one.
    static void addWords(const QStringList &lines, Kind kind);

    // The directories searched for Hunspell's "<xx_YY>.aff" and ".dic"
    // files, in order. Empty (the default) means $DICPATH's directories,
    // the installation directory's "hunspell" folder and the system's.
    static void setHunspellDirectories(const QStringList &directories);
    static QStringList hunspellDirectories();

    // The checkers open now, oldest first.
    static const QList<SpellChecker *> &openCheckers();
    static void registerChecker(SpellChecker *checker);
    static void unregisterChecker(SpellChecker *checker);

    // For tests and diagnostics: whether Hunspell's dictionary is in use.
    static bool hasHunspellDictionary();

private:
    Spell();
    static Spell &instance();
    bool load();
    bool loadHunspell(const QString &code);
    QString fromDictionaryEncoding(const std::string &text) const;
    std::string toDictionaryEncoding(const QString &text) const;
    int distance(const QString &a, const QString &b);

    QHash<QString, Kind> m_words;
    bool m_loaded = false;
    bool m_userWordsChanged = false;
    QString m_languageCode; // whose files were loaded
    QMap<QString, QString> m_replacements; // lower case -> lower case
    QList<SpellChecker *> m_checkers;
    std::unique_ptr<Hunspell> m_hunspell;
    bool m_hunspellUtf8 = true;
    QByteArray m_hunspellEncoding;
    QStringList m_hunspellDirectories;
    // Shared by every distance computation; grows, never shrinks.
    std::vector<int> m_distanceScratch;

    friend int levenshteinDistance(const QString &a, const QString &b);
    friend void reloadSpellingDictionary();
};

// The Levenshtein edit distance (insertions, deletions and substitutions of
// unequal characters all cost 1; characters compared exactly, case
// included); the length of the other text when one is empty.
int levenshteinDistance(const QString &a, const QString &b);

// The plain word list of a language: its code followed by ".dict" in the
// installation directory.
QString dictionaryPath(const QString &code);

// The language table, in order: "en-gb" "English (British)", "en-us"
// "English (American)".
QStringList spellLanguageCodes();
// The table's name of the code (compared in lower case); the code itself
// when the table has none.
QString spellLanguageName(const QString &code);
// A menu of every language at the mouse, the current one checked; the
// chosen code, or current when nothing was chosen.
QString chooseDictionaryLanguage(const QString &current);
// After the options changed: when a dictionary is loaded, saves the user
// words and loads everything again for the language now chosen; nothing
// while none is loaded.
void reloadSpellingDictionary();
// Hunspell's name of a code: "en-gb" -> "en_GB".
QString hunspellDictionaryName(const QString &code);
