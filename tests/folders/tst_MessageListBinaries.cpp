// Binaries posted in parts, decoded from the message list: uuencoded and
// yEnc postings made by the usual tools are fed to a real INN, fetched into
// the store (the yEnc bodies only when the decoding asks for them) and come
// out byte for byte; the names they are saved under are safe and never
// replace a file; damaged postings are named, their data still offered.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "folders/MessageColumns.h"
#include "message/Message.h"
#include "protocols/nntp/NNTPFetcher.h"
#include "store/Group.h"
#include "store/GroupRegistry.h"

#include "support/FetcherRecorder.h"
#include "support/InnServer.h"
#include "support/MessageBoxRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QByteArray randomFile(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Sorts the pane by subject, ascending, as a reader does before joining
// the parts of a posting: the parts then stand in the order of their "(n/m)"
// whatever the dates (the list's default, newest first, would put parts
// posted in a later second before the earlier ones).
bool sortBySubject(GroupViewer &pane)
{
    for (int position = 0; position < pane.columnCodes().size(); ++position) {
        if (pane.columnAt(position) == SubjectColumn) {
            pane.sortByPosition(position, true);
            return true;
        }
    }
    return false;
}

// stdout of a tool, or nothing (after a warning) when it fails.
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << program << "failed:" << process.readAllStandardError();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// uuencode's output for the file, cut into bodies of about equal numbers of
// lines, as posting tools split a large file.
QList<QByteArray> uuencodedParts(const QString &path, const QString &name, int parts)
{
    const QByteArray encoded = runTool(u"uuencode"_s, {path, name}).value_or(QByteArray());
    QList<QByteArray> lines = encoded.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QByteArray> bodies;
    const qsizetype per = (lines.size() + parts - 1) / parts;
    for (qsizetype at = 0; at < lines.size(); at += per)
        bodies.append(lines.mid(at, per).join('\n') + '\n');
    return bodies;
}

// A multipart yEnc posting made with the Python yenc module: one body per
// part with its own =ybegin/=ypart/=yend lines and checksums.
QList<QByteArray> yencParts(const QString &path, const QString &name, int parts,
                            const QString &outputStem)
{
    static const char script[] = R"(
import sys, yenc, zlib
data = open(sys.argv[1], 'rb').read()
name, parts, out = sys.argv[2], int(sys.argv[3]), sys.argv[4]
size = len(data)
chunk = (size + parts - 1) // parts
crc = zlib.crc32(data) & 0xffffffff
for i in range(parts):
    b, e = i * chunk, min(size, (i + 1) * chunk)
    enc = yenc.Encoder()
    enc.feed(data[b:e])
    enc.terminate()
    body = (b'=ybegin part=%d total=%d line=128 size=%d name=%s\r\n' % (i + 1, parts, size, name.encode())
            + b'=ypart begin=%d end=%d\r\n' % (b + 1, e)
            + enc.getEncoded()
            + b'=yend size=%d part=%d pcrc32=%s crc32=%08x\r\n' % (e - b, i + 1, enc.getCrc32().encode(), crc))
    open('%s.%d' % (out, i + 1), 'wb').write(body.replace(b'\r\n', b'\n'))
)";
    if (!runTool(u"/usr/bin/python3"_s,
                {u"-c"_s, QString::fromLatin1(script), path, name, QString::number(parts),
                 outputStem}))
        return {};
    QList<QByteArray> bodies;
    for (int i = 1; i <= parts; ++i)
        bodies.append(readAll(outputStem + u".%1"_s.arg(i)));
    return bodies;
}

} // namespace

