/*
 * Checks the record format of the bin files, the scanner that finds records in them, and the group
 * operations that read, rewrite, compact and rebuild them. The format and most scan tests build
 * records in memory and read them through a QBuffer; the group tests write real bins with
 * storeTexts, which keeps bin and index in step, and then upset one of the two on purpose. A
 * record is the magic "MSGD", an 80-byte index entry and the message data, so a field lies at 4
 * plus its offset in the entry. The groups index is read once in initTestCase and shared by all
 * group tests.
 */
#include "app/Config.h"
#include "app/SafeFile.h"
#include "store/BinRecord.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"

#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <optional>

#include <cerrno>

namespace {

// The line number runs modulo 7, so there are only seven different lines of 44 bytes each, and
// longer texts compress better and better.
QByteArray compressibleText(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "Line " + QByteArray::number(i % 7) + " of a rather repetitive message body.\n";
    return text;
}

// The fixed seed gives the same bytes on every run, so whether they compress never depends on
// chance.
QByteArray randomBytes(int size)
{
    // The array starts with undefined content, which is fine only because the loop below sets
    // every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// Text that compresses to about the given share: repetitive lines with
// base64-like random lines among them, every size a little different.
QByteArray mixedText(int size, int randomPercent, quint32 seed)
{
    // Each character is one of 64, so it carries 6 bits in 8. Even a text made only of random
    // lines can therefore shrink to about three quarters, but not to half.
    static const char alphabet[]
            = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QRandomGenerator generator(seed);
    QByteArray text;
    while (text.size() < size) {
        // The percentage is a chance per line, not a share of the bytes: a random line has 73
        // bytes and a repetitive one 20, so random bytes make up more of the text than the number
        // says.
        if (int(generator.bounded(100)) < randomPercent) {
            for (int i = 0; i < 72; ++i)
                text += alphabet[generator.bounded(64)];
            text += '\n';
        } else {
            text += "Line " + QByteArray::number(generator.bounded(9)) + " of the body.\n";
        }
    }
    // The last line usually goes past the wanted size; cutting it makes the length exact, even if
    // the text then ends in the middle of a line.
    text.truncate(size);
    return text;
}

// Gives the fields different values, so that two swapped fields would be noticed, and sets the
// high bit in some of them to catch signed handling. Record offset and sizes are left alone
// because writing the record fills them in.
IndexEntry sampleEntry(int article)
{
    IndexEntry entry;
    entry.articleNumber = article;
    entry.flags = IndexEntry::Read;
    entry.bin = 3;
    entry.storedTime = 0xF0000000u; // after 2038: must stay unsigned
    entry.date = 0x12345678u;
    entry.received = 0x9ABCDEF0u;
    entry.account = 2;
    entry.remoteId = 0xFFFFFFFEu;
    entry.threadParent = -1;
    entry.score = 5;
    entry.identity = 4;
    entry.originalGroup = 9;
    return entry;
}

// The record the store makes of text without any reuse scope.
QByteArray ownRecord(QByteArrayView text, int threshold)
{
    // The entry buffer is both input and output, so each call starts from a new one. Article 6 is
    // also what the test of the reuse scope writes, which lets the two records be compared byte
    // for byte.
    char entry[IndexEntry::Size];
    sampleEntry(6).toBytes(entry);
    return encodeBinRecord(text, entry, threshold);
}

// A record as the writer of older versions made it: qCompress' stream, with
// or without its 4-byte prefix.
QByteArray legacyRecord(const QByteArray &text, bool withPrefix, quint32 article = 1)
{
    const QByteArray compressed = qCompress(text);
    // qCompress puts the length in 4 big-endian bytes before the zlib stream; mid(4) leaves the
    // bare stream.
    const QByteArray data = withPrefix ? compressed : compressed.mid(4);
    IndexEntry entry;
    entry.articleNumber = qint32(article);
    // Without the prefix the flag is left out as well, so a reader can tell such a record from a
    // plain one only by its two sizes being different.
    entry.flags = withPrefix ? quint32(IndexEntry::Compressed) : 0u;
    entry.storedSize = quint32(data.size());
    entry.originalSize = quint32(text.size());
    return "MSGD" + entry.toByteArray() + data;
}

// Copies the magic and the entry without looking at them, so damaged headers can be passed on too.
// The record must be at least HeaderSize bytes long, as nothing here checks it.
BinHeader headerOf(const QByteArray &record)
{
    BinHeader header;
    memcpy(header.bytes.data(), record.constData(), BinFormat::HeaderSize);
    return header;
}

QByteArray readBack(const QByteArray &record, bool quiet = false)
{
    QBuffer buffer;
    buffer.setData(record);
    buffer.open(QIODevice::ReadOnly);
    // readBinRecord takes the header as an argument and reads the data from where the device
    // stands, so the header has to be skipped first.
    buffer.seek(BinFormat::HeaderSize);
    return readBinRecord(buffer, headerOf(record), quiet);
}

// Threshold 0 keeps the text uncompressed whatever it is. The scan tests rely on this, as it
// leaves the text visible byte for byte inside the record.
QByteArray plainRecord(int article, const QByteArray &text, quint32 flags = 0,
                       quint32 storedTime = 0)
{
    IndexEntry entry;
    entry.articleNumber = article;
    entry.flags = flags;
    entry.storedTime = storedTime;
    char bytes[IndexEntry::Size];
    entry.toBytes(bytes);
    return encodeBinRecord(text, bytes, 0);
}

} // namespace

class TestBinFiles : public QObject
{
    Q_OBJECT

private:
    Group *newGroup(const QString &name);
    // Writes the texts as records into bin 5 of group and adds their entries.
    QList<IndexEntry> storeTexts(Group *group, const QList<QByteArray> &texts, int bin = 5);

    // Holds the bare bin file of the trimming test. Bins that belong to a group lie where binPath
    // puts them.
    QTemporaryDir m_dir;

private slots:
    void initTestCase();

    // record format
    void headerBytesAreTheIndexEntry();
    void compressedRecordIsQCompressForm();
    void compressionFollowsThreshold_data();
    void compressionFollowsThreshold();
    void equalSizesAreReturnedAsStored();
    void stoppedCompressionDecidesAsWholeCompression();
    void textCompressedAheadServesItsRecords_data();
    void textCompressedAheadServesItsRecords();
    void storedFormIsReusedOnlyForItsText_data();
    void storedFormIsReusedOnlyForItsText();
    void readingHandsOutOnlyTheQCompressForm_data();
    void readingHandsOutOnlyTheQCompressForm();
    void reuseScopeCarriesDataOnlyForTheSameText_data();
    void reuseScopeCarriesDataOnlyForTheSameText();
    void qCompressRecordsReadBack_data();
    void qCompressRecordsReadBack();
    void headerValidity_data();
    void headerValidity();
    void damagedDataGivesClearError_data();
    void damagedDataGivesClearError();
    void failedWriteIsReported();

