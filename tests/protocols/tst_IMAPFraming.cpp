// IMAP framing: responses assembled from socket lines with their literals
// set aside and capped, mailbox names in modified UTF-7, string arguments
// and dates as commands carry them.

#include "protocols/imap/IMAPFetcher.h"
#include "protocols/imap/IMAPResponse.h"
#include "protocols/imap/MailboxName.h"
#include "support/TestEnvironment.h"
#include "support/TimeZoneOverride.h"

#include <QTest>

namespace {
// The lines a socket delivers for these bytes: cut after each LF, the rest
// (if any) held back as TSocket does.
QList<QByteArray> socketLines(const QByteArray &wire)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < wire.size()) {
        const qsizetype end = wire.indexOf('\n', start);
        // Bytes after the last LF never reach the caller, so a test wire whose last line lacks its
        // LF loses that line without a failure here.
        if (end < 0)
            break;
        // The LF stays on its line: for "A\nBC\n" the first pass cuts mid(0, 2) and moves start to
        // 2, the second cuts mid(2, 3).
        lines.append(wire.mid(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

// What a run of lines came to: texts and literals grow together, so the same index in both belongs
// to one complete response.
struct Assembled
{
    QList<QByteArray> texts;
    QList<QList<QByteArray>> literals;
    // Set when a line was refused. The responses completed before it stay in the lists; the one
    // being assembled leaves no entry.
    bool tooLarge = false;
};

// Feeds one IMAPResponse line by line and copies out each response as it completes. A response
// still incomplete after the last line is dropped silently, so callers notice it only as a missing
// text.
Assembled assemble(const QList<QByteArray> &lines)
{
    Assembled result;
    IMAPResponse response;
    for (const QByteArray &line : lines) {
        const IMAPResponse::Result state = response.addLine(line);
        if (state == IMAPResponse::Result::TooLarge) {
            result.tooLarge = true;
            return result;
        }
        if (state == IMAPResponse::Result::Complete) {
            result.texts.append(response.text());
            QList<QByteArray> literals;
            // Literals count from 1, matching the {1}, {2} placeholders that stand for them in the
            // text.
            for (qsizetype i = 1; i <= response.literalCount(); ++i)
                literals.append(response.literal(i));
            result.literals.append(literals);
            // The same object collects the next response, so it is emptied only after text and
            // literals have been copied.
            response.clear();
        }
    }
    return result;
}
} // namespace

// Slots with a _data partner run once per row. Each run builds its own IMAPResponse or literal
// list, so no row depends on what an earlier one left behind.
class TestIMAPFraming : public QObject
{
    Q_OBJECT

private slots:
    // texts holds every response of the wire, firstLiterals only the literals of the first one.
    void assembly_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QList<QByteArray>>("texts");
        QTest::addColumn<QList<QByteArray>>("firstLiterals");

        QTest::newRow("tagged line, CR dropped")
                << QByteArray("0001 OK done\r\n") << QList<QByteArray>{"0001 OK done\n"}
                << QList<QByteArray>{};
        QTest::newRow("message literal, closing parenthesis on the next line")
                << QByteArray("* 1 FETCH (UID 7 BODY[] {14}\r\nSubject: a\r\n\r\n)\r\n0002 OK\r\n")
                << QList<QByteArray>{"* 1 FETCH (UID 7 BODY[] {1} )\n", "0002 OK\n"}
                << QList<QByteArray>{"Subject: a\n\n"};
        // The five bytes are ab"cd, so the CR LF behind them is text and ends the response. The
        // lone quote belongs to the literal and must not open a quoted string in the text.
        QTest::newRow("literal ending inside a line")
                << QByteArray("* LIST () \"/\" {5}\r\nab\"cd\r\n")
                << QList<QByteArray>{"* LIST () \"/\" {1} \n"} << QList<QByteArray>{"ab\"cd"};
        // Two spaces follow {1}: one comes with the placeholder, the other begins the next line on
        // the wire. The second literal ends in a bare LF, which counts as one byte and is kept.
        QTest::newRow("end of one literal and the announcement of another on one line")
                << QByteArray("* 2 FETCH (BODY[HEADER] {3}\r\nA\r\n BODY[TEXT] {4}\r\nxyz\n)\r\n")
                << QList<QByteArray>{"* 2 FETCH (BODY[HEADER] {1}  BODY[TEXT] {2} )\n"}
                << QList<QByteArray>{"A\n", "xyz\n"};
        // No bytes are due, so the very next line is text again. The empty literal still takes
        // number 1; otherwise the placeholder would point at nothing.
        QTest::newRow("literal of size zero")
                << QByteArray("* 3 FETCH (BODY[] {0}\r\n)\r\n")
                << QList<QByteArray>{"* 3 FETCH (BODY[] {1} )\n"} << QList<QByteArray>{""};
        // The line ends in a quote, not in the closing brace, so nothing is announced and the
        // braces stay in the text unchanged.
        QTest::newRow("braces inside a quoted string that ends the line are no literal")
                << QByteArray("* OK [ALERT] \"{5}\"\r\n")
                << QList<QByteArray>{"* OK [ALERT] \"{5}\"\n"} << QList<QByteArray>{};
        QTest::newRow("largest unsigned 32-bit UID kept as text")
                << QByteArray("* 1 FETCH (UID 4294967295 FLAGS ())\r\n")
                << QList<QByteArray>{"* 1 FETCH (UID 4294967295 FLAGS ())\n"}
                << QList<QByteArray>{};
    }

    void assembly()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QList<QByteArray>, texts);
        QFETCH(QList<QByteArray>, firstLiterals);
        const Assembled result = assemble(socketLines(wire));
        QVERIFY(!result.tooLarge);
        QCOMPARE(result.texts, texts);
        // value(0) yields an empty list when no response completed, where at(0) would be out of
        // range. Literals of later responses are not compared.
        QCOMPARE(result.literals.value(0), firstLiterals);
    }

    // A literal may end at any byte of a line: every length of the same
    // data is announced in turn, and what follows the literal on its line
    // is text again.
    void literalEndingAtEveryByte()
    {
        const QByteArray data = "ab\r\n\r\ncd\r\nef";
        // Both ends are included: size 0 leaves all the data as text, size 12 leaves only the
        // closing parenthesis.
        for (qsizetype size = 0; size <= data.size(); ++size) {
            const QByteArray wire = "* 1 FETCH (BODY[] {" + QByteArray::number(size) + "}\r\n"
                    + data + ")\r\n";
            const Assembled result = assemble(socketLines(wire));
            QVERIFY(!result.tooLarge);
            // Ends the test before the at(0) calls below could reach into an empty list, and names
            // the size that failed.
            QVERIFY2(!result.texts.isEmpty(), qPrintable(QString::number(size)));
            QByteArray literal = data.left(size);
            // A CR parted from its LF by the end of the literal stays: size 3 gives "ab\r" and the
            // text goes on with "\n", while size 4 gives "ab\n".
            literal.replace("\r\n", "\n");
            QByteArray rest = data.mid(size) + ")\r\n";
            // The first LF outside the literal completes the response. The data lines after it
            // become responses of their own and are not looked at.
            rest = rest.left(rest.indexOf('\n') + 1);
            rest.replace("\r\n", "\n");
            QCOMPARE(result.literals.at(0).value(0), literal);
            QCOMPARE(result.texts.at(0), "* 1 FETCH (BODY[] {1} " + rest);
        }
    }

    // While a literal is due the socket hands its bytes over in pieces of
    // any length: cut at every byte, also between a CR and its LF, the
    // literal and the text after it are what whole lines give.
    void literalInPiecesAtEveryCut()
    {
        // 15 bytes with the awkward CRs: in "\r\r\n" only the second belongs to the line end, and
        // the one before f stands alone. The last byte is a CR too, so it has to be stored
        // although no LF follows within the literal.
        const QByteArray data = "ab\r\n\r\ncd\r\r\ne\rf\r";
        const QByteArray wire = "* 1 FETCH (BODY[] {" + QByteArray::number(data.size()) + "}\r\n"
                + data + ")\r\n";
        const Assembled byLines = assemble(socketLines(wire));
        QCOMPARE(byLines.literals.value(0).value(0), QByteArray("ab\n\ncd\r\ne\rf\r"));
        for (qsizetype cut = 0; cut <= data.size(); ++cut) {
            // second starts at cut, so the three pieces always join up to the whole data. Cuts 3
            // and 4 give "ab\r", "\n" and the rest: the CR arrives one call before the LF that
            // makes it disappear.
            for (qsizetype second = cut; second <= data.size(); ++second) {
                IMAPResponse response;
                QCOMPARE(response.addLine("* 1 FETCH (BODY[] {" + QByteArray::number(data.size())
                                          + "}\r\n"),
                         IMAPResponse::Result::Incomplete);
                for (const QByteArray &piece :
                     {data.left(cut), data.mid(cut, second - cut), data.mid(second)}) {
                    // Equal cuts, or a cut at either end, leave an empty piece; only pieces with
                    // bytes are handed over.
                    if (!piece.isEmpty())
                        QCOMPARE(response.addLine(piece), IMAPResponse::Result::Incomplete);
                }
                // With its last byte the literal is over, yet the response stays incomplete until
                // a text line ends it.
                QVERIFY(!response.inLiteral());
                QCOMPARE(response.addLine(")\r\n"), IMAPResponse::Result::Complete);
                const QString where = QStringLiteral("cuts %1, %2").arg(cut).arg(second);
                QVERIFY2(response.literal(1) == byLines.literals.value(0).value(0),
                         qPrintable(where));
                QVERIFY2(response.text() == byLines.texts.value(0), qPrintable(where));
            }
        }
    }

    void caps_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("literal above the message cap")
                << QByteArray("* 1 FETCH (BODY[] {268435457}\r\n");
        // 27 digits do not fit a 64-bit integer, so a failed conversion must count as too large
        // and not as zero or as plain text.
        QTest::newRow("announcement beyond 64 bits")
                << QByteArray("* 1 FETCH (BODY[] {999999999999999999999999999}\r\n");
        // 4294967296 is 2^32; cut to 32 bits it would be 0 and pass for an empty literal.
        QTest::newRow("announcement of 4 GiB")
                << QByteArray("* 1 FETCH (BODY[] {4294967296}\r\n");
    }

    void caps()
    {
        QFETCH(QByteArray, wire);
        IMAPResponse response;
        // The announcement alone is refused, before any byte of the literal has arrived, and no
        // literal is counted for it.
        QCOMPARE(response.addLine(wire), IMAPResponse::Result::TooLarge);
        QVERIFY(!response.errorString().isEmpty());
        QCOMPARE(response.literalCount(), 0);
    }

    // Text that never ends a response grows only to the cap.
    void textCap()
    {
        IMAPResponse response;
        // Each line announces an empty literal, so the response never completes and every further
        // line adds to its text.
        const QByteArray line = "* 1 FETCH (X {0}\r\n";
        IMAPResponse::Result result = IMAPResponse::Result::Incomplete;
        // The bound turns a missing cap into a failed comparison instead of an endless loop.
        for (int i = 0; i < 1000000 && result == IMAPResponse::Result::Incomplete; ++i)
            result = response.addLine(line);
        QCOMPARE(result, IMAPResponse::Result::TooLarge);
        QVERIFY(response.text().size() <= IMAPResponse::MaxTextSize);
    }

    // A 200 MB literal half received: the percentage is computed without
    // overflow (a 32-bit product would wrap above 42 MB).
    void percentageOfLargeLiteral()
    {
        IMAPResponse response;
        QCOMPARE(response.addLine("* 1 FETCH (BODY[] {200000000}\r\n"),
                 IMAPResponse::Result::Incomplete);
        // With its CR LF each chunk is 1000000 bytes on the wire, so 100 of them are exactly half.
        // Counting stored bytes, without the CRs, would give 99999900 and a truncated 49.
        const QByteArray chunk(1000000 - 2, 'x');
        for (int i = 0; i < 100; ++i)
            QCOMPARE(response.addLine(chunk + "\r\n"), IMAPResponse::Result::Incomplete);
        QCOMPARE(response.literalPercent(), 50);
    }

    void mailboxNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("plain") << QStringLiteral("Sent") << QByteArray("Sent");
        // U+00E9 is the 16 bits 00E9; in groups of six, padded with two zero bits, they are 0, 14
        // and 36, written AOk.
        QTest::newRow("Cafe with e acute") << QStringLiteral("Caf\u00e9") << QByteArray("Caf&AOk-");
        QTest::newRow("Entwuerfe") << QStringLiteral("Entw\u00fcrfe") << QByteArray("Entw&APw-rfe");
        QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry") << QByteArray("Tom &- Jerry");
        // The name encoding leaves quotes alone; making them fit for a command is the task of
        // quoteArgument.
        QTest::newRow("double quote") << QStringLiteral("say \"hi\"") << QByteArray("say \"hi\"");
        QTest::newRow("RFC 3501 example")
                << QStringLiteral("~peter/mail/\u53f0\u5317/\u65e5\u672c\u8a9e")
                << QByteArray("~peter/mail/&U,BTFw-/&ZeVnLIqe-");
        // U+1F4EC goes out as its UTF-16 surrogates D83D and DCEC, encoded together in one shift.
        QTest::newRow("character outside the basic plane")
                << QStringLiteral("Post \U0001F4EC") << QByteArray("Post &2D3c7A-");
    }

    void mailboxNames()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, wire);
        QCOMPARE(encodeMailboxName(name), wire);
        QCOMPARE(decodeMailboxName(wire), name);
        QVERIFY(isStorableMailboxName(name));
    }

    // These rows are only decoded: several are malformed, and encoding the result would not give
    // the same bytes back.
    void receivedNames_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("storable");
        QTest::newRow("slash in place of comma")
                << QByteArray("&U/BTFw-") << QStringLiteral("\u53f0\u5317") << true;
        QTest::newRow("shift left open: kept as received")
                << QByteArray("Entw&APw") << QStringLiteral("Entw&APw") << true;
        QTest::newRow("bad base64: kept as received")
                << QByteArray("a&*-b") << QStringLiteral("a&*-b") << true;
        // The last letter l is 37, binary 100101. Its first four bits complete U+00E9, the
        // remaining 01 should be zero padding, so the whole name is left undecoded.
        QTest::newRow("stray bits: kept as received")
                << QByteArray("&AOl-") << QStringLiteral("&AOl-") << true;
        // 2D0 decodes to D83D, a high surrogate with no low one after it.
        QTest::newRow("unpaired surrogate: kept as received")
                << QByteArray("&2D0-") << QStringLiteral("&2D0-") << true;
        QTest::newRow("UTF-8 from a server that should not: kept as received")
                << QByteArray("Entw\xc3\xbcrfe") << QStringLiteral("Entw\u00fcrfe") << true;
        // E9 alone is not valid UTF-8, so the byte is read as Latin-1, unlike the UTF-8 pair in
        // the row above.
        QTest::newRow("Latin-1 byte: kept as received")
                << QByteArray("Caf\xe9") << QStringLiteral("Caf\u00e9") << true;
        // Decoding succeeds for this and the following rows; it is isStorableMailboxName that
        // turns the decoded control character down.
        QTest::newRow("encoded TAB refused") << QByteArray("a&AAk-b") << QStringLiteral("a\tb")
                                             << false;
        QTest::newRow("encoded LF refused") << QByteArray("a&AAo-b") << QStringLiteral("a\nb")
                                            << false;
        QTest::newRow("encoded CR refused") << QByteArray("a&AA0-b") << QStringLiteral("a\rb")
                                            << false;
        QTest::newRow("encoded NUL refused")
                << QByteArray("a&AAA-b") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                << false;
    }

    void receivedNames()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, name);
        QFETCH(bool, storable);
        QCOMPARE(decodeMailboxName(wire), name);
        QCOMPARE(isStorableMailboxName(decodeMailboxName(wire)), storable);
    }

    void stringArguments_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<bool>("literal");
        QTest::newRow("plain") << QByteArray("alice") << QByteArray("\"alice\"") << false;
        // An empty value still needs its pair of quotes, or the command would be short of an
        // argument.
        QTest::newRow("empty") << QByteArray() << QByteArray("\"\"") << false;
        QTest::newRow("backslash") << QByteArray("DOMAIN\\user") << QByteArray("{11}") << true;
        QTest::newRow("double quote") << QByteArray("pa\"ss") << QByteArray("{5}") << true;
        // The size counts bytes, not characters: four letters, two of them two bytes long in
        // UTF-8, make 6.
        QTest::newRow("non-ASCII") << QByteArray("gr\xc3\xbc\xc3\x9f") << QByteArray("{6}") << true;
        QTest::newRow("control byte") << QByteArray("a\tb") << QByteArray("{3}") << true;
    }

    void stringArguments()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, argument);
        QFETCH(bool, literal);
        QList<QByteArray> literals;
        QCOMPARE(IMAPFetcher::quoteArgument(value, literals), argument);
        // A quoted value must leave the list empty, while a literal puts the unaltered value
        // there, for sending after its {n}.
        QCOMPARE(literals, literal ? QList<QByteArray>{value} : QList<QByteArray>{});
    }

    // An APPEND date keeps the offset in force at that date, not today's.
    void appendDates_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QByteArray>("text");
        // This instant is 12:00 UTC in July, the next row 12:00 UTC in January. With one zone and
        // two offsets, a fixed offset would fail one of them.
        QTest::newRow("Berlin summer") << QByteArray("Europe/Berlin") << qint64(1719835200)
                                       << QByteArray("01-Jul-2024 14:00:00 +0200");
        QTest::newRow("Berlin winter") << QByteArray("Europe/Berlin") << qint64(1704110400)
                                       << QByteArray("01-Jan-2024 13:00:00 +0100");
        // 12:00 UTC less three and a half hours is 08:30; the offset has to come out as hours and
        // minutes, -0330, not as a decimal fraction.
        QTest::newRow("Newfoundland, half an hour west")
                << QByteArray("America/St_Johns") << qint64(1704110400)
                << QByteArray("01-Jan-2024 08:30:00 -0330");
        QTest::newRow("UTC") << QByteArray("UTC") << qint64(0)
                             << QByteArray("01-Jan-1970 00:00:00 +0000");
    }

    void appendDates()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, seconds);
        QFETCH(QByteArray, text);
        // formatImapDate takes only the seconds, so the zone has to be in force before the call
        // and throughout it.
        TimeZoneOverride override(zone);
        QCOMPARE(IMAPFetcher::formatImapDate(seconds), text);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated .moc included in the same file,
// after the class; without it the meta-object and the slots QTest looks up are missing.
QUILLOMAR_TEST_MAIN(TestIMAPFraming)
#include "tst_IMAPFraming.moc"
