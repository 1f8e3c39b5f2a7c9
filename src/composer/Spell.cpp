/*
 * Judges words and gathers suggestions by asking an in-memory word store first and Hunspell
 * second. The static methods share one instance, so a word added or ignored by one caller is known
 * to the next. A load fills the store from the plain list and then from the user's list, lookups
 * go by lower-case keys, and a save writes back just the entries marked as the user's. Loading has
 * to come first, as saving does nothing until it has succeeded. The free functions deal with the
 * language table, file names and the switch to another language.
 */
#include "composer/Spell.h"

#include "app/BoxPresenter.h"
#include "app/ApplicationTitle.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"
#include "app/SystemUtils.h"
#include "widgets/kQPopupMenu.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hunspell.hxx>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Language
{
    // Has to be in lower case: spellLanguageName lowers its argument but not this side of the
    // comparison.
    QLatin1StringView code;
    const char *name;
};

constexpr Language languages[] = {
        {"en-gb"_L1, "English (British)"},
        {"en-us"_L1, "English (American)"},
};

// Where distributions put Hunspell's dictionaries.
const QStringList systemHunspellDirectories = {
        u"/usr/share/hunspell"_s,
        u"/usr/local/share/hunspell"_s,
        u"/usr/share/myspell"_s,
        u"/usr/share/myspell/dicts"_s,
};

} // namespace

// Both are defined here, not in the header, because destroying the Hunspell pointer needs the
// complete type and the header merely declares it.
Spell::Spell() = default;
Spell::~Spell() = default;

Spell &Spell::instance()
{
    // Lives until the exit; the quit handling has saved the user words by
    // then, and a check cannot outlive the application's windows.
    static Spell spell;
    return spell;
}

// Cheap to call again after a success. A failure is not remembered, so the next call tries the
// files once more.
bool Spell::loadDictionaries()
{
    Spell &spell = instance();
    if (spell.m_loaded)
        return true;
    return spell.load();
}

bool Spell::load()
{
    m_languageCode = configString(Cfg::DictionaryLanguage);
    // The two sources load in separate statements so that a success of Hunspell does not skip the
    // plain list; either one is enough to count as loaded.
    const bool hunspellLoaded = loadHunspell(m_languageCode);
    const QString listPath = dictionaryPath(m_languageCode);
    const bool listLoaded = !listPath.isEmpty() && readWordFile(listPath, DictionaryWord);
    m_loaded = hunspellLoaded || listLoaded;
    if (m_loaded) {
        // The user's words are read after the plain list because a later entry replaces the kind
        // of an earlier one. A word in both files thus ends as UserWord; in the other order it
        // would become DictionaryWord and drop out of the next save.
        QString userPath = configPathOrEmpty(u"UserWords"_s, false);
        if (!userPath.isEmpty()) {
            // Before words were kept per language they lived in one file
            // without a suffix; it is read until the first save writes the
            // language's own.
            const QString withCode = userPath + u'.' + m_languageCode;
            if (QFileInfo::exists(withCode))
                userPath = withCode;
            (void)readWordFile(userPath, UserWord);
        }
    }
    // What was just read from disk needs no saving; addUserWord sets the flag again when the store
    // really changes.
    m_userWordsChanged = false;
    return m_loaded;
}

// Takes the first directory that holds both files in readable form. A missing pair is passed over
// silently, an unreadable one with a warning, and the search goes on in either case.
bool Spell::loadHunspell(const QString &code)
{
    // Dropped before the search, so that a failure leaves no dictionary rather than the previous
    // language's.
    m_hunspell.reset();
    const QString name = hunspellDictionaryName(code);
    if (name.isEmpty())
        return false;
    for (const QString &directory : hunspellDirectories()) {
        const QString base = directory + u'/' + name;
        const QFileInfo aff(base + u".aff"_s);
        const QFileInfo dic(base + u".dic"_s);
        if (!aff.isFile() || !dic.isFile())
            continue;
        // Hunspell cannot tell that it failed to read its files: it just
        // knows no words. Readability is checked here instead.
        if (!aff.isReadable() || !dic.isReadable()) {
            showWarning(u"Unable to open dictionary file"_s);
            continue;
        }
        const QByteArray affPath = QFile::encodeName(aff.filePath());
        const QByteArray dicPath = QFile::encodeName(dic.filePath());
        m_hunspell = std::make_unique<Hunspell>(affPath.constData(), dicPath.constData());
        // Hunspell takes and returns bytes in the encoding its dictionary declares, so the
        // encoding is kept for the two conversion helpers. One that declares none is treated as
        // UTF-8.
        m_hunspellEncoding = QByteArray::fromStdString(m_hunspell->get_dict_encoding());
        m_hunspellUtf8 = m_hunspellEncoding.compare("UTF-8", Qt::CaseInsensitive) == 0
                || m_hunspellEncoding.isEmpty();
        return true;
    }
    return false;
}