    // record scan
    void scanFindsRecordsBehindDamage();
    void scanNeverStartsInsideRecordData();
    void strictScanStopsAtTornTail();
    void tornTailIsTrimmedOnlyAtTheEnd();

    // group operations
    void readingAnInvalidHeaderFlagsRepair();
    void readingAnotherMessagesRecordFails_data();
    void readingAnotherMessagesRecordFails();
    void headerRewriteKeepsMagicAndRefusesOtherArticle();
    void compactionDropsDeadRecordsAndKeepsLiveOnes();
    void compactionOfFullyAccountedBinChangesNothing();
    void compactionDeletesBinWithoutLiveRecords();
    void compactionDropsUnflushedDeletions_data();
    void compactionDropsUnflushedDeletions();
    void compactionRefusesRecordsUnknownToIndex_data();
    void compactionRefusesRecordsUnknownToIndex();
    void failedRenameLeavesBinAndIndexAlone();
    void repairScanCountsDamageAndRecoversTheRest();
};

void TestBinFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Starts from the default settings, so the results do not depend on a configuration found on
    // the machine.
    resetConfigDefaults();
    QVERIFY(readGroupsIndex(false));
}

Group *TestBinFiles::newGroup(const QString &name)
{
    return new Group(name, Group::FolderType, nullptr);
}

// Returns the entries with the offsets and sizes they got when written, which the tests use to
// find records in the file. If anything fails the list is empty, so callers check its size before
// they index into it.
QList<IndexEntry> TestBinFiles::storeTexts(Group *group, const QList<QByteArray> &texts, int bin)
{
    QList<IndexEntry> entries;
    QFile file(group->binPath(bin));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return entries;
    // Numbering goes on after the last entry of the index and starts at 1 in an empty group. For a
    // new group, entries.at(n - 1) therefore belongs to article n.
    int article = 0;
    if (IndexCacheSlot *slot = group->indexSlot(); slot && slot->count() > 0)
        article = slot->entries().last().articleNumber;
    for (const QByteArray &text : texts) {
        IndexEntry entry;
        entry.articleNumber = ++article;
        entry.bin = bin;
        // The record is written first, since that sets the entry's offset and sizes; an entry
        // appended to the index before it would point nowhere.
        if (!writeBinRecord(group, file, text, entry) || !group->appendEntry(entry))
            return {};
        entries.append(entry);
    }
    return entries;
}

void TestBinFiles::headerBytesAreTheIndexEntry()
{
    // The layout, field by field: magic, then the 80-byte entry little-endian.
    const QByteArray expected = QByteArray::fromHex("4d534744" // "MSGD"
                                                    "07000000" // article 7
                                                    "00010000" // flags: read
                                                    "03000000" // bin 3
                                                    "0a000000" // record offset 10
                                                    "06000000" // stored size 6
                                                    "06000000" // original size 6
                                                    "000000f0" // stored time
                                                    "78563412" // date
                                                    "f0debc9a" // received
                                                    "02000000" // account
                                                    "feffffff" // remote id
                                                    "ffffffff" // thread parent -1
                                                    "05000000" // score
                                                    "04000000" // identity
                                                    "09000000" // original group
                                                    "00000000" // deadline
                                                    "00000000000000000000000000000000")
            + "Hello\n";
    QBuffer file;
    file.open(QIODevice::ReadWrite);
    // Ten bytes in front of the record make its offset 10 rather than 0, so the test can see that
    // the offset is really stored.
    file.write("0123456789");
    char entry[IndexEntry::Size];
    sampleEntry(7).toBytes(entry);
    QVERIFY(appendBinRecord(file, "Hello\n", entry, 0));
    QCOMPARE(file.data().mid(10), expected);
    // The offset is known only when the record is appended, and it has to get back into the
    // caller's entry bytes as well as into the file.
    QCOMPARE(IndexEntry::fromBytes(entry).recordOffset, 10u);
    QCOMPARE(readBack(expected), QByteArray("Hello\n"));
}

void TestBinFiles::compressedRecordIsQCompressForm()
{
    const QByteArray text = compressibleText(400);
    char entry[IndexEntry::Size];
    sampleEntry(7).toBytes(entry);
    const QByteArray record = encodeBinRecord(text, entry, 50);
    const BinHeader header = headerOf(record);
    QVERIFY(header.flags() & BinFormat::CompressedFlag);
    QCOMPARE(header.originalSize(), quint32(text.size()));
    const QByteArray data = record.mid(BinFormat::HeaderSize);
    // The stored size counts all data behind the header, including the 4-byte length prefix.
    QCOMPARE(header.storedSize(), quint32(data.size()));
    // qUncompress reads exactly this form: 4-byte big-endian size + zlib.
    QCOMPARE(qFromBigEndian<quint32>(data.constData()), quint32(text.size()));
    QCOMPARE(qUncompress(data), text);
    QCOMPARE(readBack(record), text);
}

void TestBinFiles::compressionFollowsThreshold_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("compressible, default threshold") << compressibleText(200) << 50 << true;
    QTest::newRow("threshold 0 stores plain") << compressibleText(200) << 0 << false;
    // Random bytes have nothing to compress, so the attempt is given up and the text itself is
    // stored.
    QTest::newRow("random bytes stay plain") << randomBytes(4000) << 50 << false;
    QTest::newRow("threshold 100, barely shorter") << QByteArray(60, 'a') << 100 << true;
    // Half of these 11 bytes is 5, and the length prefix and the zlib header alone take 6, so no
    // compression can get below the limit.
    QTest::newRow("not below the threshold share") << QByteArray("short text\n") << 50 << false;
}

void TestBinFiles::compressionFollowsThreshold()
{
    QFETCH(QByteArray, text);
    QFETCH(int, threshold);
    QFETCH(bool, compressed);
    char entry[IndexEntry::Size];
    IndexEntry start;
    start.articleNumber = 1;
    start.flags = IndexEntry::Compressed; // cleared when stored plain
    start.toBytes(entry);
    const QByteArray record = encodeBinRecord(text, entry, threshold);
    const BinHeader header = headerOf(record);
    QCOMPARE(bool(header.flags() & BinFormat::CompressedFlag), compressed);
    // The flag and the sizes must agree, because a reader takes equal sizes as the sign of plain
    // data.
    QCOMPARE(header.storedSize() != header.originalSize(), compressed);
    QCOMPARE(readBack(record), text);
}

void TestBinFiles::equalSizesAreReturnedAsStored()
{
    // Equal sizes mean plain data whatever the flag says.
    QByteArray record = plainRecord(1, "plain text\n", IndexEntry::Compressed);
    QCOMPARE(readBack(record), QByteArray("plain text\n"));
}

