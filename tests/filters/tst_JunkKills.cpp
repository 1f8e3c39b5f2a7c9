#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "filters/JunkClassifier.h"
#include "filters/JunkData.h"

#include "support/ConfigFiles.h"
#include "support/KilledChild.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// The junk data killed part-way: a forked child saves (or loads) "Bayes"
// over and over and is killed with SIGKILL at a random moment; the test
// then loads as the program starts and checks that the classifier loads,
// with the counts of the last save the child finished or the one it was
// in, and all its tokens.

namespace {

constexpr int TokenCount = 60000;
constexpr int Kills = 20;

int g_reportFd = -1;

void report(quint32 good)
{
    const QByteArray line = "saved " + QByteArray::number(good) + '\n';
    (void)!::write(g_reportFd, line.constData(), size_t(line.size()));
}

// A classifier big enough that a save takes a while: every kill has a fair
// chance to land inside one.
void fill(JunkClassifier &classifier)
{
    classifier.clear();
    for (int i = 0; i < TokenCount; ++i)
        classifier.tokens()[u"token%1word"_s.arg(i)] = {quint32(i % 7), quint32(i % 5), 20000};
    classifier.setCounter(JunkClassifier::GoodMessages, 1);
    classifier.setDirty(true);
}

[[noreturn]] void saveForever()
{
    JunkClassifier &classifier = junkClassifier();
    for (;;) {
        classifier.count(JunkClassifier::GoodMessages);
        if (!saveJunkData())
            ::_exit(2);
        report(classifier.counter(JunkClassifier::GoodMessages));
    }
}

[[noreturn]] void loadForever()
{
    for (;;) {
        if (!loadJunkData())
            ::_exit(2);
    }
}

} // namespace

class TestJunkKills : public QObject
{
    Q_OBJECT

private slots:
    void killedAnywhere_data()
    {
        QTest::addColumn<bool>("whileLoading");
        QTest::newRow("killed while saving") << false;
        QTest::newRow("killed while loading") << true;
    }

    void killedAnywhere()
    {
        QFETCH(bool, whileLoading);
        for (const char *name : {"Bayes", "Bayes~", "Bayes.crash", "Bayes.backup"})
            QFile::remove(configFile(QString::fromLatin1(name)));
        setConfigInt(Cfg::BayesMaxTokens, 200000);
        fill(junkClassifier());
        QVERIFY(saveJunkData());
        QVERIFY(loadJunkData()); // makes the backup
        quint32 lastSaved = junkClassifier().counter(JunkClassifier::GoodMessages);

        auto *random = QRandomGenerator::global();
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        for (int round = 0; kills < Kills && round < 3 * Kills; ++round) {
            const KilledChild child = runAndKill(
                    [&](int reportFd) {
                        g_reportFd = reportFd;
                        if (whileLoading)
                            loadForever();
                        saveForever();
                    },
                    random->bounded(5000, 150000));
            QVERIFY(child.started);
            QVERIFY2(!WIFEXITED(child.status), "the child failed to save or load");
            if (child.killed)
                ++kills;
            const QByteArray &output = child.output;
            for (const QByteArray &line : output.split('\n')) {
                if (line.startsWith("saved "))
                    lastSaved = line.mid(6).toUInt();
            }

            // Start as the program does.
            junkClassifier().clear();
            junkClassifier().setDirty(false);
            QVERIFY(loadJunkData());
            const JunkClassifier &loaded = junkClassifier();
            const quint32 good = loaded.counter(JunkClassifier::GoodMessages);
            const QString context = u"after kill %1: %2 good, last saved %3"_s.arg(kills)
                                            .arg(good)
                                            .arg(lastSaved);
            // The save the kill interrupted may have reached its rename.
            QVERIFY2(good == lastSaved || good == lastSaved + 1, qPrintable(context));
            QVERIFY2(loaded.tokens().size() == size_t(TokenCount), qPrintable(context));
            QVERIFY2(!QFile::exists(configFile(u"Bayes.crash"_s)), qPrintable(context));
            lastSaved = good;
            // The next child starts from what was loaded, as a restart would.
            junkClassifier().setDirty(false);
        }
        QVERIFY2(kills >= Kills, qPrintable(QString::number(kills)));
        qInfo() << kills << "kills in" << clock.elapsed() << "ms";
    }

private:
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestJunkKills)
#include "tst_JunkKills.moc"
