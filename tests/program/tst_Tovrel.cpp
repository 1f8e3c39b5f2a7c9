/*
 * Packs argument lists into one start-up message, unpacks them again, and drives the application
 * object through one whole run from start-up to quitting. The parsing tests call the static
 * message functions directly; the others go through the application instance, which is shared by
 * the whole process. Requests to open a URL collect in a shared list, so tests compare its size
 * before and after a call. Slots run in the order they are declared: the sample files must exist
 * before the rows build paths to them, and the run that ends in the quit sequence comes last
 * because that sequence works once per process.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/TextUtils.h"
#include "program/Tovrel.h"
#include "mainwindow/MainWindow.h"
#include "support/ConfigFiles.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "viewer/URL.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <csignal>

class TestTovrel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_files;
    // Builds a path inside the temporary folder without creating anything, so it also serves for a
    // file that must be missing.
    QString file(const QString &name) const { return m_files.path() + QLatin1Char('/') + name; }

    // The cast is unchecked and relies on the application instance being a Tovrel, the class
    // handed to the main macro at the end.
    static Tovrel *app() { return static_cast<Tovrel *>(QCoreApplication::instance()); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // Empty files are enough, since the parser's answers depend on whether a path exists. One
        // name holds a blank, which is also what separates words in a message.
        for (const char *name : {"a.txt", "b c.txt", "letter.eml"}) {
            QFile f(file(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    void startupMessageCarriesEveryArgumentWhole_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("url") << QStringList{QStringLiteral("-url"),
                                            QStringLiteral("mailto:a@example.org")};
        QTest::newRow("path with blanks")
                << QStringList{QStringLiteral("/home/me/My Files/a b.txt")};
        QTest::newRow("backslashes and quotes")
                << QStringList{QStringLiteral("\"C:\\Mail\\x.eml\""), QStringLiteral("\\")};
        QTest::newRow("tab, line feed and carriage return")
                << QStringList{QStringLiteral("a\tb\nc\rd")};
        // Arguments that already look like escapes must come back letter for letter, so the
        // backslash itself has to be escaped as well.
        QTest::newRow("escape look-alikes")
                << QStringList{QStringLiteral("\\s\\t\\n"), QStringLiteral("s")};
        QTest::newRow("non-ASCII")
                << QStringList{QStringLiteral("-email"), QStringLiteral("jürgen@例え.jp")};
    }

    void startupMessageCarriesEveryArgumentWhole()
    {
        QFETCH(QStringList, arguments);
        const QString message = Tovrel::buildStartupMessage(arguments);
        QVERIFY(!message.contains(QLatin1Char('\t')) && !message.contains(QLatin1Char('\n')));
        QStringList back;
        // Splitting at blanks works because blanks inside an argument are escaped: "/home/me/My
        // Files/a b.txt" must come back as one word, not as three. Skipping empty parts lets an
        // empty message give an empty list.
        for (const QString &word : message.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            back.append(unescapeField(word, true));
        QCOMPARE(back, arguments);
    }

    void parseMessage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("attachments");
        const QString a = file(QStringLiteral("a.txt"));
        const QString bc = file(QStringLiteral("b c.txt"));
        const QString letter = file(QStringLiteral("letter.eml"));
        QTest::newRow("url") << QStringList{QStringLiteral("-url"),
                                            QStringLiteral("mailto:x@y.org")}
                             << QStringLiteral("mailto:x@y.org") << QStringList();
        QTest::newRow("email is an address, not a file")
                << QStringList{QStringLiteral("-email"), QStringLiteral("x@y.org")}
                << QStringLiteral("mailto:x@y.org") << QStringList();
        QTest::newRow("url with two files")
                << QStringList{QStringLiteral("-url"), QStringLiteral("mailto:x@y.org"), a, bc}
                << QStringLiteral("mailto:x@y.org") << QStringList{a, bc};
        QTest::newRow("bare file alone") << QStringList{bc} << QString() << QStringList{bc};
        QTest::newRow("attach switch")
                << QStringList{QStringLiteral("-attach"), a} << QString() << QStringList{a};
        // A path that does not exist is dropped silently instead of becoming an attachment.
        QTest::newRow("missing file dropped")
                << QStringList{file(QStringLiteral("nope"))} << QString() << QStringList();
        // The file given with -file becomes a file URL in the url field and not an attachment, and
        // it displaces the mailto address before it.
        QTest::newRow("file wins over url")
                << QStringList{QStringLiteral("-url"), QStringLiteral("mailto:x@y.org"),
                               QStringLiteral("-file"), letter}
                << QUrl::fromLocalFile(letter).toString() << QStringList();
        // For a path such as /tmp/a.txt the argument is "\tmp\a.txt" with its quotes. The parser
        // has to take off the quotes and turn the backslashes into slashes before it looks for the
        // file.
        QTest::newRow("quoted path with backslashes") << QStringList{
                QLatin1Char('"') + QString(a).replace(QLatin1Char('/'), QLatin1Char('\\'))
                + QLatin1Char('"')} << QString() << QStringList{a};
        QTest::newRow("quoted url")
                << QStringList{QStringLiteral("-url"), QStringLiteral("\"mailto:q@y.org\"")}
                << QStringLiteral("mailto:q@y.org") << QStringList();
        QTest::newRow("later url replaces earlier")
                << QStringList{QStringLiteral("-url"), QStringLiteral("mailto:1@y.org"),
                               QStringLiteral("-email"), QStringLiteral("2@y.org")}
                << QStringLiteral("mailto:2@y.org") << QStringList();
        // The switch has no word after it, so the url stays empty.
        QTest::newRow("url as last word")
                << QStringList{QStringLiteral("-url")} << QString() << QStringList();
        // The unknown switch is dropped alone; the word after it is still read as a file.
        QTest::newRow("unknown switch ignored")
                << QStringList{QStringLiteral("-zap"), a} << QString() << QStringList{a};
    }

    void parseMessage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, url);
        QFETCH(QStringList, attachments);
        // Going through buildStartupMessage() covers the escaping too, which the path with a blank
        // needs.
        const HandOffRequest request = Tovrel::parseMessage(Tovrel::buildStartupMessage(arguments));
        QCOMPARE(request.url, url);
        QCOMPARE(request.attachments, attachments);
    }

    void nulCharactersAreIgnored()
    {
        QString message = QStringLiteral("-url mailto:x@y.org");
        // Index 5 is just behind "-url ", so the NUL stands directly before the address, where it
        // would spoil the scheme if it were kept.
        message.insert(5, QChar(0));
        QCOMPARE(Tovrel::parseMessage(message).url, QStringLiteral("mailto:x@y.org"));
    }

    void emptyMessageOpensNothing()
    {
        const qsizetype before = URL::requests().size();
        app()->processMessage(QString());
        app()->processMessage(QStringLiteral("-zap"));
        QCOMPARE(URL::requests().size(), before);
        // An attachment without an address still opens one request, with the bare "mailto:" as its
        // URL.
        app()->processMessage(Tovrel::buildStartupMessage({file(QStringLiteral("a.txt"))}));
        QCOMPARE(URL::requests().size(), before + 1);
        QCOMPARE(URL::requests().last().url, QStringLiteral("mailto:"));
    }

    // Start-up, then SIGTERM during the event loop: the quit sequence runs
    // exactly once and saves the changed configuration.
    void startUpAndSigtermQuit()
    {
        // Written and closed before initialise(), so the settings are on disk when start-up looks
        // for them.
        QFile config(configStorePath());
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("AskDefaultMailClient=false\nAskDefaultNewsClient=false\nTrimLogs=5\nend\n");
        config.close();

        // Identities and accounts of an earlier run, so the first-start
        // wizard and questions stay away.
        QVERIFY(writeEarlierRunStores());

        // Set up before initialise() so that a question asked during start-up is counted.
        MessageBoxRecorder boxes;
        const qsizetype before = URL::requests().size();
        QVERIFY(app()->initialise(Tovrel::buildStartupMessage(
                {QStringLiteral("-url"), QStringLiteral("mailto:z@y.org")})));
        QVERIFY(boxes.requests().isEmpty());
        QVERIFY(mainWindow);
        QVERIFY(QFileInfo(configDirectory() + QStringLiteral("/Accounts")).isDir());
        QVERIFY(QFileInfo(configDirectory() + QStringLiteral("/Groups")).isDir());
        QCOMPARE(URL::requests().size(), before + 1);
        QCOMPARE(URL::requests().last().url, QStringLiteral("mailto:z@y.org"));
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

        QVERIFY(installSigtermHandler());
        // A save just now holds back the timer's saves for 5 seconds, so only
        // the quit sequence can write the change below.
        setConfigInt(Cfg::TrimLogs, 1, true);
        // 4321 differs from the 5 in the file and the 1 saved just before, so finding it later
        // shows which save wrote it.
        setConfigInt(Cfg::TrimLogs, 4321);
        // Raised from a timer so the signal arrives while exec() runs, and well inside the 5
        // seconds without timer saves.
        QTimer::singleShot(1500, [] { ::raise(SIGTERM); });
        // A fallback: if the signal does not end the loop, exit code 99 fails the comparison below
        // instead of leaving the test hanging.
        QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
        QCOMPARE(app()->exec(), 0);
        QVERIFY(app()->tickCount() >= 1);
        QVERIFY(readFileBytes(configStorePath()).contains("TrimLogs=4321\n"));

        // Once per process: a later call saves nothing more.
        setConfigInt(Cfg::TrimLogs, 2);
        // A second save would replace 4321 with the 2 set just above.
        app()->slotAboutToQuit();
        QVERIFY(readFileBytes(configStorePath()).contains("TrimLogs=4321\n"));
    }
};

QUILLOMAR_TEST_MAIN_WITH_APP(Tovrel, TestTovrel)
#include "tst_Tovrel.moc"
