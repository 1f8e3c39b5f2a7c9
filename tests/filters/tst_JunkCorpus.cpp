#include "app/Config.h"
#include "filters/JunkClassifier.h"
#include "message/Message.h"

#include "support/Corpora.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The adaptive classifier on real mail: the SpamAssassin corpus, trained on
// easy-ham-1 and spam-1 and judged on easy-ham-2, hard-ham-1 and spam-2 at
// the default threshold. The bounds sit a little below what the classifier
// reaches, so that a change that makes it judge worse fails here.

namespace {

// The messages of one corpus folder, in name order, without the mbox
// "From " line the corpus keeps in front of each.
QList<QByteArray> corpusMessages(const QString &folder)
{
    QList<QByteArray> messages;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({u"*.txt"_s}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        if (bytes.startsWith("From ")) {
            const qsizetype end = bytes.indexOf('\n');
            bytes.remove(0, end < 0 ? bytes.size() : end + 1);
        }
        messages.append(bytes);
    }
    return messages;
}

struct Verdicts
{
    int total = 0;
    int junk = 0;
    int unsure = 0; // scored from 10 below the threshold to 9 above it
};

Verdicts judge(const QList<QByteArray> &messages)
{
    Verdicts verdicts;
    const int threshold = configInt(Cfg::BayesThreshold);
    for (const QByteArray &bytes : messages) {
        Message message(bytes);
        const int score = junkScore(message);
        ++verdicts.total;
        verdicts.junk += score >= threshold ? 1 : 0;
        verdicts.unsure += score >= threshold - 10 && score < threshold + 10 ? 1 : 0;
    }
    return verdicts;
}

double percent(int part, int whole)
{
    return whole ? 100.0 * part / whole : 0;
}

} // namespace

class TestJunkCorpus : public QObject
{
    Q_OBJECT

private slots:
    void realMail()
    {
        QString folder;
        QUILLOMAR_REQUIRE_CORPUS(u"spamassassin"_s, folder);
        junkClassifier().clear();
        setConfigInt(Cfg::BayesThreshold, 50);
        setConfigInt(Cfg::BayesMaxTokens, 200000);

        QElapsedTimer clock;
        clock.start();
        const QList<QByteArray> goodTraining = corpusMessages(folder + u"/easy-ham-1"_s);
        const QList<QByteArray> junkTraining = corpusMessages(folder + u"/spam-1"_s);
        QCOMPARE(goodTraining.size(), 2500);
        QCOMPARE(junkTraining.size(), 500);
        for (const QByteArray &bytes : goodTraining) {
            Message message(bytes);
            trainJunk(message, false);
        }
        for (const QByteArray &bytes : junkTraining) {
            Message message(bytes);
            trainJunk(message, true);
        }
        QCOMPARE(classifierGoodCount(true), 2500u);
        QCOMPARE(classifierJunkCount(true), 500u);

        const Verdicts easyHam = judge(corpusMessages(folder + u"/easy-ham-2"_s));
        const Verdicts hardHam = judge(corpusMessages(folder + u"/hard-ham-1"_s));
        const Verdicts spam = judge(corpusMessages(folder + u"/spam-2"_s));
        qInfo("%zu tokens learnt; trained and judged in %lld ms", junkClassifier().tokens().size(),
              clock.elapsed());
        qInfo("easy ham called junk: %d of %d (%.1f%%), unsure %d", easyHam.junk, easyHam.total,
              percent(easyHam.junk, easyHam.total), easyHam.unsure);
        qInfo("hard ham called junk: %d of %d (%.1f%%), unsure %d", hardHam.junk, hardHam.total,
              percent(hardHam.junk, hardHam.total), hardHam.unsure);
        qInfo("spam caught: %d of %d (%.1f%%), unsure %d", spam.junk, spam.total,
              percent(spam.junk, spam.total), spam.unsure);

        QCOMPARE(easyHam.total, 1400);
        QCOMPARE(hardHam.total, 250);
        QCOMPARE(spam.total, 1396);
        QVERIFY2(percent(easyHam.junk, easyHam.total) <= EasyHamCalledJunk,
                 "more easy ham called junk than before");
        QVERIFY2(percent(hardHam.junk, hardHam.total) <= HardHamCalledJunk,
                 "more hard ham called junk than before");
        QVERIFY2(percent(spam.junk, spam.total) >= SpamCaught, "less spam caught than before");
    }

private:
    // Percentages a little worse than the classifier reaches (easy ham 0.1
    // called junk, hard ham 32.8, spam 81.4 caught).
    static constexpr double EasyHamCalledJunk = 0.5;
    static constexpr double HardHamCalledJunk = 36;
    static constexpr double SpamCaught = 79;
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestJunkCorpus)
#include "tst_JunkCorpus.moc"
