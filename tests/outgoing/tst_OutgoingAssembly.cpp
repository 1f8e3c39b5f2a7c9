// The whole outgoing message as it is queued or saved: the header block,
// the pseudo-headers each kind of build carries, the transfer encodings,
// the charset question and what a build does when nobody may be asked.

#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "outgoing/OutgoingAttachment.h"
#include "outgoing/OutgoingMessage.h"
#include "message/AddressList.h"
#include "message/Charsets.h"
#include "message/EncodedWords.h"
#include "message/Message.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps the line end of the last header, so a search for "\nName: value\n" also matches there: "A:
// b\n\nx" gives "A: b\n". Without an empty line indexOf() returns -1, the length becomes 0 and the
// block is empty.
QByteArray headerBlock(const QByteArray &bytes)
{
    return bytes.left(bytes.indexOf("\n\n") + 1);
}

QByteArray bodyOf(const QByteArray &bytes)
{
    // The not-found case needs its own test, because -1 + 2 would otherwise return everything from
    // the second byte on. The offset of 2 skips both line ends.
    const qsizetype blank = bytes.indexOf("\n\n");
    return blank < 0 ? QByteArray() : bytes.mid(blank + 2);
}

// The header names of a block in order, continuation lines skipped.
QList<QByteArray> headerNames(const QByteArray &block)
{
    QList<QByteArray> names;
    for (const QByteArray &line : block.split('\n')) {
        if (line.isEmpty() || line.startsWith(' ') || line.startsWith('\t'))
            continue;
        names.append(line.left(line.indexOf(':')));
    }
    return names;
}

// The base for the mail tests: pure ASCII text under ISO-8859-1, which needs neither a transfer
// encoding nor a charset question. A test changes just the fields it is about, so what differs in
// the result comes from those.
OutgoingMessage mailMessage()
{
    OutgoingMessage message;
    message.mode = ComposeMode::SendMail;
    message.fromText = u"Me Myself <me@example.org>"_s;
    message.to = u"Bo <bo@example.org>"_s;
    message.subject = u"Lunch"_s;
    message.bodyText = u"See you at noon.\n"_s;
    message.charsetMib = charsetMib(u"iso-8859-1"_s);
    return message;
}

OutgoingMessage postingMessage()
{
    // Starts from the mail so that sender, subject, body and charset stay equal in both kinds. The
    // recipient is cleared because postingHeadersAndEncoding() expects no To header at all.
    OutgoingMessage message = mailMessage();
    message.mode = ComposeMode::PostNews;
    message.to.clear();
    message.newsgroups = u"test.outgoing"_s;
    return message;
}

} // namespace