QString Spell::fromDictionaryEncoding(const std::string &text) const
{
    const QByteArrayView bytes(text.data(), qsizetype(text.size()));
    if (m_hunspellUtf8)
        return QString::fromUtf8(bytes);
    // A decoder is made for each call. When Qt does not know the encoding's name, the bytes are
    // read as Latin-1, and toDictionaryEncoding falls back the same way, so both directions agree.
    QStringDecoder decoder(m_hunspellEncoding.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

std::string Spell::toDictionaryEncoding(const QString &text) const
{
    if (m_hunspellUtf8)
        return text.toStdString();
    QStringEncoder encoder(m_hunspellEncoding.constData());
    if (!encoder.isValid())
        return text.toLatin1().toStdString();
    const QByteArray bytes = encoder.encode(text);
    return bytes.toStdString();
}

// The order matters: the save needs m_loaded still true and m_languageCode still naming the old
// language, since it returns early without the first and builds the file name from the second.
// load() then overwrites the code.
void reloadSpellingDictionary()
{
    Spell &spell = Spell::instance();
    if (!spell.m_loaded)
        return;
    (void)Spell::saveUserWords();
    spell.m_loaded = false;
    spell.m_userWordsChanged = false;
    // Without this the old language's words would go on being accepted. Ignored words go too,
    // while the remembered replacements stay.
    spell.m_words.clear();
    spell.m_hunspell.reset();
    spell.load();
}

bool Spell::saveUserWords()
{
    Spell &spell = instance();
    if (!spell.m_userWordsChanged || !spell.m_loaded)
        return true;
    const QString path = configPathOrEmpty(u"UserWords."_s + spell.m_languageCode, false);
    if (path.isEmpty())
        return false;
    QByteArray data;
    // Words are written in the local 8-bit encoding, the one readWordFile decodes. Their order in
    // the file follows the hash and is not sorted.
    for (auto it = spell.m_words.cbegin(); it != spell.m_words.cend(); ++it) {
        if (it.value() == UserWord)
            data += it.key().toLocal8Bit() + '\n';
    }
    QString error;
    if (!writeFileAtomically(path, data, &error)) {
        showMessageBox(BoxIcon::Warning, applicationTitle(), u"Unable to write user dictionary"_s,
                       error, nullptr);
        return false;
    }
    // Cleared after a successful write and not before, so that a failed save is tried again.
    spell.m_userWordsChanged = false;
    return true;
}

bool Spell::isCorrect(const QString &word)
{
    return kindOf(word) != NotAWord;
}

// The store is asked by lower-case form, Hunspell with the word as written. Once "Paris" is
// ignored, "paris" and "PARIS" pass as well, whereas Hunspell applies its own rules on capitals.
Spell::Kind Spell::kindOf(const QString &word)
{
    Spell &spell = instance();
    const auto found = spell.m_words.constFind(word.toLower());
    if (found != spell.m_words.cend())
        return found.value();
    if (spell.m_hunspell && !word.isEmpty()
        && spell.m_hunspell->spell(spell.toDictionaryEncoding(word)))
        return DictionaryWord;
    return NotAWord;
}

QStringList Spell::suggestions(const QString &word)
{
    Spell &spell = instance();
    const QString lower = word.toLower();
    // For "recieve", 7 letters, the root is 2.64 and the limit 2: keys of 5 to 9 letters are
    // compared, and "receive" is kept at distance 2, two substitutions.
    const int limit = int(std::sqrt(double(lower.size())));

    struct Near
    {
        int distance;
        QString word;
    };
    std::vector<Near> near;
    for (auto it = spell.m_words.cbegin(); it != spell.m_words.cend(); ++it) {
        if (it.value() == IgnoredWord)
            continue;
        // Words whose lengths differ by more than the limit cannot be
        // within it: the distance is at least the difference.
        if (std::abs(it.key().size() - lower.size()) > limit)
            continue;
        const int d = spell.distance(lower, it.key());
        if (d <= limit)
            near.push_back({d, it.key()});
    }
    // Equal distances are ordered by the word itself, because the hash yields its entries in no
    // fixed order and the list would otherwise vary between runs.
    std::sort(near.begin(), near.end(), [](const Near &a, const Near &b) {
        return a.distance != b.distance ? a.distance < b.distance : a.word < b.word;
    });

    QStringList result;
    QSet<QString> seen;
    for (const Near &n : near) {
        result.append(n.word);
        seen.insert(n.word);
    }
    if (spell.m_hunspell && !word.isEmpty()) {
        // Hunspell's suggestions keep their own capitals but are compared in lower case: "Paris"
        // is left out when the store already offered "paris" or holds it as ignored.
        for (const std::string &s : spell.m_hunspell->suggest(spell.toDictionaryEncoding(word))) {
            const QString suggestion = spell.fromDictionaryEncoding(s);
            const QString key = suggestion.toLower();
            if (suggestion.isEmpty() || seen.contains(key)
                || spell.m_words.value(key, NotAWord) == IgnoredWord)
                continue;
            seen.insert(key);
            result.append(suggestion);
        }
    }
    return result;
}

// Sets the changed flag only when the store was altered, so adding a known word causes no needless
// write.
void Spell::addUserWord(const QString &word)
{
    Spell &spell = instance();
    const QString lower = word.toLower();
    const auto found = spell.m_words.find(lower);
    if (found == spell.m_words.end()) {
        spell.m_words.insert(lower, UserWord);
    } else if (found.value() == IgnoredWord) {
        found.value() = UserWord;
    } else {
        return;
    }
    spell.m_userWordsChanged = true;
}

// Leaves the changed flag alone, since saving skips ignored words. A word the store already holds
// keeps its kind, so a user word cannot be downgraded here.
void Spell::ignoreWord(const QString &word)
{
    Spell &spell = instance();
    const QString lower = word.toLower();
    if (!spell.m_words.contains(lower))
        spell.m_words.insert(lower, IgnoredWord);
}

void Spell::forgetIgnoredWords()
{
    Spell &spell = instance();
    spell.m_words.removeIf([](const auto &entry) { return entry.value() == IgnoredWord; });
}

void Spell::addReplaceAll(const QString &word, const QString &replacement)
{
    instance().m_replacements.insert(word.toLower(), replacement.toLower());
}

QString Spell::replacementFor(const QString &word)
{
    return instance().m_replacements.value(word.toLower());
}

void Spell::forgetReplacements()
{
    instance().m_replacements.clear();
}

bool Spell::readWordFile(const QString &path, Kind kind)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        showWarning(u"Unable to open dictionary file"_s);
        return false;
    }
    const QString text = QString::fromLocal8Bit(file.readAll());
    addWords(text.split(u'\n'), kind);
    return true;
}

