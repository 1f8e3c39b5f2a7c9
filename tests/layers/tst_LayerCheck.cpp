#include "support/TestEnvironment.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// The layer check that the test command runs over the source tree: it
// passes a tree whose folders include downwards only, and names the file,
// line and header of each wrong include, a cycle between folders of one
// layer, a folder in no layer, and a waiver that is no longer needed.

namespace {

const QString Root = QStringLiteral(QUILLOMAR_TEST_DATA);

struct CheckRun
{
    int exitCode = -1;
    QString output;
};

CheckRun runCheck(const QStringList &arguments)
{
    CheckRun run;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(python,
                  QStringList{Root + QStringLiteral("/../scripts/check-layers.py")} + arguments);
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

} // namespace

class TestLayerCheck : public QObject
{
    Q_OBJECT

private slots:
    void fixtureTrees_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("waivers");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reported");
        QTest::newRow("downward includes only") << "clean" << "" << 0 << "layers kept";
        QTest::newRow("message includes a window header")
                << "upward" << "" << 1
                << "message/Parser.cpp:3: includes widgets/Menu.h, a header of the ui layer "
                   "above message";
        QTest::newRow("waived upward include") << "upward" << "stale-waivers.txt" << 0
                                               << "1 upward include(s) still waived";
        QTest::newRow("waiver no longer needed")
                << "clean" << "stale-waivers.txt" << 1
                << "waiver no longer needed: message/Parser.cpp widgets/Menu.h";
        QTest::newRow("folders of one layer in a cycle")
                << "cycle" << "" << 1
                << "folders include each other in a cycle: accounts -> filters -> accounts";
        QTest::newRow("folder in no layer")
                << "stray" << "" << 1 << "plugins/Plugin.cpp: its folder belongs to no layer";
    }

    void fixtureTrees()
    {
        QFETCH(QString, tree);
        QFETCH(QString, waivers);
        QFETCH(int, exitCode);
        QFETCH(QString, reported);
        const QString data = Root + QStringLiteral("/layers/data/");
        QStringList arguments{data + tree + QStringLiteral("/src")};
        if (!waivers.isEmpty())
            arguments << QStringLiteral("--waivers") << data + waivers;
        const CheckRun run = runCheck(arguments);
        QVERIFY2(run.output.contains(reported), qPrintable(run.output));
        QCOMPARE(run.exitCode, exitCode);
    }

    // The program's own tree, as the test command checks it.
    void sourceTreeKeepsTheLayers()
    {
        const CheckRun run = runCheck({Root + QStringLiteral("/../src"), QStringLiteral("--waivers"),
                                       Root + QStringLiteral("/../scripts/layer-waivers.txt")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }
};

QUILLOMAR_TEST_MAIN(TestLayerCheck)
#include "tst_LayerCheck.moc"