// The compressor stops once its output could no longer pay. Across
// thresholds and texts of every compressibility, that decides exactly as
// compressing the whole text and comparing would, and what is kept
// compressed is the whole compression byte for byte.
void TestBinFiles::stoppedCompressionDecidesAsWholeCompression()
{
    // Both outcomes are counted, so the test cannot pass with texts that all fall on the same side
    // of the limit.
    int compressedSeen = 0;
    int plainSeen = 0;
    for (int randomPercent : {0, 20, 45, 60, 80, 100}) {
        for (quint32 seed = 1; seed <= 6; ++seed) {
            // The seed changes length as well as content: the six texts of each kind have from
            // 1037 to 1722 bytes, which moves the rounding of the limit about.
            const QByteArray text = mixedText(900 + int(seed) * 137, randomPercent, seed);
            const QByteArray whole = compressMessageText(text);
            QVERIFY(!whole.isEmpty());
            for (int threshold = 1; threshold <= 110; ++threshold) {
                // The limit is rounded down and must be undercut. For 1037 bytes at threshold 50
                // it is 518, so a compression of 517 bytes is kept and one of 518 is not.
                const bool pays = whole.size() < qint64(text.size()) * threshold / 100;
                const QByteArray record = ownRecord(text, threshold);
                const QByteArray data = record.mid(BinFormat::HeaderSize);
                // Names the combination in the failure message; without it one failure among the
                // 3960 combinations could not be traced.
                const QByteArray row = QByteArray::number(randomPercent) + "% random, seed "
                        + QByteArray::number(seed) + ", threshold "
                        + QByteArray::number(threshold);
                QVERIFY2(bool(headerOf(record).flags() & BinFormat::CompressedFlag) == pays,
                         row.constData());
                // Comparing the bytes as well shows that watching the limit while compressing does
                // not change the stream that is kept.
                QVERIFY2(data == (pays ? whole : text), row.constData());
                (pays ? compressedSeen : plainSeen) += 1;
            }
        }
    }
    // Both sides of the line were crossed many times.
    QVERIFY(compressedSeen > 100);
    // Plain results must be frequent too, or the early stop would hardly have been exercised.
    QVERIFY(plainSeen > 100);
}

// A send compresses its message once for the outbox piece (behind its
// envelope lines) and the filed copy. The filed copy's record is the one
// the store makes without the scope; a record behind a prefix reads back
// as its text and is a zlib stream any reader inflates; anything else the
// scope does not hold is stored as without it.
void TestBinFiles::textCompressedAheadServesItsRecords_data()
{
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<int>("aheadThreshold");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("served");
    QTest::addColumn<bool>("compressed");

    const QByteArray text = compressibleText(300);
    const QByteArray envelope = "X-TOVREL-MAIL-FROM: me@example.org\n"
                                "X-TOVREL-RCPT-TO: bob@example.net\n";
    const QByteArray random = mixedText(20000, 100, 7);
    const QByteArray half = mixedText(20000, 55, 3);
    QByteArray changed = text;
    changed[200] = 'X';
    QTest::newRow("the text itself") << text << 50 << text << 50 << true << true;
    QTest::newRow("behind envelope lines") << text << 50 << (envelope + text) << 50 << true << true;
    // The length of a stored deflate block is a 16-bit number, so 65535 bytes is the longest
    // prefix that fits into one. The threshold is 100 because the prefix stays uncompressed: the
    // whole text has 78735 bytes, and at 50 the prefix alone would exceed the limit of 39367.
    QTest::newRow("behind a prefix of one stored block")
            << text << 100 << (QByteArray(65535, 'p') + text) << 100 << true << true;
    // One byte more no longer fits into a single stored block, so the scope declines and the
    // record is compressed as a whole, which the long run of equal letters makes easy.
    QTest::newRow("behind a longer prefix is compressed for itself")
            << text << 50 << (QByteArray(65536, 'p') + text) << 50 << false << true;
    // The scope also serves a text that does not pay: it answers that the record stays plain,
    // which spares a second attempt at compressing it.
    QTest::newRow("random text stays plain") << random << 50 << random << 50 << true << false;
    QTest::newRow("random text behind envelope stays plain")
            << random << 50 << (envelope + random) << 50 << true << false;
    QTest::newRow("half random text") << half << 90 << half << 90 << true << true;
    QTest::newRow("half random text, behind envelope")
            << half << 90 << (envelope + half) << 90 << true << true;
    // A result found under one threshold says nothing about another, so the scope must not answer
    // here even though the text is the same.
    QTest::newRow("another threshold is compressed for itself")
            << text << 50 << text << 30 << false << true;
    QTest::newRow("one byte differs") << text << 50 << changed << 50 << false << true;
    // The 100 bytes hold little more than two lines, too little repetition to get below half, so
    // this record stays plain where the full text is compressed.
    QTest::newRow("shorter than the text") << text << 50 << text.left(100) << 50 << false << false;
    QTest::newRow("store set to plain") << text << 0 << text << 0 << true << false;
}

void TestBinFiles::textCompressedAheadServesItsRecords()
{
    QFETCH(QByteArray, kept);
    QFETCH(int, aheadThreshold);
    QFETCH(QByteArray, stored);
    QFETCH(int, threshold);
    QFETCH(bool, served);
    QFETCH(bool, compressed);

    // Has to be made before the scope exists: a live scope takes part in writing records without
    // being passed to anything, and would influence the record meant for comparison.
    const QByteArray withoutScope = ownRecord(stored, threshold);
    CompressedRecordReuse scope;
    scope.compressAhead(kept, aheadThreshold);
    bool pieceCompressed = false;
    QByteArray head;
    QByteArrayView body;
    QByteArray tail;
    // Asks the scope directly whether it can serve this text. The record bytes alone would not
    // always show it, since a served record may equal one compressed in the ordinary way.
    QCOMPARE(scope.piecesFor(stored, threshold, &pieceCompressed, &head, &body, &tail), served);

    QBuffer target;
    QVERIFY(target.open(QIODevice::ReadWrite));
    char entry[IndexEntry::Size];
    sampleEntry(6).toBytes(entry);
    // The scope is not an argument here; the write finds it because it is still alive.
    QVERIFY(appendBinRecord(target, stored, entry, threshold));
    const QByteArray record = target.data();
    const BinHeader header = headerOf(record);
    QCOMPARE(bool(header.flags() & BinFormat::CompressedFlag), compressed);
    QCOMPARE(header.storedSize(), quint32(record.size() - BinFormat::HeaderSize));
    QCOMPARE(header.originalSize(), quint32(stored.size()));
    QCOMPARE(readBack(record), stored);
    if (compressed)
        QCOMPARE(qUncompress(record.mid(BinFormat::HeaderSize)), stored);
    // Only a compressed record served from behind a prefix may differ from the ordinary one, as
    // its stream is put together from pieces. In all other cases the bytes must be the same as
    // without the scope.
    if (!served || stored == kept || !compressed)
        QCOMPARE(record, withoutScope);
}

