// Taking uuencoded and yEnc files out of the joined bodies of posts: line
// lengths, padding and escapes, files in several parts in any order, and
// damaged input (cut lines, missing parts, wrong sizes and checksums),
// which is named while the data is kept.

#include "message/TransferEncodings.h"
#include "message/UuDecoder.h"
#include "message/YencDecoder.h"

#include "support/TestEnvironment.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The same seed gives the same bytes on every run, so a failure can be repeated. The array may
// start uninitialized because the loop writes each byte.
QByteArray someBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// The escaped data lines of encodeYEnc, without its own header and trailer.
QByteArray yencLines(const QByteArray &data)
{
    QByteArray block = encodeYEnc(u"x"_s, data);
    // Drops the "=ybegin" line together with its LF.
    block.remove(0, block.indexOf('\n') + 1);
    // Cuts from the trailer to the end. The LF that closes the last data line stays, so yencPart
    // can append its own "=yend" directly.
    block.chop(block.size() - block.lastIndexOf("=yend "));
    return block;
}

// One part of a multipart posting as a poster writes it.
QByteArray yencPart(const QByteArray &file, int part, int total, qsizetype begin, qsizetype end,
                    const QByteArray &name = "pic.jpg")
{
    // The begin and end of a yEnc part count from 1 and both belong to the part, while mid()
    // counts from 0: 401 to 800 becomes mid(400, 400).
    const QByteArray data = file.mid(begin - 1, end - begin + 1);
    // The trailer's size and pcrc32 describe this part, while crc32 and the header's size describe
    // the whole file. number() drops leading zeros, so the checksums are padded to eight digits;
    // yencDamage_data relies on that width when it overwrites one.
    return "=ybegin part=" + QByteArray::number(part) + " total=" + QByteArray::number(total)
            + " line=128 size=" + QByteArray::number(file.size()) + " name=" + name + '\n'
            + "=ypart begin=" + QByteArray::number(begin) + " end=" + QByteArray::number(end)
            + '\n' + yencLines(data) + "=yend size=" + QByteArray::number(data.size())
            + " part=" + QByteArray::number(part) + " pcrc32="
            + QByteArray::number(yencCrc32(data), 16).rightJustified(8, '0')
            + " crc32=" + QByteArray::number(yencCrc32(file), 16).rightJustified(8, '0') + '\n';
}