// Most tests fill an OutgoingMessage, build it to bytes and inspect those bytes, either as text or
// by parsing them again. MessageBoxRecorder stands in for the user wherever a question may or must
// not appear.
class TestOutgoingAssembly : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        // The address is the one mailMessage() writes as sender, so the builds below find an
        // identity that matches their From.
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0, {},
                     {}, 0);
    }

    // Qt Test runs this before each test function and each data row. It is needed because
    // postingHeadersAndEncoding() switches ForceQP on without restoring it, and because
    // pendingWarnings is global and would carry warnings from one test into the next.
    void init()
    {
        setConfigBool(Cfg::ForceQP, false);
        pendingWarnings.clear();
    }

    void countBodyLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("lines");
        QTest::newRow("plain") << QByteArray("Content-Type: text/plain\n\none\ntwo\n") << 2;
        // Empty lines at the end are not counted, while those between text lines are: the next row
        // has "one", two empty lines and "two", which makes 4.
        QTest::newRow("trailing empty lines") << QByteArray("A: b\n\none\ntwo\n\n\n\n") << 2;
        QTest::newRow("empty lines inside") << QByteArray("A: b\n\none\n\n\ntwo\n") << 4;
        QTest::newRow("no final line end") << QByteArray("A: b\n\none\ntwo") << 2;
        // Counting starts after the first empty line. Without one everything is taken as headers,
        // so three lines of text still give 0.
        QTest::newRow("no empty line") << QByteArray("one\ntwo\nthree\n") << 0;
        QTest::newRow("nothing after the headers") << QByteArray("A: b\n\n\n\n") << 0;
        // An empty line right at the start ends a header block of no lines, so both lines that
        // follow are body.
        QTest::newRow("no header lines") << QByteArray("\none\ntwo\n") << 2;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void countBodyLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, lines);
        // The slot has the same name as the function under test, so the leading :: is what reaches
        // the free function instead of calling the slot.
        QCOMPARE(::countBodyLines(body), lines);
    }

    // A posting starts with Path and ends its headers with Lines, which
    // counts the body it carries; neither quoted-printable nor "8bit" is
    // ever declared, whatever ForceQP and signing say.
    void postingHeadersAndEncoding()
    {
        setConfigBool(Cfg::ForceQP, true);
        OutgoingMessage message = postingMessage();
        message.sign = true;
        // Four lines, the empty one inside included, which is where the "Lines: 4" below comes
        // from. The umlauts make the text 8-bit, so a mail with this body would need a declared
        // encoding.
        message.bodyText = u"Grüße aus Köln\nzweite Zeile\n\ndritte\n"_s;
        // The first argument makes the build quiet, so it may ask nothing; the second says whether
        // the bytes are a stored draft or template, which keeps the sign and encrypt choices.
        const QByteArray bytes = message.buildSavedCopy(true, false);
        const QByteArray headers = headerBlock(bytes);
        QVERIFY2(headers.startsWith("Path: not-for-mail\n"), headers.constData());
        // Only the text part's own lines follow Lines.
        const QList<QByteArray> names = headerNames(headers);
        const qsizetype lines = names.indexOf("Lines");
        // indexOf() gives -1 when Lines is missing, and 0 would mean that no header stands before
        // it. Both have to fail.
        QVERIFY(lines > 0);
        for (const QByteArray &name : names.mid(lines + 1))
            QVERIFY2(name.startsWith("Content-"), name.constData());
        QVERIFY(headers.contains("\nLines: 4\nContent-Type: "));
        QVERIFY(!bytes.contains("quoted-printable"));
        QVERIFY(!bytes.contains("8bit"));
        QVERIFY(bytes.contains("Content-Type: text/plain; charset=iso-8859-1\n"));
        // The literal is split after \xdf because a hex escape takes every hex digit that follows,
        // so the "e" of "Grüße" would become part of the number. The bytes are raw ISO-8859-1:
        // 0xfc, 0xdf and 0xf6.
        QVERIFY(bytes.endsWith("\n\nGr\xfc\xdf"
                               "e aus K\xf6ln\nzweite Zeile\n\ndritte\n"));
        QVERIFY(!bytes.contains("To:"));
    }

    // The mail copy of a posting names its recipients and counts no lines;
    // the posting and its copy both open with the posted-and-mailed note.
    void mailCopyOfAPosting()
    {
        OutgoingMessage message = postingMessage();
        message.cc = u"Cy <cy@example.org>"_s;
        // The flag after the body text tells the two builds apart: true with a recipient gives the
        // mail copy, false with an empty recipient gives the posting itself.
        const QByteArray copy = message.buildMessage(message.bodyText, true, u"cy@example.org"_s,
                                                     true, true, false);
        const QByteArray headers = headerBlock(copy);
        QVERIFY2(headers.contains("\nX-TOVREL-RCPT-TO: cy@example.org\n"), headers.constData());
        QVERIFY(!headers.contains("Lines:"));
        QVERIFY(!headers.startsWith("Path:"));
        QVERIFY(bodyOf(copy).startsWith("[Posted and mailed]\n\nSee you at noon.\n"));

        const QByteArray posting
                = message.buildMessage(message.bodyText, false, QString(), true, true, false);
        QVERIFY(!posting.contains("X-TOVREL-RCPT-TO"));
        // The note is part of the counted body: its own line, the empty line after it and the
        // single text line make 3.
        QVERIFY(headerBlock(posting).contains("\nLines: 3\n"));
        QVERIFY(bodyOf(posting).startsWith("[Posted and mailed]\n\n"));
    }

    // Drafts and templates keep the sign and encrypt choices; copies saved
    // elsewhere and queued messages carry none of them.
    void pseudoHeaders_data()
    {
        QTest::addColumn<bool>("sign");
        QTest::addColumn<bool>("signSetByUser");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<bool>("encryptSetByUser");
        QTest::addColumn<bool>("savedCopy");
        QTest::addColumn<QByteArray>("expected");
        // A choice that is on is written as Yes whoever made it. One that is off is written as No
        // only if the user switched it off, so here encrypt gives a line although its value is
        // false.
        QTest::newRow("draft, sign on, encrypt switched off")
                << true << false << false << true << true
                << QByteArray("X-Tovrel-Sign: Yes\nX-Tovrel-Encrypt: No\n");
        QTest::newRow("draft, both on")
                << true << true << true << true << true
                << QByteArray("X-Tovrel-Sign: Yes\nX-Tovrel-Encrypt: Yes\n");
        // Both choices are off and untouched, so no line is written and the draft does not turn a
        // default into a decision.
        QTest::newRow("draft, both off by default")
                << false << false << false << false << true << QByteArray();
        QTest::newRow("draft, sign switched off")
                << false << true << false << false << true << QByteArray("X-Tovrel-Sign: No\n");
        QTest::newRow("copy to a folder or file")
                << true << false << false << true << false << QByteArray();
    }
    void pseudoHeaders()
    {
        QFETCH(bool, sign);
        QFETCH(bool, signSetByUser);
        QFETCH(bool, encrypt);
        QFETCH(bool, encryptSetByUser);
        QFETCH(bool, savedCopy);
        QFETCH(QByteArray, expected);
        OutgoingMessage message = mailMessage();
        message.sign = sign;
        message.signSetByUser = signSetByUser;
        message.encrypt = encrypt;
        message.encryptSetByUser = encryptSetByUser;
        const QByteArray headers = headerBlock(message.buildSavedCopy(true, savedCopy));
        QByteArray found;
        for (const QByteArray &line : headers.split('\n')) {
            // startsWith() respects case, so both spellings are collected. An envelope header in
            // capitals that slipped into a saved copy would show up in the comparison too.
            if (line.startsWith("X-Tovrel-") || line.startsWith("X-TOVREL-"))
                found += line + '\n';
        }
        QCOMPARE(found, expected);
        // A stored draft reads them back.
        if (!expected.isEmpty()) {
            const Message stored(message.buildSavedCopy(true, savedCopy));
            // Only the presence of the header is compared, so a stored "No" counts as present just
            // like a "Yes".
            QCOMPARE(stored.header("X-Tovrel-Sign", false, true, false).isEmpty(),
                     !expected.contains("Sign"));
        }
    }

    // Plain ASCII without MIME declares no MIME version, but its charset.
    void asciiWithoutMime()
    {
        OutgoingMessage message = mailMessage();
        message.useMime = false;
        const QByteArray bytes = message.buildSavedCopy(true, false);
        QVERIFY(!bytes.contains("MIME-Version"));
        QVERIFY(bytes.contains("\nContent-Type: text/plain; charset=us-ascii\n"));
        QVERIFY(bytes.endsWith("\n\nSee you at noon.\n"));

        // One character outside ASCII is enough to bring the MIME version back, although useMime
        // is still false.
        message.bodyText = u"Café\n"_s;
        QVERIFY(message.buildSavedCopy(true, false).contains("\nMIME-Version: 1.0\n"));
    }

    // Each text part is encoded for its own bytes: an HTML source with a
    // line too long for SMTP is quoted-printable even when its wrapped
    // plain rendering (which the send analyses) travels as it is.
    void textPartEncodings_data()
    {
        QTest::addColumn<bool>("news");
        QTest::addColumn<bool>("richText");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArrayList>("encodings");
        // Each "word " has 5 characters, so 300 of them put about 1500 on one source line, well
        // over the 998 a line may have. The paragraph text itself can be wrapped at its spaces
        // when it is rendered as plain text.
        const QString longLine = u"<p>"_s + u"word "_s.repeated(300) + u"</p>\n"_s;
        QTest::newRow("mail, rich text with a long source line")
                << false << true << longLine << QByteArrayList{"7bit", "quoted-printable"};
        // The é stands inside an HTML comment, so it exists in the source but not in the plain
        // rendering. The plain part therefore stays 7bit and only the HTML part is encoded.
        QTest::newRow("mail, rich text with 8-bit source only")
                << false << true << u"<p>Hello</p><!-- é -->\n"_s
                << QByteArrayList{"7bit", "quoted-printable"};
        // A posting otherwise goes without quoted-printable, but 1200 characters without a break
        // cannot be sent as one line, so the length limit wins.
        QTest::newRow("news, line over 998 bytes")
                << true << false << u"x"_s.repeated(1200) + u"\n"_s
                << QByteArrayList{"quoted-printable"};
        // Here 7bit means that no transfer encoding is declared; the bytes themselves are 8-bit.
        // The same text as mail, in the next row, is declared quoted-printable.
        QTest::newRow("news, 8-bit text")
                << true << false << u"Grüße\n"_s << QByteArrayList{"7bit"};
        QTest::newRow("mail, 8-bit text")
                << false << false << u"Grüße\n"_s << QByteArrayList{"quoted-printable"};
    }
    void textPartEncodings()
    {
        QFETCH(bool, news);
        QFETCH(bool, richText);
        QFETCH(QString, body);
        QFETCH(QByteArrayList, encodings);
        OutgoingMessage message = news ? postingMessage() : mailMessage();
        message.richText = richText;
        // What the send's analysis of the plain rendering found.
        message.has8Bit = false;
        // These flags claim a harmless text in every row, even where the body has long lines or
        // 8-bit characters. The expected encodings must therefore come from the build looking at
        // the bytes of each part.
        message.hasVeryLongLine = false;
        message.hasControlChar = false;
        const QByteArray bytes
                = message.buildMessage(body, false, u"bo@example.org"_s, false, true, false);
        QByteArrayList found;
        // Each text part is entered as 7bit when its Content-Type appears, and a transfer encoding
        // line after it overwrites that entry. This relies on the encoding following the type. The
        // offset 27 is the length of "Content-Transfer-Encoding: ".
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.startsWith("Content-Type: text/"))
                found.append("7bit");
            else if (line.startsWith("Content-Transfer-Encoding: ") && !found.isEmpty())
                found.last() = line.mid(27);
        }
        QCOMPARE(found, encodings);
        // Holds for the whole message, headers included. The line end is already removed by the
        // split, so 998 counts the text of the line alone.
        for (const QByteArray &line : bytes.split('\n'))
            QVERIFY2(line.size() <= 998, line.left(60).constData());
    }

    // A text the charset cannot carry makes a send ask; each answer does
    // what its button says.
    void charsetQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("abandoned");
        QTest::addColumn<QByteArray>("charset");
        // Answers count the buttons from 1, while the recorded button list starts at 0, so answer
        // 1 is the button checked below as value(0).
        QTest::newRow("use the suggestion") << 1 << false << QByteArray("utf-8");
        QTest::newRow("select manually") << 2 << true << QByteArray();
        QTest::newRow("continue") << 3 << false << QByteArray("iso-8859-1");
        // Closing the box gives 0 and acts like continuing: the message is still built in the
        // selected charset.
        QTest::newRow("box closed") << 0 << false << QByteArray("iso-8859-1");
    }
    void charsetQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, abandoned);
        QFETCH(QByteArray, charset);
        MessageBoxRecorder boxes;
        // The answer has to be waiting before the build starts, because the question is asked and
        // answered inside buildSavedCopy().
        boxes.queueAnswer(answer);
        OutgoingMessage message = mailMessage();
        // ISO-8859-1 has neither the euro nor the ruble sign, so the charset picked by
        // mailMessage() cannot carry this body.
        message.bodyText = u"Price: 5 € or ₽\n"_s;
        const int before = message.charsetMib;
        // Neither quiet nor a draft: with a charset selected, this is the combination that may
        // ask.
        const QByteArray bytes = message.buildSavedCopy(false, false);
        QCOMPARE(boxes.requests().size(), 1);
        const MessageBoxRequest &question = boxes.requests().first();
        QVERIFY(question.text.startsWith(
                u"Your message contains characters that can't be encoded in the selected character set.\n"_s));
        QCOMPARE(question.buttons.value(0), u"&Use Suggested Character Set"_s);
        QCOMPARE(question.defaultButton, 2);
        QCOMPARE(bytes.isEmpty(), abandoned);
        if (abandoned) {
            // An abandoned build leaves the message as it was, so the user still finds the old
            // selection when choosing a charset by hand.
            QCOMPARE(message.charsetMib, before);
            return;
        }
        QVERIFY2(bytes.contains(QByteArray("charset=" + charset + '\n')), bytes.constData());
        // Accepting the suggestion is stored in the message, not just used for this one build. The
        // other answers that go on keep the old value.
        QCOMPARE(message.charsetMib == before, answer != 1);
    }

    // Nobody may be asked: no box, and the text goes out in UTF-8 instead
    // of losing characters. A draft is never asked about either and keeps
    // every character. A charset that carries the text asks nothing.
    void quietAndSavedBuildsKeepEveryCharacter_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("savedCopy");
        QTest::addColumn<bool>("richText");
        QTest::addColumn<QString>("charset");
        const QString latin1 = u"iso-8859-1"_s;
        QTest::newRow("autosave") << true << true << false << latin1;
        QTest::newRow("manual draft") << false << true << false << latin1;
        QTest::newRow("send at once") << true << false << false << latin1;
        QTest::newRow("autosave, rich text") << true << true << true << latin1;
        // This build is neither quiet nor a draft, yet it asks nothing: with charsetMib at 0 no
        // selected charset is overruled, and UTF-8 is simply used.
        QTest::newRow("send without a charset chosen") << false << false << false << QString();
    }
    void quietAndSavedBuildsKeepEveryCharacter()
    {
        QFETCH(bool, quiet);
        QFETCH(bool, savedCopy);
        QFETCH(bool, richText);
        QFETCH(QString, charset);
        MessageBoxRecorder boxes;
        OutgoingMessage message = mailMessage();
        message.richText = richText;
        message.charsetMib = charset.isEmpty() ? 0 : charsetMib(charset);
        message.subject = u"Прогноз"_s;
        message.bodyText = u"Прогноз: 5 €\n"_s;
        const QByteArray bytes = message.buildSavedCopy(quiet, savedCopy);
        QVERIFY(boxes.noneAsked());
        QVERIFY(!bytes.contains("? 5"));
        QVERIFY(bytes.contains("charset=utf-8"));
        // Reading the bytes back proves more than the charset label does: the Cyrillic subject and
        // the euro sign must survive encoding and decoding, in the rich text row as well.
        Message read(bytes);
        QVERIFY(read.parse(false, false));
        QCOMPARE(read.header("Subject", false, true, false), u"Прогноз"_s);
        int part = 0;
        const QString shown = read.displayText(part, true, true);
        QVERIFY2(shown.contains(u"Прогноз: 5 €"_s),
                 qPrintable(shown + u'\n' + QString::fromUtf8(bytes)));

        // The rest expects ISO-8859-1 in the output, which holds only for rows that selected it.
        if (charset.isEmpty())
            return;
        message.bodyText = u"Grüße\n"_s;
        message.subject = u"Grüße"_s;
        // The same message is built again, now with text its charset can carry. Getting ISO-8859-1
        // also shows that the earlier change to UTF-8 was not written back into the message. The
        // build is not quiet, so a needless question would be recorded.
        QVERIFY(message.buildSavedCopy(false, false).contains("charset=iso-8859-1"));
        QVERIFY(boxes.noneAsked());
    }

    // A quiet build whose attachment cannot be read is abandoned without a
    // box: the reader's warning waits in the queue.
    void quietBuildQueuesWarnings()
    {
        MessageBoxRecorder boxes;
        QTemporaryDir dir;
        // The file is never created in the new temporary directory, so reading it has to fail.
        const OutgoingAttachment missing(u"gone.pdf"_s, u"application/pdf"_s,
                                         dir.filePath(u"gone.pdf"_s));
        OutgoingMessage message = mailMessage();
        // The message holds pointers to its attachments, so the attachment object must outlive the
        // build.
        message.attachments = {&missing};
        QVERIFY(message.buildSavedCopy(true, true).isEmpty());
        QVERIFY(boxes.noneAsked());
        QVERIFY2(pendingWarnings.join(u'\n').contains(u"gone.pdf"_s),
                 qPrintable(pendingWarnings.join(u'\n')));
    }

    // The edited header block is used as it is, without the empty lines
    // that would end it early; the build's own lines still follow it.
    void editedHeaders()
    {
        OutgoingMessage message = postingMessage();
        message.headerEditing = true;
        // The text has empty lines in the middle and no line end after From. The build must drop
        // the former and supply the latter, or the X-Tovrel-Sign line would be glued to the
        // address.
        message.headerText
                = u"Newsgroups: test.outgoing\n\nSubject: Edited\n\n\nFrom: me@example.org"_s;
        message.sign = true;
        const QByteArray bytes = message.buildSavedCopy(true, true);
        const QByteArray headers = headerBlock(bytes);
        QVERIFY2(headers.startsWith(
                         "Newsgroups: test.outgoing\nSubject: Edited\nFrom: me@example.org\n"
                         "X-Tovrel-Sign: Yes\nMIME-Version: 1.0\n"),
                 headers.constData());
        // Lines is still computed by the build, here 1 for the single body line. Path is not
        // added, although this is a posting, because the edited block replaces the generated
        // headers.
        QVERIFY(headers.contains("\nLines: 1\nContent-Type: "));
        QVERIFY(!headers.contains("Path:"));
    }

    // Edited header text outside ASCII goes out as encoded words, in
    // address lists around the bare addresses, and reads back exactly;
    // continuation lines stay with their header.
    void editedHeadersOutsideAscii()
    {
        OutgoingMessage message = mailMessage();
        message.headerEditing = true;
        // The text is too long for one encoded word, so it must be split over several. The clef
        // lies outside the 16-bit range and takes two QString units, which must not end up in
        // different words.
        const QString subject = u"Grüße aus Köln 𝄞 "_s + u"sehr lange Zeile "_s.repeated(12);
        message.headerText = u"From: me@example.org\nSubject: "_s + subject
                + u"\nTo: \"Müller, Jörg\" <joerg@example.net>,\n Ann <ann@example.net>\n"_s;
        const QByteArray bytes = message.buildSavedCopy(true, false);
        const QByteArray headers = bytes.left(bytes.indexOf("\n\n") + 1);
        for (const QByteArray &line : headers.split('\n')) {
            QVERIFY2(line.size() <= 998, line.constData());
            // The cast matters where char is signed: a byte such as 0xfc would be negative there
            // and pass the comparison.
            for (const char c : line)
                QVERIFY2(uchar(c) < 0x80, line.constData());
            for (const QByteArray &word : line.split(' ')) {
                // An encoded word may have at most 75 characters, its "=?" and "?=" included.
                if (word.startsWith("=?"))
                    QVERIFY2(word.size() <= 75, word.constData());
            }
        }
        const Message read(bytes);
        // The repeated phrase ends in a space, which does not survive as the end of a header
        // value, so the comparison trims it.
        QCOMPARE(read.header("Subject", false, true, false), subject.trimmed());
        // The list as written, unfolded: decoding first would let the comma
        // inside the name split it.
        QByteArray written = headers.mid(headers.indexOf("\nTo: ") + 5);
        // Cutting at MIME-Version works because To is the last line of the edited text and the
        // build's own headers follow directly.
        written = written.left(written.indexOf("\nMIME-Version"));
        // Only the line ends go. The space that opens each continuation line stays and separates
        // the entries, as unfolding requires.
        const QString rawTo = QString::fromLatin1(written.replace("\n", ""));
        QCOMPARE(extractAddresses(rawTo),
                 QStringList({u"joerg@example.net"_s, u"ann@example.net"_s}));
        // The entry is decoded only after the list has been split, and the quotes around the name
        // are gone afterwards although it contains a comma.
        QCOMPARE(decodeEncodedWords(splitAddressList(rawTo).value(0).toLatin1()),
                 u"Müller, Jörg <joerg@example.net>"_s);
    }

    // Python's email package reads a built message with an attachment
    // without a single defect.
    void readBackByPython()
    {
        const QString python = QStandardPaths::findExecutable(u"python3"_s);
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        // The quotes in the file name have to be escaped in the header to come back intact. The
        // path is empty because the content is given directly as bytes.
        const OutgoingAttachment note(u"note \"one\".txt"_s, u"text/plain"_s, QString(),
                                      QByteArray("hello\n"));
        OutgoingMessage message = mailMessage();
        message.subject = u"Grüße aus Köln, heute"_s;
        // The second line has 1500 characters, so the body needs an encoding for its length as
        // well as for its umlauts.
        message.bodyText = u"Grüße\n"_s + u"long "_s.repeated(300) + u"\n"_s;
        message.attachments = {&note};
        const QByteArray bytes = message.buildSavedCopy(true, false);
        QProcess process;
        // The script prints four fields separated by bars: the number of defects, the subject, the
        // first body line and the attachment's name. It takes the text as the first part that is
        // not a container and the attachment as the second.
        process.start(python, {u"-c"_s, uR"(
import sys, email, email.policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
defects = list(m.defects) + [d for p in m.walk() for d in p.defects]
parts = [p for p in m.walk() if not p.is_multipart()]
print(len(defects), m['subject'], parts[0].get_content().split('\n')[0], parts[1].get_filename(), sep='|')
)"_s});
        QVERIFY(process.waitForStarted());
        process.write(bytes);
        // The script reads its input to the end, so without closing the channel it would keep
        // waiting and waitForFinished() would time out.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished());
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                 u"0|Grüße aus Köln, heute|Grüße|note \"one\".txt"_s);
    }
};

QUILLOMAR_TEST_MAIN(TestOutgoingAssembly)
#include "tst_OutgoingAssembly.moc"
