#pragma once

// Spell-checking a composed text: 200 KB of English prose in lines of about
// 72 characters (as a reply's body is) in which one word in a hundred is
// misspelt, checked from the start by the "Check Spelling" dialog with
// "&Ignore" pressed at every stop. Timed from the check's start to its end,
// loading the dictionaries included (the first check of a session loads
// them), the editor already filled. Beside it, in the same round, the
// yardstick: `hunspell -l -d en_GB` listing the misspelt words of the same
// text from a file. Apart from both, the engine's suggestions for every
// misspelt word are timed alone, which is what a stop costs beyond the
// walk.
//
// Targets: the check in at most 1.5 times hunspell plus 50 ms of
// suggestions per misspelt word, printed as the ratio of the check to that
// budget (at most 1.00); and the check without the suggestions' time in at
// most 1.5 times hunspell.
//
// runSpellBench needs a QApplication and a private home (the user's words
// are saved at the end of each check).

#include "BenchRounds.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "composer/Spell.h"
#include "composer/SpellChecker.h"
#include "program/SpellCheckUrls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>

struct SpellBenchText
{
    QString text;
    QStringList misspelt; // in the order they occur
};

// Plain lower-case words of Hunspell's British list that the engine
// accepts as they stand (some entries are valid only with an affix).
inline QStringList spellBenchWords()
{
    QFile file(QStringLiteral("/usr/share/hunspell/en_GB.dic"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray stem = lines.at(i).split('/').value(0).trimmed();
        if (stem.size() < 2 || stem.size() > 12)
            continue;
        bool plain = true;
        for (const char c : stem)
            plain = plain && c >= 'a' && c <= 'z';
        const QString word = QString::fromLatin1(stem);
        if (plain && Spell::isCorrect(word))
            words.append(word);
    }
    return words;
}

// Short words carry prose: without them the text is all rare words.
inline SpellBenchText makeSpellBenchText(qsizetype size, int misspeltEvery, quint32 seed)
{
    SpellBenchText out;
    const QStringList words = spellBenchWords();
    if (words.isEmpty())
        return out;
    const QStringList common
            = QStringLiteral("the of and a to in is that it was for on").split(QLatin1Char(' '));
    QRandomGenerator random(seed);
    QString line;
    bool sentenceStart = true;
    int wordCount = 0;
    out.text.reserve(size + 100);
    while (out.text.size() < size) {
        QString word = random.bounded(3) == 0 ? common.at(random.bounded(int(common.size())))
                                              : words.at(random.bounded(int(words.size())));
        if (++wordCount % misspeltEvery == misspeltEvery / 2) {
            // Two neighbouring letters swapped, or one doubled: the usual
            // typing slips, kept only when the engine rejects the result.
            for (int attempt = 0; attempt < 20; ++attempt) {
                QString slip = words.at(random.bounded(int(words.size())));
                if (slip.size() < 4)
                    continue;
                const int at = 1 + int(random.bounded(int(slip.size()) - 2));
                if (random.bounded(2) == 0)
                    std::swap(slip[at], slip[at + 1]);
                else
                    slip.insert(at, slip.at(at));
                if (!Spell::isCorrect(slip)) {
                    word = slip;
                    out.misspelt.append(slip);
                    break;
                }
            }
        }
        if (sentenceStart)
            word[0] = word.at(0).toUpper();
        sentenceStart = random.bounded(12) == 0;
        if (sentenceStart)
            word += u'.';
        else if (random.bounded(15) == 0)
            word += u',';
        if (!line.isEmpty() && line.size() + 1 + word.size() > 72) {
            out.text += line + u'\n';
            line.clear();
        }
        if (!line.isEmpty())
            line += u' ';
        line += word;
    }
    out.text += line + u'\n';
    return out;
}

// One check of the editor's text from the start, pressing "&Ignore" at each
// stop; the number of stops, or -1 when the check did not run.
inline int runSpellCheckIgnoringAll(QTextEdit &editor)
{
    QTextCursor start = editor.textCursor();
    start.movePosition(QTextCursor::Start);
    editor.setTextCursor(start);
    if (!checkSpelling(&editor, false))
        return -1;
    int stops = 0;
    for (;;) {
        SpellChecker *shown = nullptr;
        for (SpellChecker *checker : Spell::openCheckers()) {
            if (checker->editor() == &editor && checker->isVisible())
                shown = checker;
        }
        if (!shown)
            break;
        ++stops;
        shown->slotIgnore();
    }
    return stops;
}

inline bool runSpellBench(int rounds)
{
    const QString oldLanguage = configString(Cfg::DictionaryLanguage);
    const MessageBoxHandler oldHandler = messageBoxHandler();
    int boxes = 0;
    setMessageBoxHandler([&boxes](const MessageBoxRequest &request) {
        if (request.text != QLatin1String("Spell check complete"))
            std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        ++boxes;
        return MessageBoxAnswer{};
    });
    struct Restore
    {
        QString language;
        MessageBoxHandler handler;
        ~Restore()
        {
            setMessageBoxHandler(handler);
            setConfigString(Cfg::DictionaryLanguage, language);
            reloadSpellingDictionary();
        }
    } restore{oldLanguage, oldHandler};

    installSpellCheckUrlFinder();
    setConfigString(Cfg::DictionaryLanguage, QStringLiteral("en-gb"));
    reloadSpellingDictionary();
    if (!Spell::loadDictionaries()) {
        std::fprintf(stderr, "no en-gb dictionary (hunspell-en-gb)\n");
        return false;
    }
    const SpellBenchText sample = makeSpellBenchText(200 * 1024, 100, 20261216);
    if (sample.misspelt.isEmpty()) {
        std::fprintf(stderr, "no word list in /usr/share/hunspell\n");
        return false;
    }
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("text.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(sample.text.toUtf8()) < 0)
            return false;
    }

    QTextEdit editor;
    editor.setPlainText(sample.text);
    int stops = 0;
    int hunspellListed = 0;

    BenchRounds bench(rounds);
    const int check = bench.addTimedSide(QStringLiteral("check (Ignore at every stop)"), [&](int) {
        // The dictionaries are loaded again each round, as for the first
        // check of a session: hunspell loads its own every run.
        reloadSpellingDictionary();
        stops = runSpellCheckIgnoringAll(editor);
        return stops > 0;
    });
    const int hunspell = bench.addTimedSide(QStringLiteral("hunspell -l -d en_GB"), [&](int) {
        QProcess process;
        process.start(QStringLiteral("hunspell"),
                      {QStringLiteral("-l"), QStringLiteral("-d"), QStringLiteral("en_GB"), path});
        if (!process.waitForFinished(600000) || process.exitCode() != 0)
            return false;
        hunspellListed = int(process.readAllStandardOutput().count('\n'));
        return true;
    });
    const int suggestions = bench.addTimedSide(QStringLiteral("suggestions alone"), [&](int) {
        qsizetype total = 0;
        for (const QString &word : sample.misspelt)
            total += Spell::suggestions(word).size();
        return total > 0;
    });
    if (!bench.run())
        return false;

    std::printf("spell check of %lld characters, %lld misspelt words; the check stopped %d "
                "times, hunspell -l listed %d\n",
                static_cast<long long>(sample.text.size()),
                static_cast<long long>(sample.misspelt.size()), stops, hunspellListed);
    bench.print(check);
    bench.print(hunspell);
    bench.print(suggestions,
                QStringLiteral("%1 ms a word")
                        .arg(bench.median(suggestions) * 1000 / sample.misspelt.size(), 0, 'f', 1));

    const QList<double> &checks = bench.values(check);
    const QList<double> &yardsticks = bench.values(hunspell);
    const QList<double> &suggesting = bench.values(suggestions);
    QList<double> againstBudget;
    QList<double> walkAgainstHunspell;
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const double budget = 1.5 * yardsticks.at(i) + 0.05 * stops;
        againstBudget.append(checks.at(i) / budget);
        walkAgainstHunspell.append((checks.at(i) - suggesting.at(i)) / yardsticks.at(i));
    }
    printRatios("spell check / (1.5 x hunspell + 50 ms a word)", againstBudget, 1.0);
    printRatios("spell check without suggestions / hunspell", walkAgainstHunspell, 1.5);
    return true;
}