// Looks for a fragment in each message, so the tests do not fix the full wording. A file without
// problems gives false.
bool anyProblemContains(const DecodedBinary &file, const QString &text)
{
    for (const QString &problem : file.problems) {
        if (problem.contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestPostedBinaries : public QObject
{
    Q_OBJECT

private slots:
    void uuLineLengths_data()
    {
        QTest::addColumn<int>("size");
        // A full uuencoded line holds 45 bytes and a group holds three. The sizes therefore lie
        // around one group, one line (44, 45, 46) and two lines (89, 90, 91), with 0 for a file
        // that has no data line.
        for (const int size : {0, 1, 2, 3, 44, 45, 46, 89, 90, 91, 4000})
            QTest::newRow(qPrintable(u"%1 bytes"_s.arg(size))) << size;
    }

    // Every line length and last-group padding comes back exactly, and
    // the name is the begin line's.
    void uuLineLengths()
    {
        QFETCH(int, size);
        const QByteArray data = someBytes(size, quint32(size));
        // The words in front show that decoding starts at the begin line and not at the start of
        // the text.
        const QList<DecodedBinary> files =
                decodeUuencodedFiles(QByteArray("Some words first\n" + encodeUuencode(u"a b.bin"_s, data)));
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].name, u"a b.bin"_s);
        QCOMPARE(files[0].data, data);
        QCOMPARE(files[0].problems, QStringList());
    }

    void uuLines_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("problem"); // empty: none

        // A character's value is its code minus 32. "#" promises 3 bytes, and "86)C" is 24, 22, 9,
        // 35, which joins to "abc". "!" promises one byte: 24 and 16 give "a", and the two blanks
        // count as zero. The line with a single blank has length zero, like the usual backquote.
        QTest::newRow("blank for zero, mode ignored")
                << QByteArray("begin 755 run.sh\n#86)C\n!80  \n \nend\n") << u"run.sh"_s
                << QByteArray("abca") << QString();
        QTest::newRow("four-digit mode, CRLF lines")
                << QByteArray("begin 0644 f\r\n#86)C\r\n`\r\nend\r\n") << u"f"_s
                << QByteArray("abc") << QString();
        QTest::newRow("extra characters after a line's groups")
                << QByteArray("begin 644 f\n#86)CXYZ\n`\nend\n") << u"f"_s << QByteArray("abc")
                << QString();
        // None of the lines between passes for data: one is empty, "-" promises 13 bytes that "--
        // " does not hold, and "P" would mean 48 bytes, more than the 45 a line may have. They are
        // passed over without a problem being noted.
        QTest::newRow("posters' text between the parts")
                << QByteArray("begin 644 f\n#86)C\n\n-- \nPart 2 of 2\n#86)C\nend\n") << u"f"_s
                << QByteArray("abcabc") << QString();
        // "M" promises 45 bytes, which take 60 characters, but only 8 follow. Nothing of that line
        // reaches the data, and the good line after it is still decoded.
        QTest::newRow("full line cut short")
                << QByteArray("begin 644 f\nM86)C86)C\n#86)C\n`\nend\n") << u"f"_s
                << QByteArray("abc") << u"damaged"_s;
        // Here the length is right, 60 characters for 45 bytes, but "z" lies above the backquote,
        // the highest character of the alphabet.
        QTest::newRow("full line with bytes outside the alphabet")
                << QByteArray("begin 644 f\n") + 'M' + QByteArray(60, 'z') + "\n#86)C\nend\n"
                << u"f"_s << QByteArray("abc") << u"damaged"_s;
        QTest::newRow("no end line") << QByteArray("begin 644 f\n#86)C\n") << u"f"_s
                                     << QByteArray("abc") << u"incomplete"_s;
        QTest::newRow("name with a path, kept raw for the caller")
                << QByteArray("begin 644 ../../x\n#86)C\nend\n") << u"../../x"_s
                << QByteArray("abc") << QString();
    }

    void uuLines()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, problem);
        const QList<DecodedBinary> files = decodeUuencodedFiles(input);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].name, name);
        QCOMPARE(files[0].data, data);
        // A row without a problem demands an empty list, so an unexpected message fails it too.
        // Otherwise one matching message is enough, and the whole list is printed on failure.
        if (problem.isEmpty())
            QCOMPARE(files[0].problems, QStringList());
        else
            QVERIFY2(anyProblemContains(files[0], problem), qPrintable(files[0].problems.join(u'|')));
    }

    // Two files in one text, the first without its end line, and text that
    // only looks like a begin line.
    void uuSeveralFiles()
    {
        // The first line has no mode after "begin" and so opens no file. File "one" is still open
        // when the begin line of "two" arrives, which ends it as incomplete but keeps its data.
        const QByteArray input = "begin here and there\nbegin 644 one\n#86)C\n"
                + encodeUuencode(u"two"_s, "second") + "trailing text\n";
        const QList<DecodedBinary> files = decodeUuencodedFiles(input);
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].name, u"one"_s);
        QCOMPARE(files[0].data, QByteArray("abc"));
        QVERIFY(anyProblemContains(files[0], u"incomplete"_s));
        QCOMPARE(files[1].data, QByteArray("second"));
        QCOMPARE(files[1].problems, QStringList());
        // A bare "begin" without mode and name opens nothing either.
        QVERIFY(decodeUuencodedFiles("no data at all\nbegin\n").isEmpty());
    }

    void yencRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("data");
        QByteArray every(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            every[i] = char(i);
        QTest::newRow("every byte value") << every;
        // 0xD6, 0xE0, 0xE3 and 0x13 become NUL, LF, CR and "=": all escaped.
        QTest::newRow("escaped values only") << QByteArray("\xD6\xE0\xE3\x13\xD6\xE0\xE3\x13");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("several lines") << someBytes(5000, 11);
    }

    void yencRoundTrip()
    {
        QFETCH(QByteArray, data);
        // The checksum is not padded here, so short hex numbers must be read as well: for the
        // empty row it is the single digit 0.
        const QByteArray crc = QByteArray::number(yencCrc32(data), 16);
        QByteArray block = encodeYEnc(u"f.bin"_s, data);
        // encodeYEnc writes no checksum of its own. The last LF of the block ends the "=yend"
        // line, so inserting in front of it puts crc32 on the trailer.
        block.insert(block.lastIndexOf('\n'), " crc32=" + crc);
        const QList<DecodedBinary> files = decodeYencFiles(QByteArray("text before\n" + block + "after\n"));
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].name, u"f.bin"_s);
        QCOMPARE(files[0].data, data);
        QCOMPARE(files[0].problems, QStringList());
    }

    void yencChecksumKnownValue()
    {
        // This is the published check value of CRC-32. The other tests here use yencCrc32 both to
        // write and to compare, so only a fixed number can show that the function computes the
        // standard checksum.
        QCOMPARE(yencCrc32("123456789"), 0xCBF43926u);
    }

    void yencParts_data()
    {
        QTest::addColumn<QList<int>>("order"); // parts in joining order
        QTest::addColumn<QString>("problem");  // empty: none
        QTest::newRow("in order") << QList<int>{1, 2, 3} << QString();
        QTest::newRow("joined backwards") << QList<int>{3, 2, 1} << QString();
        // For the rows with a problem the shared check looks only at the message; yencParts
        // compares the data further for the missing part alone.
        QTest::newRow("a part twice") << QList<int>{1, 2, 2, 3} << u"appears twice"_s;
        QTest::newRow("a part missing") << QList<int>{1, 3} << u"Missing parts: 2 (of 3)"_s;
    }

    // The parts come together by their offsets; a missing part is named
    // and the file's size and checksum disagree with what was announced.
    void yencParts()
    {
        QFETCH(QList<int>, order);
        QFETCH(QString, problem);
        const QByteArray file = someBytes(1000, 5);
        // The ranges count from 1, include both ends and follow each other without a gap: 400, 400
        // and 200 bytes make up the 1000 of the file.
        const QList<std::pair<int, int>> ranges{{1, 400}, {401, 800}, {801, 1000}};
        QByteArray joined;
        // Each part gets a greeting and a signature around it, as in joined bodies, and neither
        // may end up in the file. Part numbers start at 1, hence the index minus one.
        for (const int part : order)
            joined += "Posted by someone\n\n"
                    + yencPart(file, part, 3, ranges[part - 1].first, ranges[part - 1].second)
                    + "-- \nsig\n";
        const QList<DecodedBinary> files = decodeYencFiles(joined);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].name, u"pic.jpg"_s);
        if (problem.isEmpty()) {
            QCOMPARE(files[0].data, file);
            QCOMPARE(files[0].problems, QStringList());
        } else {
            QVERIFY2(anyProblemContains(files[0], problem), qPrintable(files[0].problems.join(u'|')));
        }
        // Without part 2 the file has 600 bytes. The last 200 follow directly on the first 400,
        // with no filler for the gap, so both the size and the checksum of the whole must disagree
        // with the announcement.
        if (!order.contains(2)) {
            QVERIFY(anyProblemContains(files[0], u"Bytes 401 to 800 are missing"_s));
            QVERIFY(anyProblemContains(files[0], u"its header announces 1000"_s));
            QVERIFY(anyProblemContains(files[0], u"CRC32"_s));
            QCOMPARE(files[0].data, file.left(400) + file.mid(800));
        }
    }

    void yencDamage_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("problem");
        const QByteArray file = "hello world";
        const QByteArray good = yencPart(file, 1, 1, 1, 11);
        QByteArray badCrc = good;
        // The 7 steps over "pcrc32=" and the 8 covers the padded digits, so the rest of the
        // trailer keeps its place. Only the checksum is wrong, and the data must come back whole.
        badCrc.replace(badCrc.indexOf("pcrc32=") + 7, 8, "00000000");
        QTest::newRow("part checksum mismatch") << badCrc << file << u"CRC32"_s;
        QByteArray badSize = good;
        // Only the trailer changes. The header still says 11, which is also what the data holds,
        // so the complaint has to name the trailer.
        badSize.replace("=yend size=11", "=yend size=12");
        QTest::newRow("trailer size mismatch") << badSize << file << u"trailer announces 12"_s;
        QByteArray cut = good.left(good.indexOf("=yend"));
        QTest::newRow("no trailer") << cut << file << u"=yend"_s;
        QByteArray flipped = good;
        // Finds the first data byte, just after the LF of the "=ypart" line. Encoded "h" is 104 +
        // 42 = 146; raised by one it decodes to 105, "i".
        const qsizetype dataLine = flipped.indexOf("\n", flipped.indexOf("=ypart")) + 1;
        flipped[dataLine] = char(flipped[dataLine] + 1);
        QTest::newRow("a byte changed in transit")
                << flipped << QByteArray("iello world") << u"CRC32"_s;
        // The range ends before it begins and cannot place the data, yet the three bytes are kept:
        // 0x8b is 139, less 42 gives 97, "a".
        QTest::newRow("impossible range")
                << QByteArray("=ybegin part=1 line=128 size=3 name=f\n=ypart begin=9 end=2\n"
                              "\x8b\x8c\x8d\n=yend size=3 part=1\n")
                << QByteArray("abc") << u"impossible range"_s;
        // "k" is 107, less 42 gives 65, "A". The "=" then waits over the line end for "}": 125 -
        // 64 - 42 = 19, which is 0x13.
        QTest::newRow("escape at a line end carries over")
                << QByteArray("=ybegin line=128 size=2 name=f\nk=\n}\n=yend size=2\n")
                << QByteArray("A\x13") << QString();
        // Fields that do not parse count as not given. They are not compared with the data, so no
        // problem is reported.
        QTest::newRow("numbers that are no numbers")
                << QByteArray("=ybegin line=x size=-4 part=1e9 name=f\n\x8b\n=yend size=?? "
                              "pcrc32=zz\n")
                << QByteArray("a") << QString();
    }

    void yencDamage()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, data);
        QFETCH(QString, problem);
        const QList<DecodedBinary> files = decodeYencFiles(input);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].data, data);
        if (problem.isEmpty())
            QCOMPARE(files[0].problems, QStringList());
        else
            QVERIFY2(anyProblemContains(files[0], problem), qPrintable(files[0].problems.join(u'|')));
    }

    // Two different files in one joined text stay apart; text without any
    // yEnc block gives nothing.
    void yencSeveralFiles()
    {
        const QByteArray a = someBytes(300, 1);
        const QByteArray b = someBytes(200, 2);
        // Both blocks say part 1 of 1 and begin at 1, so part numbers and offsets cannot tell them
        // apart; treating them as one file would mix their bytes.
        const QList<DecodedBinary> files = decodeYencFiles(
                QByteArray(yencPart(a, 1, 1, 1, 300, "a.bin") + yencPart(b, 1, 1, 1, 200, "b.bin")));
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].data, a);
        QCOMPARE(files[1].data, b);
        // The first line only resembles a "=ybegin" line, and a trailer without an open block must
        // not create a file.
        QVERIFY(decodeYencFiles("=ybegi\nplain text\n=yend size=3\n").isEmpty());
    }
};

QUILLOMAR_TEST_MAIN(TestPostedBinaries)
#include "tst_PostedBinaries.moc"
