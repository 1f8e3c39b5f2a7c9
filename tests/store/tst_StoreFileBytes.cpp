#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/BinRecord.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexEntry.h"
#include "store/Overview.h"
#include "support/GoldenFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QGuiApplication>
#include <QFile>
#include <QTest>

// The store's files byte for byte against golden files written by hand from
// their layouts: bin records (plain, compressed, a second record, the older
// compressed form), overview lines, the folder catalogue and a group's
// "/Group" file. Each format is checked both ways: what the code writes
// equals the golden bytes, and the golden bytes read back to the values
// they were written from.
class TestStoreFileBytes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void binRecordsWrite_data();
    void binRecordsWrite();
    void binRecordsRead_data();
    void binRecordsRead();

    void overviewLinesWrite_data();
    void overviewLinesWrite();
    void overviewLinesRead_data();
    void overviewLinesRead();

    void catalogueWrite();
    void catalogueRead();
    void groupFileWrite();

private:
    Group *m_folder = nullptr;
    MessageBoxRecorder m_boxes;
};

namespace {

const QString binTopic = QStringLiteral("store/data/bin-records");
const QString overviewTopic = QStringLiteral("store/data/overview");
const QString catalogueTopic = QStringLiteral("store/data/catalogue");

// The entry a bin case starts from, with distinct bytes in every field so a
// field at the wrong offset shows. Offset and sizes hold garbage: writing a
// record must fill them.
IndexEntry binCaseEntry(int article, quint32 flags)
{
    IndexEntry e;
    e.articleNumber = article;
    e.flags = flags;
    e.bin = 14;
    e.recordOffset = 0xDEADBEEF;
    e.storedSize = 0x0BADF00D;
    e.originalSize = 0x0BADF00D;
    e.storedTime = 0x6650A3C0;
    e.date = 0x66500000;
    e.received = 0x66500E10;
    e.account = 3;
    e.remoteId = 0x01020304;
    e.threadParent = -1;
    e.score = -100;
    e.identity = 2;
    e.originalGroup = 5;
    e.deadline = 0x66600000;
    return e;
}

constexpr quint32 readAndStored = IndexEntry::Read | IndexEntry::StoredMark;

// One record a bin case holds: its article, the flags it is written with and
// the flags its header must carry.
struct BinCaseRecord
{
    int article;
    quint32 writtenFlags;
    quint32 headerFlags;
};

QList<BinCaseRecord> binCaseRecords(const QString &name)
{
    if (name == QLatin1String("plain"))
        // A compressed flag left from an earlier record is cleared when the
        // text is stored plain.
        return {{7, readAndStored | IndexEntry::Compressed, readAndStored}};
    if (name == QLatin1String("compressed"))
        return {{8, readAndStored, readAndStored | IndexEntry::Compressed}};
    if (name == QLatin1String("second-record"))
        return {{7, readAndStored, readAndStored}, {9, readAndStored, readAndStored}};
    // The older compressed form: compressed data without the length prefix
    // and without the flag. Only read: nothing writes it any more.
    return {{8, readAndStored, readAndStored}};
}

// The zlib stream of a compressed record is whatever the compressor makes:
// readers accept any valid stream. When the written record's stream inflates
// back to text, it is replaced by the golden one (and its stored size by the
// golden's), so that every other byte is still compared exactly.
QByteArray withGoldenStream(const QByteArray &written, const QByteArray &golden,
                            const QByteArray &text)
{
    if (written.size() < BinFormat::HeaderSize + 4 || golden.size() < BinFormat::HeaderSize + 4)
        return written;
    BinHeader header;
    std::copy_n(written.constData(), BinFormat::HeaderSize, header.bytes.data());
    if (!(header.flags() & BinFormat::CompressedFlag)
        || header.storedSize() != quint32(written.size() - BinFormat::HeaderSize))
        return written;
    QByteArray inflated;
    if (!inflateMessageText(QByteArrayView(written).sliced(BinFormat::HeaderSize + 4),
                            header.originalSize(), inflated)
        || inflated != text)
        return written;
    BinHeader goldenHeader;
    std::copy_n(golden.constData(), BinFormat::HeaderSize, goldenHeader.bytes.data());
    header.setField(BinFormat::StoredSizeField, goldenHeader.storedSize());
    return QByteArray(header.bytes.data(), BinFormat::HeaderSize)
            + written.sliced(BinFormat::HeaderSize, 4) + golden.sliced(BinFormat::HeaderSize + 4);
}

} // namespace