// A copy hands over the source record's compressed bytes; they stand in for
// compressing only where they hold exactly this text and pay under the
// threshold.
void TestBinFiles::storedFormIsReusedOnlyForItsText_data()
{
    const QByteArray text = compressibleText(200);
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("reused");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("the text's own form") << text << qCompress(text) << 50 << true << true;
    // The form is valid and nearly right, but its length prefix is two bytes larger than the text,
    // so using it would store another message.
    QTest::newRow("form of a longer text") << text << qCompress(text + "\r\n") << 50 << false
                                           << true;
    QTest::newRow("form of a shorter text") << text << qCompress(text.left(100)) << 50 << false
                                            << true;
    QTest::newRow("store set to plain") << text << qCompress(text) << 0 << false << false;
    // One percent of the 8800-byte text is 88 bytes. The form does not get below that, and neither
    // does compressing again, so the record is plain.
    QTest::newRow("form not under the threshold")
            << text << qCompress(text) << 1 << false << false;
    QTest::newRow("no form") << text << QByteArray() << 50 << false << true;
    // The prefix names the right length but no stream follows it, so a check of the length alone
    // would accept data that cannot be read.
    QTest::newRow("bare length prefix") << text << qCompress(text).left(4) << 50 << false << true;
}

void TestBinFiles::storedFormIsReusedOnlyForItsText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, form);
    QFETCH(int, threshold);
    QFETCH(bool, reused);
    QFETCH(bool, compressed);
    char entry[IndexEntry::Size];
    sampleEntry(3).toBytes(entry);
    const QByteArray record = encodeBinRecord(text, entry, threshold, form);
    const BinHeader header = headerOf(record);
    QCOMPARE(bool(header.flags() & BinFormat::CompressedFlag), compressed);
    // Equal data means the offered form was taken over as it is; a record the store compressed
    // itself has other bytes.
    QCOMPARE(record.mid(BinFormat::HeaderSize) == form, reused);
    QCOMPARE(header.storedSize(), quint32(record.size() - BinFormat::HeaderSize));
    QCOMPARE(header.originalSize(), quint32(text.size()));
    QCOMPARE(readBack(record), text);
}

void TestBinFiles::readingHandsOutOnlyTheQCompressForm_data()
{
    const QByteArray text = compressibleText(200);
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("handedOut");
    QTest::newRow("qCompress form") << legacyRecord(text, true) << true;
    // This data lacks the length prefix, so copying it into a new record would not give the form
    // new records have. It is read, but not offered for reuse.
    QTest::newRow("older record without prefix") << legacyRecord(text, false) << false;
    QTest::newRow("plain") << plainRecord(1, text) << false;
    QTest::newRow("plain, compressed flag set") << plainRecord(1, text, IndexEntry::Compressed)
                                                << false;
}

void TestBinFiles::readingHandsOutOnlyTheQCompressForm()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, handedOut);
    QBuffer buffer;
    buffer.setData(record);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(buffer.seek(BinFormat::HeaderSize));
    // Starts with leftover content to show that the read clears it when it has no form to hand
    // out; a caller reusing the variable would otherwise copy the data of an earlier message.
    QByteArray form("stale");
    const QByteArray text = readBinRecord(buffer, headerOf(record), false, &form);
    QCOMPARE(text, compressibleText(200));
    QCOMPARE(form, handedOut ? record.mid(BinFormat::HeaderSize) : QByteArray());
}

// What a copy does: read a record, then append a record of the text it
// read. Only that very text may take the read record's data; a text of the
// same length that differs in one byte is compressed for itself.
void TestBinFiles::reuseScopeCarriesDataOnlyForTheSameText_data()
{
    QTest::addColumn<bool>("inScope");
    QTest::addColumn<bool>("sameText");
    QTest::addColumn<bool>("reused");
    QTest::newRow("same text") << true << true << true;
    QTest::newRow("one byte differs") << true << false << false;
    QTest::newRow("no scope") << false << true << false;
}

void TestBinFiles::reuseScopeCarriesDataOnlyForTheSameText()
{
    QFETCH(bool, inScope);
    QFETCH(bool, sameText);
    QFETCH(bool, reused);
    const QByteArray text = compressibleText(200);
    // zlib's bytes, which the store's own compressor does not make.
    const QByteArray source = legacyRecord(text, true);
    const QByteArray sourceData = source.mid(BinFormat::HeaderSize);
    // Only the byte at 100 is changed, so the length and thus the length prefix still fit. Nothing
    // but comparing the texts can tell the two apart.
    QByteArray written = text;
    if (!sameText)
        written[100] = 'X';

    // An optional lets the same code run with and without a live scope, and end it at a chosen
    // point.
    std::optional<CompressedRecordReuse> scope;
    if (inScope)
        scope.emplace();
    // This read is also what fills the scope: it leaves behind the text and its compressed data
    // for the write that follows.
    QCOMPARE(readBack(source), text);
    QBuffer target;
    QVERIFY(target.open(QIODevice::ReadWrite));
    char entry[IndexEntry::Size];
    sampleEntry(4).toBytes(entry);
    QVERIFY(appendBinRecord(target, written, entry, 50));
    // The scope ends before the result is read, so the checks below see the record as a later
    // reader would.
    scope.reset();

    const QByteArray record = target.data();
    QVERIFY(headerOf(record).flags() & BinFormat::CompressedFlag);
    // Since the source data is zlib's, equal bytes can only come from reuse and not from
    // compressing the same text again.
    QCOMPARE(record.mid(BinFormat::HeaderSize) == sourceData, reused);
    QCOMPARE(readBack(record), written);
}

void TestBinFiles::qCompressRecordsReadBack_data()
{
    QTest::addColumn<bool>("withPrefix");
    QTest::newRow("compressed flag, qCompress form") << true;
    QTest::newRow("older record without prefix") << false;
}

void TestBinFiles::qCompressRecordsReadBack()
{
    QFETCH(bool, withPrefix);
    const QByteArray text = compressibleText(300);
    // Both forms must give the same text: with the prefix the length is checked against the
    // header, without it the header's original size is all there is.
    QCOMPARE(readBack(legacyRecord(text, withPrefix)), text);
}