class TestMessageListBinaries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        m_inn.addGroup(u"test.binaries.uu"_s);
        m_inn.addGroup(u"test.binaries.yenc"_s);
        QVERIFY2(m_inn.start(), qPrintable(m_inn.errorString()));
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        setConfigInt(Cfg::DisabledConfirmations, 0);
        m_boxes.clear();
        setConfigBool(Cfg::AutoFetchBodies, true);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_offered.clear();
        // Saving starts in the test's folder (the one remembered from the
        // test before is gone), and the user takes the name offered.
        setConfigString(Cfg::DefaultDirectory, m_dir->path());
        setSaveFileDialog([this](QWidget *, const QString &caption, const QString &startPath,
                                 const QString &, QString *) {
            m_offered << startPath;
            return caption == u"Save As"_s ? startPath : QString();
        });
    }

    void cleanup()
    {
        setSaveFileDialog({});
        setConfigString(Cfg::DefaultDirectory, QString());
        m_fetchers.clear();
        Account::clearAll();
    }

    // Four parts of a uuencoded file, fetched whole from INN, selected in
    // the list and decoded: the saved file is the original.
    void uuencodedPostingFromServer()
    {
        const QByteArray original = randomFile(150000, 1);
        const QString source = m_dir->filePath(u"source-uu"_s);
        QVERIFY(writeAll(source, original));
        const QList<QByteArray> bodies = uuencodedParts(source, u"holiday photo.jpg"_s, 4);
        QCOMPARE(bodies.size(), 4);
        QList<QByteArray> articles;
        for (int i = 0; i < 4; ++i)
            articles << InnServer::article(u"test.binaries.uu"_s,
                                           u"<uu.%1@quillomar.test>"_s.arg(i + 1),
                                           u"holiday photo.jpg (%1/4)"_s.arg(i + 1),
                                           "Here comes a part.\n\n" + bodies[i]);
        QVERIFY(m_inn.feed(articles));

        Account *account = newsAccount();
        Group *group = subscribe(account, "test.binaries.uu");
        QVERIFY(runTransfer(account));
        const QList<int> stored = group->allArticles();
        QCOMPARE(stored.size(), 4);

        GroupViewer pane(nullptr, false, false, nullptr);
        QVERIFY(pane.setGroup(group, GroupViewer::AllMode, false));
        QVERIFY(sortBySubject(pane));
        for (const int article : stored)
            pane.findRow(article)->setSelected(true);
        pane.uuDecodeSelected();

        QVERIFY2(m_boxes.texts().isEmpty(), qPrintable(m_boxes.texts().join(u'|')));
        QCOMPARE(m_offered.size(), 1);
        QCOMPARE(QFileInfo(m_offered.first()).fileName(), u"holiday_photo.jpg"_s);
        const QString saved = m_dir->filePath(u"holiday_photo.jpg"_s);
        QCOMPARE(readAll(saved), original);
        // The mode of the begin line is not applied.
        QVERIFY(!(QFileInfo(saved).permissions() & QFileDevice::ExeOwner));
    }

    // Three yEnc parts whose bodies stay on the server until the decoding
    // asks for them: they are fetched one after another and the file is
    // decoded once, after the last one came.
    void yencPostingFetchedOnDemand()
    {
        const QByteArray original = randomFile(200000, 2);
        const QString source = m_dir->filePath(u"source-y"_s);
        QVERIFY(writeAll(source, original));
        const QList<QByteArray> bodies =
                yencParts(source, u"archive.7z"_s, 3, m_dir->filePath(u"ypart"_s));
        QCOMPARE(bodies.size(), 3);
        QList<QByteArray> articles;
        for (int i = 0; i < 3; ++i)
            articles << InnServer::article(u"test.binaries.yenc"_s,
                                           u"<y.%1@quillomar.test>"_s.arg(i + 1),
                                           u"archive.7z (%1/3) yEnc"_s.arg(i + 1), bodies[i]);
        QVERIFY(m_inn.feed(articles));

        Account *account = newsAccount();
        Group *group = subscribe(account, "test.binaries.yenc");
        group->setFlag(Group::HeadersOnlyByDefault, true);
        QVERIFY(runTransfer(account));
        const QList<int> stored = group->allArticles();
        QCOMPARE(stored.size(), 3);
        for (const int article : stored)
            QVERIFY(group->isHeaderOnly(article));

        auto lasting = std::make_unique<NNTPFetcher>(account, nullptr, true);
        FetcherRecorder requests(lasting.get());
        account->setArticleFetcher(lasting.get());

        GroupViewer pane(nullptr, false, false, nullptr);
        QVERIFY(pane.setGroup(group, GroupViewer::AllMode, false));
        QVERIFY(sortBySubject(pane));
        for (const int article : stored)
            pane.findRow(article)->setSelected(true);
        pane.yDecodeSelected();
        QTRY_VERIFY_WITH_TIMEOUT(!m_offered.isEmpty(), 60000);
        QCOMPARE(m_offered.size(), 1);
        QCOMPARE(QFileInfo(m_offered.first()).fileName(), u"archive.7z"_s);
        QCOMPARE(m_boxes.texts(), QStringList());
        QCOMPARE(readAll(m_dir->filePath(u"archive.7z"_s)), original);

        lasting->finish();
        QVERIFY(requests.waitForEnd());
        account->setArticleFetcher(nullptr);
    }

    void localPostings_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("yEnc");
        QTest::addColumn<QString>("savedAs");  // empty: nothing offered
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("warning"); // start of the one warning, empty: none

        QTest::newRow("uuencode name climbing out, mode 755")
                << QByteArray("begin 755 ../../.profile\n#86)C\n`\nend\n") << false
                << u"_.-.profile"_s << QByteArray("abc") << QString();
        QTest::newRow("uuencode empty name")
                << QByteArray("begin 644  \n#86)C\n`\nend\n") << false << u"message"_s
                << QByteArray("abc") << QString();
        QTest::newRow("uuencode control characters in the name")
                << QByteArray("begin 644 a\x01\x1b[2Jb\n#86)C\n`\nend\n") << false
                << u"a__[2Jb"_s << QByteArray("abc") << QString();
        QTest::newRow("uuencode without end: named, still offered")
                << QByteArray("begin 644 cut.bin\n#86)C\n") << false << u"cut.bin"_s
                << QByteArray("abc") << u"The decoded file \"cut.bin\" may be damaged"_s;
        QTest::newRow("no uuencoded data") << QByteArray("Just text.\n") << false << QString()
                                           << QByteArray()
                                           << u"No uuencoded data was found"_s;
        QTest::newRow("yEnc checksum mismatch: named, still offered")
                << QByteArray("=ybegin line=128 size=3 name=/etc/passwd\n\x8b\x8c\x8d\n"
                              "=yend size=3 crc32=12345678\n")
                << true << u"_etc-passwd"_s << QByteArray("abc")
                << u"The decoded file \"_etc-passwd\" may be damaged"_s;
        QTest::newRow("no yEnc data") << QByteArray("begin 644 x\n#86)C\nend\n") << true
                                      << QString() << QByteArray()
                                      << u"No yEnc data was found"_s;
    }

    // Names from the posts become one safe component; a file of that name
    // already there is never replaced: the next free name is offered.
    void localPostings()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, yEnc);
        QFETCH(QString, savedAs);
        QFETCH(QByteArray, data);
        QFETCH(QString, warning);
        auto *group = new Group(u"Posts"_s, Group::FolderType, nullptr);
        QVERIFY(group->storeMessage(Message("From: a@b.org\nSubject: s\n\n" + body)) > 0);
        QString expected;
        if (!savedAs.isEmpty()) {
            QVERIFY(writeAll(m_dir->filePath(savedAs), "earlier file"));
            expected = QFileInfo(uniqueFileName(m_dir->filePath(savedAs))).fileName();
        }
        GroupViewer pane(nullptr, false, false, nullptr);
        QVERIFY(pane.setGroup(group, GroupViewer::AllMode, false));
        pane.findRow(1)->setSelected(true);
        if (yEnc)
            pane.yDecodeSelected();
        else
            pane.uuDecodeSelected();

        if (warning.isEmpty()) {
            QVERIFY2(m_boxes.texts().isEmpty(), qPrintable(m_boxes.texts().join(u'|')));
        } else {
            QVERIFY2(m_boxes.texts().size() == 1, qPrintable(m_boxes.texts().join(u'|')));
            QVERIFY2(m_boxes.texts().first().startsWith(warning),
                     qPrintable(m_boxes.texts().first()));
        }
        if (savedAs.isEmpty()) {
            QCOMPARE(m_offered, QStringList());
            return;
        }
        QCOMPARE(m_offered.size(), 1);
        const QFileInfo offered(m_offered.first());
        QCOMPARE(offered.fileName(), expected);
        QVERIFY(offered.fileName() != savedAs);
        QCOMPARE(readAll(m_dir->filePath(savedAs)), QByteArray("earlier file"));
        QCOMPARE(readAll(m_dir->filePath(offered.fileName())), data);
        QVERIFY(!(QFileInfo(m_dir->filePath(offered.fileName())).permissions()
                  & QFileDevice::ExeOwner));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