// Does not mark the user words as changed; that would make each load lead to a save. Callers
// loading several files must put the kind that should win last.
void Spell::addWords(const QStringList &lines, Kind kind)
{
    Spell &spell = instance();
    spell.m_words.reserve(spell.m_words.size() + lines.size());
    for (const QString &line : lines) {
        if (line.startsWith(u'#'))
            continue;
        spell.m_words.insert(line.toLower(), kind);
    }
}

// Replaces the default search list instead of adding to it, and takes effect at the next load; a
// dictionary already in use stays.
void Spell::setHunspellDirectories(const QStringList &directories)
{
    instance().m_hunspellDirectories = directories;
}

QStringList Spell::hunspellDirectories()
{
    const Spell &spell = instance();
    if (!spell.m_hunspellDirectories.isEmpty())
        return spell.m_hunspellDirectories;
    QStringList directories;
    const QString fromEnvironment = qEnvironmentVariable("DICPATH");
    // The environment's directories come first and so win over the installed and system ones.
    // Empty parts are skipped: "/a::/b" gives two directories, where an empty one would point the
    // search at the root directory.
    for (const QString &directory : fromEnvironment.split(u':', Qt::SkipEmptyParts))
        directories.append(directory);
    const QString installed = installDirectoryPath(u"hunspell"_s);
    if (!installed.isEmpty())
        directories.append(installed);
    directories.append(systemHunspellDirectories);
    return directories;
}