void TestBinFiles::headerValidity_data()
{
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<quint32>("storedSize");
    QTest::addColumn<quint32>("originalSize");
    QTest::addColumn<bool>("valid");
    QTest::newRow("sound") << QByteArray("MSGD") << 10u << 10u << true;
    QTest::newRow("bad magic") << QByteArray("MSGX") << 10u << 10u << false;
    QTest::newRow("original size 0") << QByteArray("MSGD") << 10u << 0u << false;
    QTest::newRow("stored size 0") << QByteArray("MSGD") << 0u << 10u << false;
    // 1073741824 is 2 to the power of 30 and is itself refused; the largest size allowed is one
    // less, as the next row shows.
    QTest::newRow("at the maximum") << QByteArray("MSGD") << 1073741824u << 10u << false;
    QTest::newRow("just below the maximum") << QByteArray("MSGD") << 1073741823u << 10u << true;
    // Read as a signed number this size would be negative and slip under a check for the maximum,
    // so it has to be compared unsigned.
    QTest::newRow("high bit sizes (unsigned)") << QByteArray("MSGD") << 10u << 0x80000001u << false;
}

void TestBinFiles::headerValidity()
{
    QFETCH(QByteArray, magic);
    QFETCH(quint32, storedSize);
    QFETCH(quint32, originalSize);
    QFETCH(bool, valid);
    BinHeader header;
    memcpy(header.bytes.data(), magic.constData(), 4);
    header.setField(BinFormat::StoredSizeField, storedSize);
    header.setField(BinFormat::OriginalSizeField, originalSize);
    QCOMPARE(isValidBinHeader(header), valid);
}

void TestBinFiles::damagedDataGivesClearError_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("message");

    const QByteArray text = compressibleText(300);
    const QByteArray good = legacyRecord(text, true);

    QByteArray wrongPrefix = good;
    // The prefix is big-endian, unlike the fields of the header. It now claims one byte more than
    // the header's original size, while the stream behind it is still good.
    qToBigEndian<quint32>(quint32(text.size() + 1), wrongPrefix.data() + BinFormat::HeaderSize);
    QTest::newRow("prefix differs from original size")
            << wrongPrefix
            << QStringLiteral("Inconsistent size data stored in compressed message (%1 != %2)")
                       .arg(text.size() + 1)
                       .arg(text.size());

    QByteArray garbled = good;
    // Starts 10 bytes into the data and so leaves the length prefix and the zlib header intact.
    // The size check passes, and the error has to come from inflating.
    for (int i = BinFormat::HeaderSize + 10; i < garbled.size() - 10; i += 3)
        garbled[i] = char(garbled[i] ^ 0x5A);
    QTest::newRow("bad compressed data")
            << garbled << QStringLiteral("Decompression failure when reading message");

    // The header still promises the full stored size, so the read comes up 20 bytes short before
    // any decompression starts.
    QTest::newRow("data cut short") << good.left(good.size() - 20)
                                    << QStringLiteral("Unable to read message from bin file");

    // A few bytes claiming to inflate to nearly a gigabyte: refused before
    // anything that size is allocated.
    QByteArray absurd = good.left(BinFormat::HeaderSize) + QByteArray::fromHex("3ffffff0789c0300");
    BinHeader header = headerOf(absurd);
    // The data is 8 bytes: a 4-byte prefix and 4 bytes of stream. The size claimed is 16 below the
    // maximum and the prefix agrees with it, so the header check and the comparison of sizes both
    // pass.
    header.setField(BinFormat::StoredSizeField, 8);
    header.setField(BinFormat::OriginalSizeField, 0x3FFFFFF0u);
    absurd.replace(0, BinFormat::HeaderSize,
                   QByteArray(header.bytes.data(), BinFormat::HeaderSize));
    QTest::newRow("absurd original size")
            << absurd << QStringLiteral("Decompression failure when reading message");

    // A stream that inflates to more than the header says.
    QByteArray longer = "MSGD" + QByteArray(80, '\0') + qCompress(text);
    header = headerOf(longer);
    header.setField(BinFormat::FlagsField, BinFormat::CompressedFlag);
    header.setField(BinFormat::StoredSizeField, quint32(longer.size() - BinFormat::HeaderSize));
    // Header and prefix are both lowered by 5 and agree with each other, so only the inflating can
    // notice that the stream holds more than was announced.
    header.setField(BinFormat::OriginalSizeField, quint32(text.size() - 5));
    longer.replace(0, BinFormat::HeaderSize,
                   QByteArray(header.bytes.data(), BinFormat::HeaderSize));
    qToBigEndian<quint32>(quint32(text.size() - 5), longer.data() + BinFormat::HeaderSize);
    QTest::newRow("stream longer than the original size")
            << longer << QStringLiteral("Decompression failure when reading message");
}

void TestBinFiles::damagedDataGivesClearError()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, message);
    MessageBoxRecorder boxes;
    QVERIFY(readBack(record).isEmpty());
    // Exactly one box is expected, with the message for this kind of damage; a second box for the
    // same failure would also fail the test.
    QCOMPARE(boxes.texts(), QStringList{message});

    boxes.clear();
    // In quiet mode the text is just as empty, but the user is not told.
    QVERIFY(readBack(record, true).isEmpty());
    QVERIFY(boxes.texts().isEmpty());
}

void TestBinFiles::failedWriteIsReported()
{
    MessageBoxRecorder boxes;
    QBuffer readOnly;
    // Every write to a buffer opened only for reading fails, which stands in for a disk error
    // without needing a file.
    readOnly.open(QIODevice::ReadOnly);
    char entry[IndexEntry::Size] = {};
    QVERIFY(!appendBinRecord(readOnly, "text\n", entry, 0));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Failed to write to message bin file")});
}

void TestBinFiles::scanFindsRecordsBehindDamage()
{
    const QByteArray first = plainRecord(1, "first\n");
    QByteArray damaged = plainRecord(2, "second\n");
    // HeaderSize - 60 is 24, which is the 4 bytes of magic plus the field's offset of 20. The four
    // bytes make the original size 0xFFFFFFFF, far above the maximum.
    damaged[BinFormat::HeaderSize - 60] = char(0xFF); // original size absurd
    damaged[BinFormat::HeaderSize - 59] = char(0xFF);
    damaged[BinFormat::HeaderSize - 58] = char(0xFF);
    damaged[BinFormat::HeaderSize - 57] = char(0xFF);
    const QByteArray third = plainRecord(3, "third\n");
    QBuffer file;
    // The garbage ends in "MSG" and the magic follows at once, giving "MSGMSGD". A scanner that
    // skipped the whole partial match would run past the real start of the record.
    file.setData(first + "garbage MSG" + damaged + third);
    file.open(QIODevice::ReadOnly);

    BinRecordScanner scanner(file);
    QList<int> found;
    while (scanner.next()) {
        found.append(scanner.header().articleNumber());
        // Moves past the data of the record just found; next() then looks for a header from there
        // on.
        scanner.skipData();
    }
    QCOMPARE(found, (QList<int>{1, 3}));
    // The garbage text and the bad header together count as one damaged record, not as two.
    QCOMPARE(scanner.damagedCount(), 1);
}

