#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

// Copies the headers and sources under source into target, keeping their
// folders, so that a test can plant a file in a copy of the real tree.
bool copySourceTree(const QString &source, const QString &target)
{
    QDirIterator files(source, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString copy = target + QLatin1Char('/') + QDir(source).relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(path, copy))
            return false;
    }
    return true;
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

    // A copy of the program's own tree with one wrong include planted in a
    // folder below the windows: the check knows each folder of the windows
    // and of the start-up wiring by its name alone, and the folders the
    // address book's records, the calendar's store and the outgoing
    // messages left the windows for as services.
    void plantedUpwardInclude_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("below");
        QTest::newRow("core's windows")
                << "store" << "store/Group.h" << "appui/LogViewer.h" << "ui" << "store";
        QTest::newRow("transfer windows") << "store" << "store/Group.h"
                                          << "transferui/FetcherStatus.h" << "ui" << "store";
        QTest::newRow("widget toolkit")
                << "store" << "store/Group.h" << "widgets/kQDialog.h" << "ui" << "store";
        QTest::newRow("start-up wiring")
                << "store" << "store/Group.h" << "program/Tovrel.h" << "program" << "store";
        QTest::newRow("contacts: contact editor")
                << "contacts" << "contacts/Contact.h" << "addressbook/ContactEditor.h" << "ui"
                << "services";
        QTest::newRow("contacts: widget toolkit") << "contacts" << "contacts/VCard.h"
                                                  << "widgets/OpenFileName.h" << "ui" << "services";
        QTest::newRow("events: due-events dialog")
                << "events" << "events/CalendarEntry.h" << "calendar/dialogs/EventAlarm.h" << "ui"
                << "services";
        QTest::newRow("events: calendar window") << "events" << "events/CalendarStore.h"
                                                 << "calendar/CalendarWindow.h" << "ui"
                                                 << "services";
        QTest::newRow("outgoing: compose window")
                << "outgoing" << "outgoing/OutgoingMessage.h" << "composer/SendWindow.h" << "ui"
                << "services";
        QTest::newRow("outgoing: URL handler") << "outgoing" << "outgoing/OutgoingText.h"
                                               << "viewer/URL.h" << "ui" << "services";
        QTest::newRow("outgoing: start-up wiring")
                << "outgoing" << "outgoing/OutboxEntry.h" << "program/Tovrel.h" << "program"
                << "services";
    }

    void plantedUpwardInclude()
    {
        QFETCH(QString, folder);
        QFETCH(QString, own);
        QFETCH(QString, header);
        QFETCH(QString, layer);
        QFETCH(QString, below);
        // One copy serves every row: each plants its file and takes it away.
        if (!m_tree) {
            m_tree = std::make_unique<QTemporaryDir>();
            QVERIFY(m_tree->isValid());
            QVERIFY(copySourceTree(Root + QStringLiteral("/../src"), m_tree->path()));
        }
        const QString tree = m_tree->path();
        // The planted file opens as the folder's own files do, with one of its headers.
        QVERIFY(QFile::exists(tree + u'/' + own));
        const QString plantedPath = folder + QStringLiteral("/Planted.cpp");
        QFile planted(tree + u'/' + plantedPath);
        QVERIFY(planted.open(QIODevice::WriteOnly));
        const auto removePlanted = qScopeGuard([&planted] { planted.remove(); });
        const QByteArray text = QByteArray("#include \"") + own.toUtf8()
                + QByteArray("\"\n#include \"") + header.toUtf8() + QByteArray("\"\n");
        QVERIFY(planted.write(text) == text.size());
        planted.close();
        const CheckRun run = runCheck({tree, QStringLiteral("--waivers"),
                                       Root + QStringLiteral("/../scripts/layer-waivers.txt")});
        QVERIFY2(run.output.contains(plantedPath + QStringLiteral(":2: includes ") + header
                                     + QStringLiteral(", a header of the ") + layer
                                     + QStringLiteral(" layer above ") + below),
                 qPrintable(run.output));
        QCOMPARE(run.exitCode, 1);
    }

private:
    std::unique_ptr<QTemporaryDir> m_tree;
};

QUILLOMAR_TEST_MAIN(TestLayerCheck)
#include "tst_LayerCheck.moc"