void TestStoreFileBytes::initTestCase()
{
    QVERIFY(loadConfig(false));
}

void TestStoreFileBytes::init()
{
    m_boxes.clear();
    QVERIFY(startFreshStore());
    m_folder = new Group(QStringLiteral("Folder"), Group::FolderType, nullptr);
}

void TestStoreFileBytes::cleanup()
{
    QCOMPARE(m_boxes.texts(), QStringList());
}

void TestStoreFileBytes::binRecordsWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain: too short to pay for compression") << QStringLiteral("plain");
    QTest::newRow("compressed: length prefix and zlib stream") << QStringLiteral("compressed");
    QTest::newRow("second record starts where the first ends") << QStringLiteral("second-record");
}

void TestStoreFileBytes::binRecordsWrite()
{
    QFETCH(QString, name);
    const GoldenCase golden(binTopic, name);
    const QByteArray text = golden.input();
    QVERIFY(!text.isEmpty());
    const QString path = m_folder->binPath(14);
    {
        QFile bin(path);
        QVERIFY(bin.open(QIODevice::WriteOnly | QIODevice::Append));
        for (const BinCaseRecord &record : binCaseRecords(name)) {
            IndexEntry entry = binCaseEntry(record.article, record.writtenFlags);
            QVERIFY(writeBinRecord(m_folder, bin, text, entry));
        }
    }
    QUILLOMAR_COMPARE_GOLDEN(golden,
                             withGoldenStream(readFileBytes(path), golden.expected(), text));
}

void TestStoreFileBytes::binRecordsRead_data()
{
    binRecordsWrite_data();
    QTest::newRow("older compressed form without prefix or flag") << QStringLiteral("older-layout");
}

void TestStoreFileBytes::binRecordsRead()
{
    QFETCH(QString, name);
    const GoldenCase golden(binTopic, name);
    const QByteArray text = golden.input();
    QFile bin(golden.directory() + QStringLiteral("/case.expected"));
    QVERIFY(bin.open(QIODevice::ReadOnly));

    quint32 offset = 0;
    for (const BinCaseRecord &record : binCaseRecords(name)) {
        QVERIFY(bin.seek(offset));
        BinHeader header;
        QCOMPARE(bin.read(header.bytes.data(), BinFormat::HeaderSize), BinFormat::HeaderSize);
        QVERIFY(isValidBinHeader(header));
        const IndexEntry read = IndexEntry::fromBytes(header.entry());
        IndexEntry expected = binCaseEntry(record.article, record.headerFlags);
        expected.recordOffset = offset;
        expected.originalSize = quint32(text.size());
        expected.storedSize = read.storedSize;
        QCOMPARE(read, expected);

        QCOMPARE(m_folder->readBinMessage(bin, offset, false), text);
        offset += quint32(BinFormat::HeaderSize) + read.storedSize;
    }
    // The records fill the file exactly.
    QCOMPARE(qint64(offset), bin.size());
}