void TestBinFiles::scanNeverStartsInsideRecordData()
{
    // The text holds a complete record of its own: it is message data and
    // only counts when the scan is told to step into the record.
    const QByteArray inner = plainRecord(99, "inner\n");
    // The inner record is stored plain within the outer one, so its magic and valid header really
    // do appear in the middle of the data.
    const QByteArray outer = plainRecord(1, "quoted: " + inner);
    QBuffer file;
    file.setData(outer + plainRecord(2, "next\n"));
    file.open(QIODevice::ReadOnly);

    QList<int> skipping;
    BinRecordScanner scanner(file);
    while (scanner.next()) {
        skipping.append(scanner.header().articleNumber());
        scanner.skipData();
    }
    QCOMPARE(skipping, (QList<int>{1, 2}));

    QList<int> stepping;
    // The first scanner has left the file at its end; the new one still finds article 1, so a scan
    // does not depend on where the device stands.
    BinRecordScanner byteWise(file);
    while (byteWise.next()) {
        stepping.append(byteWise.header().articleNumber());
        // Going on one byte after the start of a record makes the scan search its data as well, so
        // the quoted record 99 turns up between the two real ones.
        byteWise.skipByte();
    }
    QCOMPARE(stepping, (QList<int>{1, 99, 2}));
}

void TestBinFiles::strictScanStopsAtTornTail()
{
    const QByteArray a = plainRecord(1, "one\n");
    const QByteArray b = plainRecord(2, "two\n");
    // The header is complete and promises 440 bytes of text, of which only 30 are there.
    const QByteArray torn = plainRecord(3, compressibleText(10)).left(BinFormat::HeaderSize + 30);

    // The cuts leave no tail, part of the magic, part of the header, and a whole header with part
    // of its data. Each must end the scan at the same place.
    for (int cut : {0, 3, 40, int(torn.size())}) {
        QBuffer file;
        file.setData(a + b + torn.left(cut));
        file.open(QIODevice::ReadOnly);
        BinRecordScanner scanner(file, BinRecordScanner::Mode::Strict);
        QByteArray buffer;
        QList<QByteArray> texts;
        while (scanner.next()) {
            qsizetype size = 0;
            QVERIFY(scanner.readData(buffer, &size));
            // The buffer is reused from record to record, so the size from readData, not the size
            // of the buffer, says how much of it belongs to this record.
            texts.append(decodeBinData(QByteArrayView(buffer.constData(), size), scanner.header(),
                                       nullptr));
        }
        QCOMPARE(texts, (QList<QByteArray>{"one\n", "two\n"}));
        // The end of the last whole record is the length to which a file could be cut without
        // losing one; here it is two records of 88 bytes, or 176.
        QCOMPARE(scanner.cleanEnd(), quint32(a.size() + b.size()));
    }
}

void TestBinFiles::tornTailIsTrimmedOnlyAtTheEnd()
{
    const QByteArray a = plainRecord(1, "one\n");
    const QByteArray torn = plainRecord(2, compressibleText(10)).left(BinFormat::HeaderSize + 5);
    const QString path = m_dir.filePath(QStringLiteral("Bin1"));

    QVERIFY(writeFileBytes(path, a + torn));
    bool truncated = false;
    QVERIFY(trimTornBinTail(path, 0, &truncated));
    QVERIFY(truncated);
    QCOMPARE(readFileBytes(path), a);
    // Trimming an intact file succeeds and reports that nothing was cut, so it can be repeated
    // without harm.
    QVERIFY(trimTornBinTail(path, 0, &truncated));
    QVERIFY(!truncated);

    // Damage with a good record behind it is repair's business.
    const QByteArray b = plainRecord(3, "three\n");
    // Cutting at the torn record would take the whole record behind it away too, so the file has
    // to stay as it is.
    QVERIFY(writeFileBytes(path, a + torn + b));
    QVERIFY(trimTornBinTail(path, 0, &truncated));
    QVERIFY(!truncated);
    QCOMPARE(readFileBytes(path), a + torn + b);
}

void TestBinFiles::readingAnInvalidHeaderFlagsRepair()
{
    Group *group = newGroup(QStringLiteral("Invalid header"));
    const QList<IndexEntry> entries = storeTexts(group, {"good text\n"});
    QCOMPARE(entries.size(), 1);
    QFile file(group->binPath(5));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A good read first shows that the record is sound and the repair flag clear, so that what
    // follows can only come from the damage.
    QCOMPARE(group->readBinMessage(file, 0, true), QByteArray("good text\n"));
    QVERIFY(!group->hasFlag(Group::NeedsRepair));

    // The group's only record starts at 0, so the field lies 4 bytes of magic further on than its
    // offset in the entry.
    file.seek(4 + BinFormat::OriginalSizeField);
    file.write(QByteArray(4, '\0')); // original size 0 makes it invalid
    // The change is pushed out of QFile's write buffer before the group reads the record again.
    file.flush();
    MessageBoxRecorder boxes;
    QVERIFY(group->readBinMessage(file, 0, false).isEmpty());
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Message has invalid header in bin file")});
    QVERIFY(group->hasFlag(Group::NeedsRepair));
}

void TestBinFiles::readingAnotherMessagesRecordFails_data()
{
    QTest::addColumn<int>("article");
    QTest::addColumn<int>("pointAt"); // the article whose record the entry names
    QTest::addColumn<int>("storedSizeDelta");
    QTest::addColumn<int>("originalSizeDelta");
    // An entry left at an old offset after compaction: the offset now holds
    // the next message, and reading must not hand out its text.
    QTest::newRow("offset of the next message") << 2 << 3 << 0 << 0;
    QTest::newRow("offset of an earlier message") << 3 << 1 << 0 << 0;
    QTest::newRow("own record, other stored size") << 2 << 2 << 1 << 1;
    QTest::newRow("own record, other original size") << 1 << 1 << 0 << -1;
}

