#include "store/IndexEntry.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QDateTime>
#include <QTest>

class TestIndexEntry : public QObject
{
    Q_OBJECT

private slots:
    void goldenBytes();
    void readsFieldsAtTheirOffsets();
    void reservedBytesReadAsZeroAndWriteAsZero();
    void timesAfter2038ReadUnsigned_data();
    void timesAfter2038ReadUnsigned();
    void fileOrderArrayMatchesDecodedEntries();
    void timeFieldHoldsOnlyWhatFits_data();
    void timeFieldHoldsOnlyWhatFits();
};

namespace {
// Every field gets a value whose four bytes differ, so a field written at the
// wrong offset or in the wrong byte order shows in the golden bytes.
IndexEntry sampleEntry()
{
    IndexEntry e;
    e.articleNumber = 0x01020304;
    e.flags = 0x80002180; // modified, stored mark, read, headers only
    e.bin = 17;
    e.recordOffset = 0xA1B2C3D4;
    e.storedSize = 0x00012345;
    e.originalSize = 0x00054321;
    e.storedTime = 0x9000000A;
    e.date = 0x8000000B;
    e.received = 0xFFFFFFF0;
    e.account = -2;
    e.remoteId = 0xF0000001;
    e.threadParent = -1;
    e.score = -100;
    e.identity = 3;
    e.originalGroup = 0x7F000001;
    e.deadline = 0xC0000000;
    return e;
}

// The sample entry as the table lays it out: sixteen little-endian words,
// then 16 zero bytes.
QByteArray sampleBytes()
{
    return QByteArray::fromHex("04030201" // 0 article number
                               "80210080" // 4 flags
                               "11000000" // 8 bin number
                               "d4c3b2a1" // 12 record offset
                               "45230100" // 16 stored size
                               "21430500" // 20 original size
                               "0a000090" // 24 stored time
                               "0b000080" // 28 date
                               "f0ffffff" // 32 received
                               "feffffff" // 36 account
                               "010000f0" // 40 remote id
                               "ffffffff" // 44 thread parent
                               "9cffffff" // 48 score
                               "03000000" // 52 identity
                               "0100007f" // 56 original group
                               "000000c0" // 60 deadline
                               "00000000000000000000000000000000"); // 64 reserved
}
} // namespace

void TestIndexEntry::goldenBytes()
{
    const QByteArray bytes = sampleEntry().toByteArray();
    QCOMPARE(bytes.size(), 80);
    QCOMPARE(bytes.toHex(), sampleBytes().toHex());
}

void TestIndexEntry::readsFieldsAtTheirOffsets()
{
    const IndexEntry e = IndexEntry::fromBytes(sampleBytes().constData());
    QCOMPARE(e, sampleEntry());
    QCOMPARE(e.account, -2);
    QCOMPARE(e.threadParent, -1);
    QCOMPARE(e.score, -100);
    QVERIFY(e.hasFlag(IndexEntry::Modified));
    QVERIFY(e.hasFlag(IndexEntry::HeadersOnly | IndexEntry::Locked));
    QVERIFY(!e.hasFlag(IndexEntry::Locked));
}

void TestIndexEntry::reservedBytesReadAsZeroAndWriteAsZero()
{
    QByteArray bytes = sampleBytes();
    for (int i = 68; i < 80; ++i)
        bytes[i] = char(0xAA);
    // The colour word (64) was reserved once: files from then hold zero.
    bytes[64] = char(0x00);
    bytes[65] = char(0x00);
    bytes[66] = char(0xFF);
    const IndexEntry e = IndexEntry::fromBytes(bytes.constData());
    QCOMPARE(e.colour, 0xFF0000u);
    QCOMPARE(e.reserved[0], 0u);
    QCOMPARE(e.reserved[2], 0u);

    IndexEntry dirty = sampleEntry();
    dirty.reserved[1] = 0xDEADBEEF;
    QCOMPARE(dirty.toByteArray().toHex(), sampleBytes().toHex());
}

void TestIndexEntry::timesAfter2038ReadUnsigned_data()
{
    QTest::addColumn<int>("offset");
    QTest::newRow("stored time") << 24;
    QTest::newRow("date") << 28;
    QTest::newRow("received") << 32;
    QTest::newRow("deadline") << 60;
}

void TestIndexEntry::timesAfter2038ReadUnsigned()
{
    QFETCH(int, offset);
    // 2050-01-01 00:00:00 UTC, past the signed 32-bit limit of 2038.
    const quint32 when = 2524608000u;
    QByteArray bytes(80, '\0');
    bytes[offset] = char(when & 0xFF);
    bytes[offset + 1] = char((when >> 8) & 0xFF);
    bytes[offset + 2] = char((when >> 16) & 0xFF);
    bytes[offset + 3] = char((when >> 24) & 0xFF);
    const IndexEntry e = IndexEntry::fromBytes(bytes.constData());
    const quint32 read = offset == 24 ? e.storedTime
            : offset == 28            ? e.date
            : offset == 32            ? e.received
                                      : e.deadline;
    QCOMPARE(read, when);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(read, Qt::UTC).date().year(), 2050);
}

void TestIndexEntry::timeFieldHoldsOnlyWhatFits_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<quint32>("field");
    QTest::newRow("no date") << qint64(0) << 0u;
    QTest::newRow("first second") << qint64(1) << 1u;
    QTest::newRow("after 2038") << qint64(2524608000) << 2524608000u;
    QTest::newRow("last second the field holds") << qint64(0xFFFFFFFF) << 0xFFFFFFFFu;
    // Wrapped round, these would date 1969 in 2106 and 1950 in 2086.
    QTest::newRow("last second of 1969") << qint64(-1) << 0u;
    QTest::newRow("1950") << qint64(-628560000) << 0u;
    QTest::newRow("1850") << qint64(-3786703200) << 0u;
    QTest::newRow("after 2106") << qint64(0x100000000) << 0u;
}

void TestIndexEntry::timeFieldHoldsOnlyWhatFits()
{
    QFETCH(qint64, seconds);
    QFETCH(quint32, field);
    QCOMPARE(IndexEntry::timeField(seconds), field);
}

void TestIndexEntry::fileOrderArrayMatchesDecodedEntries()
{
    // Three entries as a file holds them, read straight into an array.
    QByteArray file;
    QList<IndexEntry> expected;
    for (int i = 1; i <= 3; ++i) {
        IndexEntry e = sampleEntry();
        e.articleNumber = i;
        e.storedTime = 0xF0000000u + quint32(i);
        expected.append(e);
        QByteArray bytes = e.toByteArray();
        bytes[70] = char(i); // junk in the reserved area
        file += bytes;
    }
    QList<IndexEntry> entries(3);
    std::memcpy(entries.data(), file.constData(), size_t(file.size()));
    IndexEntry::fromFileOrder(entries.data(), entries.size());
    QCOMPARE(entries, expected);
}

QUILLOMAR_TEST_MAIN(TestIndexEntry)
#include "tst_IndexEntry.moc"