void TestStoreFileBytes::overviewLinesWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("fields");
    // fields: number, subject, from, Message-ID, references, to, newsgroups
    QTest::newRow("In-Reply-To id added to References")
            << QStringLiteral("in-reply-to-added")
            << QStringList{QStringLiteral("1"),
                           QStringLiteral("Re: plans"),
                           QStringLiteral("Ann <ann@example.org>"),
                           QStringLiteral("<r2@example.org>"),
                           QStringLiteral("<r0@example.org> <r1@example.org> <r1b@example.org>"),
                           QStringLiteral("bob@example.org, Carl <carl@example.org>"),
                           QString()};
    QTest::newRow("In-Reply-To alone, without a leading blank")
            << QStringLiteral("in-reply-to-only")
            << QStringList{QStringLiteral("1"),
                           QStringLiteral("answer"),
                           QStringLiteral("ann@example.org"),
                           QStringLiteral("<r3@example.org>"),
                           QStringLiteral("<r2@example.org>"),
                           QStringLiteral("bob@example.org"),
                           QString()};
    QTest::newRow("In-Reply-To already in References")
            << QStringLiteral("in-reply-to-already-referenced")
            << QStringList{QStringLiteral("1"),
                           QStringLiteral("again"),
                           QStringLiteral("ann@example.org"),
                           QStringLiteral("<r4@example.org>"),
                           QStringLiteral("<r2@example.org> <r3@example.org>"),
                           QStringLiteral("bob@example.org"),
                           QString()};
    QTest::newRow("TAB and backslash escaped, encoded words decoded to UTF-8")
            << QStringLiteral("escaped-and-encoded-fields")
            << QStringList{QStringLiteral("1"),
                           QStringLiteral("Tab\there, path C:\\Mail and Grüße"),
                           QStringLiteral("Jörg <jorg@example.org>"),
                           QStringLiteral("<e1@example.org>"),
                           QString(),
                           QStringLiteral("bob@example.org"),
                           QString()};
    QTest::newRow("news article with its newsgroups")
            << QStringLiteral("news-article")
            << QStringList{QStringLiteral("1"),
                           QStringLiteral("first post"),
                           QStringLiteral("poster@example.net"),
                           QStringLiteral("<n1@news.example.net>"),
                           QString(),
                           QString(),
                           QStringLiteral("comp.lang.c++,alt.test")};
}

void TestStoreFileBytes::overviewLinesWrite()
{
    QFETCH(QString, name);
    const GoldenCase golden(overviewTopic, name);
    QCOMPARE(m_folder->storeRawMessage(golden.input(), false, nullptr, 0, 0), 1);
    m_folder->closeOverviewFile();
    QUILLOMAR_COMPARE_GOLDEN(golden, readFileBytes(m_folder->overviewPath()));
}

void TestStoreFileBytes::overviewLinesRead_data()
{
    overviewLinesWrite_data();
}

void TestStoreFileBytes::overviewLinesRead()
{
    QFETCH(QString, name);
    QFETCH(QStringList, fields);
    const GoldenCase golden(overviewTopic, name);
    const QByteArray file = golden.expected();
    QVERIFY(file.endsWith('\n'));
    const OverviewFields read = parseOverviewLine(QString::fromUtf8(file.chopped(1)), false);
    QCOMPARE((QStringList{read.number, read.subject, read.from, read.messageId, read.references,
                          read.to, read.newsgroups}),
             fields);
}

namespace {

// The groups of the catalogue case, as the catalogue reader builds them.
struct CatalogueGroup
{
    QString name;
    int id, type, messages, lowest, unread, highest, tidyDays, flagged;
    quint32 flags;
    int parentId, tidyTarget;
    QString columns, sort, grouping;
    int deadline;
    QString sound, signature, extra;
};

QList<CatalogueGroup> catalogueGroups()
{
    return {
            {QStringLiteral("Inbox"),
             1,
             Group::InboxType,
             12,
             3,
             4,
             40,
             0,
             2,
             5122,
             0,
             0,
             {},
             {},
             {},
             0,
             {},
             {},
             {}},
            // Flags with the top bit set are written unsigned; the quoted
            // fields keep blanks and quotes, and escape backslash, TAB and LF.
            {QStringLiteral("Projects"), 9, Group::FolderType, 0, 0, 0, 0, 30, 0, 2147487744u, 0, 2,
             QStringLiteral("SFDz"), QStringLiteral("-D"), QStringLiteral("T"), 86400,
             QStringLiteral("C:\\sounds\\ding.wav"), QStringLiteral("Work \"B\""),
             QStringLiteral("line one\nline\ttwo")},
            {QStringLiteral("Ärger"),
             10,
             Group::FolderType,
             5,
             1,
             0,
             7,
             0,
             1,
             4098,
             9,
             0,
             {},
             {},
             {},
             -1,
             {},
             {},
             {}},
            // A TAB in the name or the columns would split the line: such a
            // line escapes those fields and says so.
            {QStringLiteral("Tab\there"),
             11,
             Group::FolderType,
             0,
             0,
             0,
             0,
             0,
             0,
             4098,
             0,
             0,
             QStringLiteral("S\tF"),
             {},
             {},
             0,
             {},
             {},
             {}},
    };
}

} // namespace