void TestBinFiles::readingAnotherMessagesRecordFails()
{
    QFETCH(int, article);
    QFETCH(int, pointAt);
    QFETCH(int, storedSizeDelta);
    QFETCH(int, originalSizeDelta);
    // The row's name is part of the folder name, so each row works on a new group whose articles
    // start at 1.
    Group *group = newGroup(QStringLiteral("Stale %1").arg(QLatin1String(QTest::currentDataTag())));
    const QList<IndexEntry> entries
            = storeTexts(group, {"first message\n", compressibleText(40), "third message\n"});
    QCOMPARE(entries.size(), 3);
    // Shows that the message can be read before its entry is bent, so the failure below is due to
    // the changed entry.
    QCOMPARE(group->messageData(article, true).isEmpty(), false);

    IndexEntry stale = entries.at(article - 1);
    stale.recordOffset = entries.at(pointAt - 1).recordOffset;
    stale.storedSize = entries.at(pointAt - 1).storedSize + quint32(storedSizeDelta);
    stale.originalSize = entries.at(pointAt - 1).originalSize + quint32(originalSizeDelta);
    // Only the index is changed; the bin file keeps its good records, which the loop at the end
    // relies on.
    QVERIFY(group->updateEntry(stale));

    MessageBoxRecorder boxes;
    QCOMPARE(group->messageData(article, false), QByteArray());
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral("Message record in bin file does not match the index")});
    QVERIFY(group->hasFlag(Group::NeedsRepair));
    // The other messages still read their own texts.
    for (const IndexEntry &entry : entries) {
        // The repair flag concerns the whole folder, but it must not keep the intact messages from
        // being read.
        if (entry.articleNumber != article)
            QVERIFY(!group->messageData(entry.articleNumber, true).isEmpty());
    }
}

void TestBinFiles::headerRewriteKeepsMagicAndRefusesOtherArticle()
{
    Group *group = newGroup(QStringLiteral("Rewrite"));
    const QList<IndexEntry> entries = storeTexts(group, {"first\n", "second\n"});
    QCOMPARE(entries.size(), 2);
    const QByteArray before = readFileBytes(group->binPath(5));

    IndexEntry changed = entries[1];
    changed.flags |= IndexEntry::Flagged;
    changed.score = 77;
    QFile file(group->binPath(5));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(group->rewriteBinHeader(file, changed));
    file.close();
    QByteArray expected = before;
    // The 80 entry bytes behind the magic are all that may change; magic, text and the other
    // record must stay as they were.
    expected.replace(qsizetype(changed.recordOffset) + 4, 80, changed.toByteArray());
    QCOMPARE(readFileBytes(group->binPath(5)), expected);

    // An entry pointing at another message's record must not overwrite it.
    IndexEntry misplaced = entries[0];
    // The header found there carries another article number, and that has to be noticed before
    // anything is written.
    misplaced.recordOffset = entries[1].recordOffset;
    MessageBoxRecorder boxes;
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(!group->rewriteBinHeader(file, misplaced));
    file.close();
    QCOMPARE(readFileBytes(group->binPath(5)), expected);
    QVERIFY(group->hasFlag(Group::NeedsRepair));
}

void TestBinFiles::compactionDropsDeadRecordsAndKeepsLiveOnes()
{
    Group *group = newGroup(QStringLiteral("Compact"));
    const QList<IndexEntry> entries
            = storeTexts(group, {"one\n", compressibleText(50), "three\n", "four\n"});
    QCOMPARE(entries.size(), 4);
    // A removed entry leaves the index only with the next flush; until then
    // it still accounts for its bytes and nothing can be reclaimed.
    QVERIFY(group->markRemoved(2));
    // The flush takes the entry out of the index, which leaves its record in the bin without an
    // owner and makes it reclaimable.
    QVERIFY(group->flushIndex(true));
    // Flags changed in memory and not yet flushed to the header survive.
    QVERIFY(group->setEntryFlagged(3, true));
    const qint64 sizeBefore = QFileInfo(group->binPath(5)).size();

    QVERIFY(group->compactBin(5));
    QVERIFY(QFileInfo(group->binPath(5)).size() < sizeBefore);
    // The name with "~" is the temporary copy; it must be gone once the new bin has taken its
    // place.
    QVERIFY(!QFile::exists(group->binPath(5) + QLatin1Char('~')));

    QFile file(group->binPath(5));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Indexed by article number minus one; the empty text fills the place of the removed article
    // 2, which the loop leaves out.
    const QList<QByteArray> expected = {"one\n", QByteArray(), "three\n", "four\n"};
    for (int article : {1, 3, 4}) {
        // The entry is looked up again because compaction moves records and changes their offsets;
        // the entries returned by storeTexts are out of date by now.
        const std::optional<IndexEntry> entry = group->findEntry(article, false);
        QVERIFY(entry);
        QCOMPARE(group->readBinMessage(file, entry->recordOffset, false), expected[article - 1]);
        // The header heading the moved record equals the index entry.
        file.seek(entry->recordOffset + 4);
        // The header must have been rewritten with the new offset and the flag set only in memory,
        // or a later rewrite or repair would work from old values.
        QCOMPARE(IndexEntry::fromBytes(file.read(80).constData()), *entry);
    }
    QVERIFY(group->isFlagged(3));
}

void TestBinFiles::compactionOfFullyAccountedBinChangesNothing()
{
    Group *group = newGroup(QStringLiteral("Full"));
    QCOMPARE(storeTexts(group, {"a\n", "b\n"}).size(), 2);
    const QByteArray before = readFileBytes(group->binPath(5));
    QVERIFY(group->compactBin(5));
    // Every byte belongs to an indexed record, so there is nothing to reclaim and the call
    // succeeds without altering the file.
    QCOMPARE(readFileBytes(group->binPath(5)), before);
}

void TestBinFiles::compactionDeletesBinWithoutLiveRecords()
{
    Group *group = newGroup(QStringLiteral("Empty"));
    QCOMPARE(storeTexts(group, {"a\n", "b\n"}).size(), 2);
    QVERIFY(group->markRemoved(1));
    QVERIFY(group->markRemoved(2));
    // After this flush the index is empty while both records are still in the bin, so all of it is
    // dead.
    QVERIFY(group->flushIndex(true));
    QVERIFY(group->compactBin(5));
    // With no live record the file is deleted rather than left behind empty.
    QVERIFY(!QFile::exists(group->binPath(5)));
    QVERIFY(group->compactBin(5)); // a missing bin is fine
}

void TestBinFiles::compactionDropsUnflushedDeletions_data()
{
    QTest::addColumn<QList<int>>("removedSince");
    QTest::newRow("a record in the middle") << QList<int>{2};
    QTest::newRow("the last record") << QList<int>{4};
    // Nothing is left to copy here, so the compaction removes the file and the later flush finds
    // no headers at all.
    QTest::newRow("every record left") << QList<int>{2, 3, 4};
}