// Refers to the live list, so a loop during which a checker may unregister needs a copy.
const QList<SpellChecker *> &Spell::openCheckers()
{
    return instance().m_checkers;
}

// The list holds plain pointers and never deletes them; a checker has to unregister before it is
// destroyed.
void Spell::registerChecker(SpellChecker *checker)
{
    instance().m_checkers.append(checker);
}

void Spell::unregisterChecker(SpellChecker *checker)
{
    instance().m_checkers.removeAll(checker);
}

bool Spell::hasHunspellDictionary()
{
    return instance().m_hunspell != nullptr;
}

// Fills a table of n + 1 rows and m + 1 columns, stored row after row, where cell (i, j) is the
// distance between the first i characters of a and the first j of b. For "cat" and "cut" that is
// 16 cells, and the last one, table[15], holds 1.
int Spell::distance(const QString &a, const QString &b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    if (n == 0)
        return int(m);
    if (m == 0)
        return int(n);
    const size_t columns = size_t(m) + 1;
    const size_t needed = (size_t(n) + 1) * columns;
    // Old values may remain in the buffer: the first row and column are set anew, and each other
    // cell is written before it is read. As the buffer is shared, two computations must not run at
    // the same time.
    if (m_distanceScratch.size() < needed)
        m_distanceScratch.resize(needed);
    int *table = m_distanceScratch.data();
    for (size_t j = 0; j < columns; ++j)
        table[j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        int *row = table + size_t(i) * columns;
        const int *above = row - columns;
        row[0] = int(i);
        const QChar ca = a.at(i - 1);
        for (qsizetype j = 1; j <= m; ++j) {
            // The three ways to reach a cell: from the diagonal, free when the characters match;
            // from above, deleting one of a; from the left, inserting one of b.
            const int substitution = above[j - 1] + (ca == b.at(j - 1) ? 0 : 1);
            row[j] = std::min({above[j] + 1, row[j - 1] + 1, substitution});
        }
    }
    return table[needed - 1];
}

int levenshteinDistance(const QString &a, const QString &b)
{
    return Spell::instance().distance(a, b);
}

QString dictionaryPath(const QString &code)
{
    return installDirectoryPath(code + u".dict"_s);
}

QStringList spellLanguageCodes()
{
    QStringList codes;
    for (const Language &language : languages)
        codes.append(language.code);
    return codes;
}

QString spellLanguageName(const QString &code)
{
    const QString lower = code.toLower();
    for (const Language &language : languages) {
        if (lower == language.code)
            return QString::fromLatin1(language.name);
    }
    return code;
}

QString chooseDictionaryLanguage(const QString &current)
{
    const QStringList codes = spellLanguageCodes();
    kQPopupMenu menu;
    for (int i = 0; i < codes.size(); ++i) {
        // The position in codes serves as the menu id, which lets the result index the list
        // directly. A result outside the list's range means no choice and keeps current.
        menu.insertItem(spellLanguageName(codes.at(i)), i);
        if (QAction *action = menu.actionForId(i)) {
            action->setCheckable(true);
            action->setChecked(codes.at(i) == current);
        }
    }
    const int chosen = menu.exec(QCursor::pos());
    return chosen >= 0 && chosen < codes.size() ? codes.at(chosen) : current;
}

// Returns an empty name for a code it rejects, such as "", "en--gb" or "../x", and loadHunspell
// then looks for no files.
QString hunspellDictionaryName(const QString &code)
{
    // "en-gb" -> "en_GB": Hunspell's files are named by language and
    // region, the region in capitals.
    // The code comes from the options file: anything but letters and
    // digits between the hyphens could reach outside the dictionaries'
    // directories.
    const QStringList parts = code.split(u'-');
    for (const QString &part : parts) {
        if (part.isEmpty())
            return QString();
        for (const QChar c : part) {
            if (c.unicode() > 127 || !c.isLetterOrNumber())
                return QString();
        }
    }
    QString name = parts.first().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i)
        name += u'_' + parts.at(i).toUpper();
    return name;
}