void TestStoreFileBytes::catalogueWrite()
{
    Group::clearRegistry();
    for (const CatalogueGroup &g : catalogueGroups()) {
        new Group(g.name, g.type, g.id, g.messages, g.unread, g.highest, nullptr, g.lowest,
                  g.tidyDays, g.flagged, g.flags, g.parentId, nullptr, g.tidyTarget, g.columns,
                  g.sound, g.sort, g.signature, g.grouping, g.deadline, g.extra);
    }
    // Line 1 is the highest id ever given, not the highest id in the list.
    Group::setHighestGroupId(12);
    Group::setRegistryLoaded(true);
    Group::setCatalogueDirty(true);
    QVERIFY(writeGroupsIndex());
    QUILLOMAR_COMPARE_GOLDEN(GoldenCase(catalogueTopic, QStringLiteral("folders")),
                             readFileBytes(configDirectory() + QStringLiteral("/Groups/Index")));
}

void TestStoreFileBytes::catalogueRead()
{
    const GoldenCase golden(catalogueTopic, QStringLiteral("folders"));
    Group::clearRegistry();
    Group::setRegistryLoaded(false);
    Group::setCatalogueDirty(false);
    QVERIFY(writeFileBytes(configDirectory() + QStringLiteral("/Groups/Index"), golden.expected()));
    QVERIFY(readGroupsIndex(false));

    // The default folders the file lacks are made after the highest id.
    QVERIFY(Group::highestGroupId() >= 12);
    for (const CatalogueGroup &g : catalogueGroups()) {
        const Group *group = Group::byId(g.id);
        QVERIFY2(group, qPrintable(g.name));
        QCOMPARE(group->name(), g.name);
        QCOMPARE(group->type(), g.type);
        QCOMPARE(group->messageCount(), g.messages);
        QCOMPARE(group->lowestArticle(), g.lowest);
        QCOMPARE(group->unreadCount(), g.unread);
        QCOMPARE(group->highestArticle(), g.highest);
        QCOMPARE(group->accountId(), 0);
        QCOMPARE(group->tidyDays(), g.tidyDays);
        QCOMPARE(group->flaggedCount(), g.flagged);
        QCOMPARE(group->flags(), g.flags);
        QCOMPARE(group->parentId(), g.parentId);
        QCOMPARE(group->identityId(), 0);
        QCOMPARE(group->tidyTargetId(), g.tidyTarget);
        QCOMPARE(group->storedColumns(), g.columns);
        QCOMPARE(group->storedSortOrder(), g.sort);
        QCOMPARE(group->grouping(), g.grouping);
        QCOMPARE(group->deadlineSeconds(), g.deadline);
        QCOMPARE(group->arrivalSound(), g.sound);
        QCOMPARE(group->signatureName(), g.signature);
        QCOMPARE(group->extraText(), g.extra);
    }
}

void TestStoreFileBytes::groupFileWrite()
{
    Group *group = new Group(QStringLiteral("Projects"), Group::FolderType, nullptr);
    QVERIFY(group->writeGroupFile());
    QUILLOMAR_COMPARE_GOLDEN(GoldenCase(catalogueTopic, QStringLiteral("group-file")),
                             readFileBytes(group->groupFilePath()));
}

QUILLOMAR_TEST_MAIN(TestStoreFileBytes)
#include "tst_StoreFileBytes.moc"