void TestBinFiles::compactionDropsUnflushedDeletions()
{
    // A deletion already written leaves a dead record, so the bin is
    // compacted; messages deleted (or moved away) since, not yet flushed,
    // go with it. Their headers are gone with their records: the flush
    // after the compaction must not look for them where other records (or
    // the end of the file) now lie, refuse, and flag the folder.
    QFETCH(QList<int>, removedSince);
    Group *group = newGroup(QStringLiteral("Unflushed"));
    const QList<QByteArray> texts = {"one\n", "two\n", "three\n", "four\n"};
    QCOMPARE(storeTexts(group, texts).size(), 4);
    QVERIFY(group->markRemoved(1));
    QVERIFY(group->flushIndex(true));
    // These removals stay in memory on purpose: the index still lists the entries when the
    // compaction starts.
    for (const int article : removedSince)
        QVERIFY(group->markRemoved(article));

    MessageBoxRecorder boxes;
    QVERIFY(group->compactBin(5));
    // This is the critical step: the removals are still to be written, but the records whose
    // headers would carry them are no longer there.
    QVERIFY(group->flushIndex(true));
    QCOMPARE(boxes.texts(), QStringList());
    QVERIFY(!group->hasFlag(Group::NeedsRepair));
    for (int article = 2; article <= 4; ++article) {
        const bool removed = removedSince.contains(article);
        // Articles that were not removed must still be in the index and readable at their new
        // offsets, the others gone.
        QCOMPARE(group->hasMessage(article), !removed);
        if (!removed)
            QCOMPARE(group->messageData(article, false), texts.at(article - 1));
    }
    // The bin disappears only in the row that removes all three remaining messages.
    QCOMPARE(QFile::exists(group->binPath(5)), removedSince.size() < 3);
    // Must succeed again whether the file is still there or not.
    QVERIFY(group->compactBin(5));
}

void TestBinFiles::compactionRefusesRecordsUnknownToIndex_data()
{
    QTest::addColumn<int>("article");
    QTest::addColumn<quint32>("storedTime");
    // A record whose index entry never reached the disk (a crash right
    // after the bin write).
    QTest::newRow("a number the index lacks") << 50 << 0u;
    // Numbers given twice before a crash: not an older copy of the listed
    // message, whose stored time it does not share.
    QTest::newRow("another message under a listed number") << 2 << 12345u;
}

void TestBinFiles::compactionRefusesRecordsUnknownToIndex()
{
    // Such a record is only ever brought back by repair, never dropped.
    QFETCH(int, article);
    QFETCH(quint32, storedTime);
    Group *group = newGroup(QStringLiteral("Unknown"));
    QCOMPARE(storeTexts(group, {"a\n", "b\n"}).size(), 2);
    QFile file(group->binPath(5));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    // Written straight to the file, past the index, so the bin holds a good record that no entry
    // describes.
    QVERIFY(file.write(plainRecord(article, "orphan\n", 0, storedTime)) > 0);
    file.close();
    QVERIFY(group->markRemoved(1));
    // The deletion waiting in memory is written before anything is
    // compacted (the header of article 1 says removed); nothing else of the
    // bin changes.
    QByteArray before = readFileBytes(group->binPath(5));
    // Article 1 is the first record of the bin, so its flags start at 4 plus the field's offset.
    // The entry is little-endian, which puts the lowest flag bits in the first byte.
    before[4 + BinFormat::FlagsField] = char(before.at(4 + BinFormat::FlagsField) | 0x1);

    MessageBoxRecorder boxes;
    // Besides the orphan the bin holds a removed message that could be reclaimed, but the unknown
    // record stops the whole compaction.
    QVERIFY(!group->compactBin(5));
    QCOMPARE(readFileBytes(group->binPath(5)), before);
    QVERIFY(group->hasFlag(Group::NeedsRepair));
    QVERIFY(boxes.texts().contains(
            QStringLiteral("Unable to find index entry for message - index may be corrupt")));
}

void TestBinFiles::failedRenameLeavesBinAndIndexAlone()
{
    Group *group = newGroup(QStringLiteral("Rename"));
    QCOMPARE(storeTexts(group, {"a\n", "bb\n", "ccc\n"}).size(), 3);
    QVERIFY(group->markRemoved(1));
    QVERIFY(group->flushIndex(true));
    // Taken after the flush, which has already written the removal into the header of article 1,
    // so any later difference comes from the compaction.
    const QByteArray before = readFileBytes(group->binPath(5));
    const std::optional<IndexEntry> third = group->findEntry(3, false);
    QVERIFY(third);

    FailingFileOperations failing(FailingFileOperations::Rename, EIO);
    FileOperations::setCurrent(&failing);
    MessageBoxRecorder boxes;
    // The result is kept rather than checked at once: a failing QVERIFY would leave the function
    // with the failing operations, which live on this stack, still installed.
    const bool compacted = group->compactBin(5);
    FileOperations::setCurrent(nullptr);
    QVERIFY(!compacted);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Unable to update bin file")});
    QCOMPARE(readFileBytes(group->binPath(5)), before);
    // The new offsets may reach the index only after the rename has worked; otherwise article 3
    // would point into a file that was never put in place.
    QCOMPARE(group->findEntry(3, false)->recordOffset, third->recordOffset);
    QFile file(group->binPath(5));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(group->readBinMessage(file, third->recordOffset, false), QByteArray("ccc\n"));
}

void TestBinFiles::repairScanCountsDamageAndRecoversTheRest()
{
    Group *group = newGroup(QStringLiteral("Scan"));
    QByteArray damaged = plainRecord(2, "two\n");
    // The original size of "two\n" is 4, so its upper two bytes are 0 already and clearing the
    // lower two makes the field 0.
    damaged[4 + 20] = 0; // original size 0: invalid header
    damaged[4 + 21] = 0;
    const QByteArray bin = plainRecord(1, "From: a@b\nSubject: one\n\nbody\n") + damaged
            + plainRecord(3, "From: c@d\nSubject: three\n\nbody\n")
            + plainRecord(4, "Subject: gone\n\nx\n", IndexEntry::Removed);
    // The file is written directly and the index knows none of its records, so every entry found
    // afterwards was made by the scan.
    QVERIFY(writeFileBytes(group->binPath(7), bin));

    int lost = 0;
    QVERIFY(group->scanBin(7, false, lost));
    // Only the record with the broken header counts as lost. The one marked as removed is left out
    // of the index without being counted.
    QCOMPARE(lost, 1);
    QVERIFY(group->findEntry(1, false));
    QVERIFY(group->findEntry(3, false));
    QVERIFY(!group->findEntry(4, false));
    // The headers were not given this bin number, so the entry must take it from the file being
    // scanned.
    QCOMPARE(group->findEntry(3, false)->bin, 7);
    QStringList lines;
    QVERIFY(group->readOverviewLines(lines));
    QCOMPARE(lines.size(), 2);
    // The overview is rebuilt as well: article number and subject separated by tabs, with the
    // subject taken from the message text in the record.
    QVERIFY(lines[1].startsWith(QLatin1String("3\tthree\t")));
}

QUILLOMAR_TEST_MAIN(TestBinFiles)
#include "tst_BinFiles.moc"