private:
    Account *newsAccount()
    {
        AccountSettings settings;
        settings.name = u"news"_s;
        settings.type = Account::Nntp;
        settings.host = u"localhost"_s;
        settings.port = m_inn.port();
        return new Account(settings);
    }

    Group *subscribe(Account *account, const char *name)
    {
        return Group::findOrCreate(QLatin1String(name), Group::NewsgroupType, account, true, false);
    }

    bool runTransfer(Account *account)
    {
        account->setPendingGroups(allGroups(false));
        m_fetchers.push_back(std::make_unique<NNTPFetcher>(account, nullptr, true));
        NNTPFetcher *fetcher = m_fetchers.back().get();
        FetcherRecorder recorder(fetcher);
        QMetaObject::invokeMethod(fetcher, &NNTPFetcher::startTransfer, Qt::QueuedConnection);
        if (!recorder.waitForEnd() || !recorder.completed()) {
            qWarning() << "transfer failed:" << recorder.fatalReason() << recorder.fatalText();
            return false;
        }
        for (const FetcherRecorder::Report &report : recorder.reports())
            qWarning() << "report:" << report.reason << report.text;
        return recorder.reports().isEmpty();
    }

    InnServer m_inn;
    MemoryPasswordStore m_keyring;
    MessageBoxRecorder m_boxes;
    WindowStoreObserver m_observer;
    // A folder of its own for each test: the tests count its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_offered;
    std::vector<std::unique_ptr<NNTPFetcher>> m_fetchers;
};

QUILLOMAR_TEST_MAIN(TestMessageListBinaries)
#include "tst_MessageListBinaries.moc"
