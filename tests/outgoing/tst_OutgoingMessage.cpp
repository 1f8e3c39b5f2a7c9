/*
 * Checks the header block that OutgoingMessage builds: which headers a kind of message gets and in
 * what order, the values they carry, and how long or non-ASCII text is folded and encoded. Most
 * data functions describe a message as "key=value" settings; applySettings writes these into a
 * fresh record, buildHeaders turns the record into bytes, and small helpers cut the bytes back
 * into names and values for comparison. initTestCase has to run first, because the organisation
 * and follow-up rows depend on the identities, the list folder and the mailing list it creates.
 * These stay in place for the whole run, so a test that changed them would affect the ones after
 * it. Encoded text is also read back through Python's email package and through our own decoder.
 */
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "outgoing/OutgoingMessage.h"
#include "app/TextUtils.h"
#include "message/AddressList.h"
#include "message/EncodedWords.h"
#include "message/MessageId.h"
#include "store/Group.h"
#include "support/GoldenFile.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Null until initTestCase has created the folder. Rows can't hold the pointer as text, so they use
// the bare key "fromListFolder" and applySettings looks the pointer up here when the row runs.
Group *listFolder = nullptr;

// A record set up as the rows describe it: "key=value" for a text or a
// number, a bare key for a flag. Unknown keys fail the row.
bool applySettings(OutgoingMessage &message, const QStringList &settings)
{
    for (const QString &setting : settings) {
        // Only the first equals sign splits a setting, so values may contain more of them.
        // "subject==?utf-8?q?x?=" gives the key "subject" and the value "=?utf-8?q?x?=", which the
        // row about a Subject that looks encoded needs.
        const qsizetype equals = setting.indexOf(u'=');
        const QString key = equals < 0 ? setting : setting.left(equals);
        const QString value = equals < 0 ? QString() : setting.mid(equals + 1);
        // Numbers go through toInt without a check, and text that is no number becomes 0. Only an
        // unknown key makes the row fail, so a mistyped mode or charset value shows up, if at all,
        // as a wrong header later.
        if (key == u"mode")
            message.mode = ComposeMode(value.toInt());
        else if (key == u"from")
            message.fromText = value;
        else if (key == u"to")
            message.to = value;
        else if (key == u"cc")
            message.cc = value;
        else if (key == u"bcc")
            message.bcc = value;
        else if (key == u"subject")
            message.subject = value;
        else if (key == u"replyTo")
            message.replyTo = value;
        else if (key == u"newsgroups")
            message.newsgroups = value;
        else if (key == u"followupTo")
            message.followupTo = value;
        else if (key == u"inReplyTo")
            message.inReplyTo = value;
        else if (key == u"references")
            message.references = value;
        else if (key == u"supersedes")
            message.supersedes = value;
        else if (key == u"distribution")
            message.distribution = value;
        else if (key == u"extra")
            message.extraHeaders = value.toUtf8();
        else if (key == u"charset")
            message.charsetMib = value.toInt();
        else if (key == u"mimeOff")
            message.useMime = false;
        else if (key == u"receipt")
            message.requestReceipt = true;
        else if (key == u"high")
            message.highImportance = true;
        else if (key == u"low")
            message.lowImportance = true;
        else if (key == u"noArchiving")
            message.allowArchiving = false;
        else if (key == u"fromListFolder")
            message.sourceGroup = listFolder;
        else
            return false;
    }
    return true;
}

// The header lines of a block with their folds (LF and one blank) taken
// out again: exactly the lines before folding.
QList<QByteArray> unfoldedLines(const QByteArray &block)
{
    // Joins a line that starts with a blank to the one before and drops just that one blank, the
    // one the fold put in. "To: a, \n b\nCc: c\n" becomes "To: a, b" and "Cc: c". A continuation
    // that starts with a tab is not joined and would be listed as a line of its own. Empty lines
    // are dropped, so a caller that must rule them out has to look at the block itself.
    QList<QByteArray> lines;
    for (const QByteArray &line : block.split('\n')) {
        if (line.startsWith(' ') && !lines.isEmpty())
            lines.last() += line.mid(1);
        else if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QByteArrayList headerNames(const QByteArray &block)
{
    // Keeps the order of the block and repeats a name for each time it occurs. headerOrder depends
    // on the order, valuesStayOnTheirLine on the count.
    QByteArrayList names;
    for (const QByteArray &line : unfoldedLines(block))
        names.append(line.left(line.indexOf(':')));
    return names;
}

// The values of every header of that name, unfolded.
QByteArrayList valuesOf(const QByteArray &block, const QByteArray &name)
{
    QByteArrayList values;
    // The name with its colon and blank has to stand at the start of the line and match in case,
    // so "Followup-To" does not pick up "Mail-Followup-To". A missing header gives an empty list
    // and a repeated one several entries; comparing with a list of one value therefore also checks
    // that the header is there exactly once.
    const QByteArray prefix = name + ": ";
    for (const QByteArray &line : unfoldedLines(block)) {
        if (line.startsWith(prefix))
            values.append(line.mid(prefix.size()));
    }
    return values;
}

// The lines that differ from run to run, with fixed values.
QByteArray withFixedDateAndIds(const QByteArray &block)
{
    QByteArray result;
    // Goes through the lines as folded, not unfolded, so the comparison with the golden file
    // covers the places of the folds too. Only the first line of a replaced header is changed.
    for (const QByteArray &line : block.split('\n')) {
        if (line.startsWith("Date: "))
            result += "Date: (date)";
        else if (line.startsWith("Message-ID: "))
            result += "Message-ID: (id)";
        else if (line.startsWith("User-Agent: "))
            result += "User-Agent: (agent)";
        else
            result += line;
        result += '\n';
    }
    // A block that ends in LF splits into one extra empty piece, and each piece gets an LF again.
    // "A: 1\n" would come back as "A: 1\n\n"; taking one byte off restores the original ending.
    result.chop(1);
    return result;
}

// What Python's email package (policy.default) reads from a header block:
// the defects it found in the message and in each header, Subject and the
// organisation as text, the address headers as [name, address] pairs.
const char pythonReader[] = R"(
import email, email.policy, json, sys
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
out = {'defects': [type(d).__name__ for d in m.defects]}
for name, value in m.items():
    out['defects'] += [name + ': ' + type(d).__name__ for d in value.defects]
    if hasattr(value, 'addresses'):
        out[name] = [[a.display_name, a.addr_spec] for a in value.addresses]
    else:
        out[name] = str(value)
print(json.dumps(out))
)";

} // namespace

// Qt Test runs initTestCase once and then each test slot for each row of its _data function. There
// is no init slot here, so nothing is reset in between; the tests stay independent because each
// one builds its own OutgoingMessage.
class TestOutgoingMessage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        // The identity is not kept in a variable: it is found again by its address, as
        // Identity::findByAddress does in messageIdComesFromTheRecord. Its organisation has an
        // umlaut on purpose, so that the organisation header has to be encoded.
        new Identity(u"Me Myself"_s, u"me@example.org"_s, u"Örtliche Werke"_s, {}, {},
                     Identity::Primary, 0, 0, u"example.org"_s, {}, 0);
        // The line break in this organisation is test data. The last row of valuesStayOnTheirLine
        // sends from this address and expects the text to stay inside X-Organization instead of
        // starting a Bcc line.
        new Identity(u"Eve"_s, u"eve@example.org"_s, u"Evil\nBcc: victim@example.org"_s, {}, {},
                     0, 0, 0, {}, {}, 0);
        // The folder comes first because the mailing list is created with a pointer to it.
        // Together they give two ways to recognise list mail: by the list's address among the
        // recipients, and by the folder the message was written from.
        listFolder = new Group(u"Dev list"_s, Group::MailingListType, nullptr);
        new MailingList(0, u"Dev"_s, u"dev@example.org"_s, {}, {}, listFolder, 0, 0, {});
    }

    void modeSets_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("mail");
        QTest::addColumn<bool>("news");
        QTest::addColumn<bool>("reply");
        // No mode counts as both mail and news. FollowupAndMail is a news mode although its name
        // also speaks of mail, and the two template editing modes and ResendStored are neither. A
        // new mode needs a row here, since nothing checks that the table covers the whole enum.
        const struct
        {
            ComposeMode mode;
            bool mail, news, reply;
        } rows[] = {
                {ComposeMode::SendMail, true, false, false},
                {ComposeMode::NewTemplate, false, false, false},
                {ComposeMode::EditTemplate, false, false, false},
                {ComposeMode::SendMailUsingTemplate, true, false, false},
                {ComposeMode::RespondUsingTemplate, true, false, false},
                {ComposeMode::PostNews, false, true, false},
                {ComposeMode::ReplyByMail, true, false, true},
                {ComposeMode::ReplyToAll, true, false, true},
                {ComposeMode::Followup, false, true, true},
                {ComposeMode::FollowupAndMail, false, true, true},
                {ComposeMode::ForwardByMail, true, false, false},
                {ComposeMode::ForwardAsAttachment, true, false, false},
                {ComposeMode::ResendByMail, true, false, false},
                {ComposeMode::ResendToMailingList, true, false, false},
                {ComposeMode::ResendByNews, false, true, false},
                {ComposeMode::ResendStored, false, false, false},
                {ComposeMode::SendMailTo, true, false, false},
                {ComposeMode::PostToMailingList, true, false, false},
                {ComposeMode::ReplyToListAuthor, true, false, true},
                {ComposeMode::ReplyToList, true, false, true},
                {ComposeMode::ReplyToListAndAuthor, true, false, true},
                {ComposeMode::Supersede, false, true, false},
        };
        for (const auto &row : rows) {
            QTest::addRow("mode %d", int(row.mode))
                    << int(row.mode) << row.mail << row.news << row.reply;
        }
    }

    void modeSets()
    {
        QFETCH(int, mode);
        QFETCH(bool, mail);
        QFETCH(bool, news);
        QFETCH(bool, reply);
        OutgoingMessage message;
        message.mode = ComposeMode(mode);
        QCOMPARE(message.isMailMode(), mail);
        QCOMPARE(message.isNewsMode(), news);
        QCOMPARE(message.isReplyMode(), reply);
        // The static overload takes a bare mode and has to agree with the member function that
        // reads the record's own mode.
        QCOMPARE(OutgoingMessage::isMailMode(ComposeMode(mode)), mail);
    }

    void postedAndMailed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<bool>("expected");
        QTest::newRow("posting with Cc")
                << int(ComposeMode::PostNews) << u"a@example.org"_s << true;
        QTest::newRow("followup with Cc")
                << int(ComposeMode::Followup) << u"a@example.org"_s << true;
        QTest::newRow("posting without Cc") << int(ComposeMode::PostNews) << QString() << false;
        // A Cc of blanks and line breaks counts as empty. Testing only for an empty string would
        // mark this posting as also mailed.
        QTest::newRow("posting with a blank Cc")
                << int(ComposeMode::PostNews) << u" \n "_s << false;
        QTest::newRow("mail with Cc") << int(ComposeMode::SendMail) << u"a@example.org"_s << false;
    }

    void postedAndMailed()
    {
        QFETCH(int, mode);
        QFETCH(QString, cc);
        QFETCH(bool, expected);
        OutgoingMessage message;
        message.mode = ComposeMode(mode);
        message.cc = cc;
        QCOMPARE(message.isPostedAndMailed(), expected);
    }

    // Which headers a message gets, and in which order, by its kind.
    void headerOrder_data()
    {
        // The mode and the two flags are separate columns because they answer different questions:
        // the mode says what the user is writing, the flags which block is being built from it.
        // One posting can thus be built once for news and once as a mail copy.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("mail");
        QTest::addColumn<bool>("news");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QByteArrayList>("names");
        // Fills far more fields than any one kind of message writes, so the rows that use it also
        // show which headers are left out. A mail, for example, drops Supersedes, Distribution and
        // Followup-To even though they are set.
        const QStringList everything{u"from=Me Myself <me@example.org>"_s,
                                     u"to=bo@example.org"_s,
                                     u"cc=cy@example.org"_s,
                                     u"bcc=di@example.org"_s,
                                     u"subject=Plans"_s,
                                     u"newsgroups=comp.misc"_s,
                                     u"followupTo=comp.misc"_s,
                                     u"inReplyTo=<a@example.org>"_s,
                                     u"references=<a@example.org>"_s,
                                     u"supersedes=<old@example.org>"_s,
                                     u"distribution=local"_s,
                                     u"replyTo=me@example.net"_s,
                                     u"receipt"_s,
                                     u"high"_s};

        QTest::newRow("mail starts with Date, writes To, Cc and Bcc")
                << int(ComposeMode::SendMail) << true << false << everything
                << QByteArrayList{"Date", "From", "To", "Cc", "Bcc", "Subject", "Message-ID",
                                  "In-Reply-To", "References", "Reply-To", "Mail-Followup-To",
                                  "X-Organization", "Disposition-Notification-To",
                                  "Return-Receipt-To", "Importance", "User-Agent"};
        // Importance and the two receipt headers are requested but belong to mail only.
        // Posted-And-Mailed appears because the Cc is filled, and the organisation goes under its
        // plain name, where a mail uses X-Organization.
        QTest::newRow("posting starts with Path, writes Cc but neither To nor Bcc")
                << int(ComposeMode::PostNews) << false << true << everything
                << QByteArrayList{"Path", "Date", "From", "Newsgroups", "Cc", "Subject",
                                  "Message-ID", "In-Reply-To", "References", "Supersedes",
                                  "Distribution", "Reply-To", "Followup-To", "Organization",
                                  "Posted-And-Mailed", "User-Agent"};
        // Same record as the row before, built with the flags swapped. Path, Supersedes,
        // Distribution, Followup-To and Posted-And-Mailed go, while To, Bcc and the receipt lines
        // come in. Newsgroups stay because they depend on the mode, which is still a posting.
        QTest::newRow("mail copy of a posting keeps Newsgroups, drops the news headers")
                << int(ComposeMode::PostNews) << true << false << everything
                << QByteArrayList{"Date", "From", "Newsgroups", "To", "Cc", "Bcc", "Subject",
                                  "Message-ID", "In-Reply-To", "References", "Reply-To",
                                  "Mail-Followup-To", "X-Organization",
                                  "Disposition-Notification-To", "Return-Receipt-To",
                                  "Importance", "User-Agent"};
        // The news flag alone brings the Path line, but with a mail mode the typed groups are not
        // written.
        QTest::newRow("Newsgroups go by the mode, not the news flag")
                << int(ComposeMode::SendMail) << false << true
                << QStringList{u"newsgroups=comp.misc"_s}
                << QByteArrayList{"Path", "Date", "Message-ID", "User-Agent"};
        QTest::newRow("posting without Cc is not posted and mailed")
                << int(ComposeMode::PostNews) << false << true
                << QStringList{u"newsgroups=comp.misc"_s}
                << QByteArrayList{"Path", "Date", "Newsgroups", "Message-ID", "User-Agent"};
        QTest::newRow("receipt without From and Reply-To writes no receipt lines")
                << int(ComposeMode::SendMail) << true << false
                << QStringList{u"to=bo@example.org"_s, u"receipt"_s}
                << QByteArrayList{"Date", "To", "Message-ID", "Mail-Followup-To", "User-Agent"};
        // The address belongs to neither identity, so no X-Organization is expected. This also
        // shows that the primary identity does not step in for an unknown sender.
        QTest::newRow("receipt to From alone")
                << int(ComposeMode::SendMail) << true << false
                << QStringList{u"from=someone@example.net"_s, u"receipt"_s}
                << QByteArrayList{"Date", "From", "Message-ID", "Mail-Followup-To",
                                  "Disposition-Notification-To", "Return-Receipt-To",
                                  "User-Agent"};
        QTest::newRow("no receipt, importance or Bcc in a posting")
                << int(ComposeMode::PostNews) << false << true
                << QStringList{u"bcc=di@example.org"_s, u"receipt"_s, u"high"_s,
                               u"from=someone@example.net"_s}
                << QByteArrayList{"Path", "Date", "From", "Message-ID", "User-Agent"};
        QTest::newRow("archiving off")
                << int(ComposeMode::PostNews) << false << true << QStringList{u"noArchiving"_s}
                << QByteArrayList{"Path", "Date", "Message-ID", "Archive", "X-No-Archive",
                                  "User-Agent"};
        // Without recipients, From and Reply-To there is nobody to name for follow-ups, so
        // Mail-Followup-To is missing here, unlike in the mail rows above that have an address.
        QTest::newRow("high and low importance give one line")
                << int(ComposeMode::SendMail) << true << false << QStringList{u"high"_s, u"low"_s}
                << QByteArrayList{"Date", "Message-ID", "Importance", "User-Agent"};
        QTest::newRow("extra header lines come last")
                << int(ComposeMode::ResendByMail) << true << false
                << QStringList{u"extra=X-Face: abc\nX-Mailer-Note: kept\n"_s}
                << QByteArrayList{"Date", "Message-ID", "User-Agent", "X-Face", "X-Mailer-Note"};
    }

    void headerOrder()
    {
        QFETCH(int, mode);
        QFETCH(bool, mail);
        QFETCH(bool, news);
        QFETCH(QStringList, settings);
        QFETCH(QByteArrayList, names);
        OutgoingMessage message;
        message.mode = ComposeMode(mode);
        QVERIFY(applySettings(message, settings));
        const QByteArray block = message.buildHeaders(mail, news);
        // headerNames skips empty lines, so the shape of the block is checked separately. An empty
        // line would end the headers early and turn the rest into body text, and without the final
        // LF whatever is appended would run on in the last header.
        QVERIFY(block.endsWith('\n'));
        QVERIFY(!block.contains("\n\n"));
        QCOMPARE(headerNames(block), names);
    }

    // The value a header gets, with the folds taken out.
    void headerValues_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");

        QTest::newRow("ASCII Subject as typed")
                << QStringList{u"subject=Plans for: the week, maybe"_s} << QByteArray("Subject")
                << QByteArray("Plans for: the week, maybe");
        // With this charset number the text goes out as iso-8859-1, where ü is the byte FC and ß
        // is DF. "Grüße" therefore becomes "Gr=FC=DFe" inside the encoded word.
        QTest::newRow("accented Subject with MIME on")
                << QStringList{u"subject=Grüße"_s, u"charset=4"_s} << QByteArray("Subject")
                << QByteArray("=?iso-8859-1?q?Gr=FC=DFe?=");
        QTest::newRow("accented Subject with MIME off is encoded all the same")
                << QStringList{u"subject=Grüße"_s, u"charset=4"_s, u"mimeOff"_s}
                << QByteArray("Subject") << QByteArray("=?iso-8859-1?q?Gr=FC=DFe?=");
        // The chosen charset has no Cyrillic letters, so the header falls back to UTF-8 instead of
        // losing them. П is the bytes D0 9F, hence the leading "=D0=9F".
        QTest::newRow("Subject the charset cannot carry goes as UTF-8")
                << QStringList{u"subject=Привет"_s, u"charset=4"_s} << QByteArray("Subject")
                << QByteArray("=?utf-8?q?=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82?=");
        // The typed text is pure ASCII but has the form of an encoded word, and a reader would
        // decode it to "x". It is therefore encoded itself, with = as =3D and ? as =3F, so that
        // decoding gives the typed characters back.
        QTest::newRow("Subject that looks encoded reads as typed")
                << QStringList{u"subject==?utf-8?q?x?="_s, u"charset=106"_s}
                << QByteArray("Subject") << QByteArray("=?utf-8?q?=3D=3Futf-8=3Fq=3Fx=3F=3D?=");
        // Pure ASCII lists are not taken apart: the missing blank after the comma and the double
        // blank in the name both survive. The next row shows the other path.
        QTest::newRow("ASCII To exactly as typed")
                << QStringList{u"to=bo@example.org,Cy  Young <cy@example.org>"_s}
                << QByteArray("To") << QByteArray("bo@example.org,Cy  Young <cy@example.org>");
        QTest::newRow("one non-ASCII name rewrites every address")
                << QStringList{u"to=Jörg <j@example.org>, bo@example.org, Cy <cy@example.org>"_s,
                               u"charset=4"_s}
                << QByteArray("To")
                << QByteArray("=?iso-8859-1?q?J=F6rg?= <j@example.org>, <bo@example.org>, "
                              "Cy <cy@example.org>");
        // The quotes are taken off before encoding, the comma becomes =2C and the blank an
        // underscore. A bare comma in the result would make readers see two addresses.
        QTest::newRow("quoted non-ASCII name with a comma")
                << QStringList{u"cc=\"Müller, Jörg\" <jm@example.org>"_s, u"charset=4"_s}
                << QByteArray("Cc")
                << QByteArray("=?iso-8859-1?q?M=FCller=2C_J=F6rg?= <jm@example.org>");
        QTest::newRow("non-ASCII From with MIME off")
                << QStringList{u"from=Zoë <z@example.org>"_s, u"charset=106"_s, u"mimeOff"_s}
                << QByteArray("From") << QByteArray("=?utf-8?q?Zo=C3=AB?= <z@example.org>");
        // Newsgroups are written by mode, so this row sets one although headerValues builds the
        // mail block. Blanks and tabs around the commas are removed.
        QTest::newRow("Newsgroups lose their blanks")
                << QStringList{u"mode=6"_s, u"newsgroups=comp.misc, alt.test ,\tde.test"_s}
                << QByteArray("Newsgroups") << QByteArray("comp.misc,alt.test,de.test");
        QTest::newRow("follow-ups to the recipients and From")
                << QStringList{u"from=Me Myself <me@example.org>"_s, u"to=bo@example.org"_s,
                               u"cc=cy@example.org"_s}
                << QByteArray("Mail-Followup-To")
                << QByteArray("bo@example.org, cy@example.org, Me Myself <me@example.org>");
        QTest::newRow("follow-ups to Reply-To before From")
                << QStringList{u"from=Me Myself <me@example.org>"_s, u"to=bo@example.org"_s,
                               u"replyTo=me@example.net"_s}
                << QByteArray("Mail-Followup-To") << QByteArray("bo@example.org, me@example.net");
        QTest::newRow("follow-ups of a mail to a list go to the recipients only")
                << QStringList{u"from=Me Myself <me@example.org>"_s, u"to=Dev <DEV@example.org>"_s,
                               u"cc=cy@example.org"_s}
                << QByteArray("Mail-Followup-To")
                << QByteArray("Dev <DEV@example.org>, cy@example.org");
        // No recipient is a list address here; the folder the message came from is enough to leave
        // the sender out.
        QTest::newRow("follow-ups of a mail from a list folder go to the recipients only")
                << QStringList{u"from=Me Myself <me@example.org>"_s, u"to=bo@example.org"_s,
                               u"fromListFolder"_s}
                << QByteArray("Mail-Followup-To") << QByteArray("bo@example.org");
        QTest::newRow("a repeated address stays once, at its last place")
                << QStringList{u"to=ann@example.org, Bo <bo@example.org>, Ann <ANN@example.org>"_s,
                               u"cc=bo@example.org"_s}
                << QByteArray("Mail-Followup-To")
                << QByteArray("Ann <ANN@example.org>, bo@example.org");
        QTest::newRow("receipt to Reply-To")
                << QStringList{u"from=Me Myself <me@example.org>"_s, u"replyTo=me@example.net"_s,
                               u"receipt"_s}
                << QByteArray("Return-Receipt-To") << QByteArray("me@example.net");
        QTest::newRow("receipt address encoded like the others")
                << QStringList{u"from=Zoë <z@example.org>"_s, u"receipt"_s, u"charset=106"_s}
                << QByteArray("Disposition-Notification-To")
                << QByteArray("=?utf-8?q?Zo=C3=AB?= <z@example.org>");
        QTest::newRow("high importance wins") << QStringList{u"high"_s, u"low"_s}
                                              << QByteArray("Importance") << QByteArray("High");
        QTest::newRow("low importance")
                << QStringList{u"low"_s} << QByteArray("Importance") << QByteArray("Low");
        QTest::newRow("organisation of the From identity")
                << QStringList{u"from=Me Myself <ME@example.org>"_s, u"charset=4"_s}
                << QByteArray("X-Organization") << QByteArray("=?iso-8859-1?q?=D6rtliche_Werke?=");
        QTest::newRow("References as typed")
                << QStringList{u"references=<a@example.org> <b@example.org>"_s}
                << QByteArray("References") << QByteArray("<a@example.org> <b@example.org>");
    }

    void headerValues()
    {
        QFETCH(QStringList, settings);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        OutgoingMessage message;
        QVERIFY(applySettings(message, settings));
        const QByteArray block = message.buildHeaders(true, false);
        QCOMPARE(valuesOf(block, name), QByteArrayList{value});
    }

    // The time, ticks and sequence are stored in the record instead of being taken anew for each
    // build. A posting and its mail copy therefore carry the same Message-ID, and a change of the
    // sequence alone is enough to give another one.
    void messageIdComesFromTheRecord()
    {
        OutgoingMessage message;
        message.fromText = u"Me Myself <me@example.org>"_s;
        message.messageTime = 1765000000;
        message.messageTicks = 123456;
        message.messageSequence = 2;
        const QByteArrayList ids = valuesOf(message.buildHeaders(true, false), "Message-ID");
        // The bare From address and its identity, with the record's numbers.
        const QString expected =
                generateMessageId(u"me@example.org"_s, Identity::findByAddress(u"me@example.org"_s),
                                  1765000000, 123456, 2);
        QCOMPARE(ids, QByteArrayList{expected.toLatin1()});
        QVERIFY(ids.first().contains(".2."));
        QCOMPARE(valuesOf(message.buildHeaders(false, true), "Message-ID"), ids);
        message.messageSequence = 3;
        QVERIFY(valuesOf(message.buildHeaders(true, false), "Message-ID") != ids);
    }

    void foldHeaderLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("folded");
        const QByteArray x70(70, 'x');
        const QByteArray y20(20, 'y');
        QTest::newRow("short line") << QByteArray("To: a@example.org, b@example.org")
                                    << QByteArray("To: a@example.org, b@example.org");
        // The line has 74 characters before the comma, so the blank after it stands at index 75,
        // the last one within the limit. LF and a blank are inserted behind it; the original blank
        // stays at the end of the first piece.
        QTest::newRow("after the last blank before column 80")
                << "To: " + x70 + ", " + y20 + ", zzz" << "To: " + x70 + ", \n " + y20 + ", zzz";
        // The blank behind "To:" is not used as a break, though it is the only one in the line.
        // The comma at index 94 is the first place to cut, which leaves a piece of 95 characters.
        QTest::newRow("at the first comma after column 80 when none is before")
                << "To: " + QByteArray(90, 'x') + ",y" << "To: " + QByteArray(90, 'x') + ",\n y";
        // The 30 commas and blanks inside the quotes are passed over. The closing quote is at
        // index 95, so the first usable blank is at 96, well past the limit.
        QTest::newRow("never inside a quoted name with commas")
                << "To: \"" + QByteArray("a, ").repeated(30) + "\" <q@example.org>, r@example.org"
                << "To: \"" + QByteArray("a, ").repeated(30)
                        + "\" \n <q@example.org>, r@example.org";
        // If the escaped quote were taken for the closing one, the text behind it would seem
        // unquoted and the fold would land inside the name.
        QTest::newRow("an escaped quote does not end the quotes")
                << "To: \"\\\"" + QByteArray("c, ").repeated(40) + "\" d@example.org"
                << "To: \"\\\"" + QByteArray("c, ").repeated(40) + "\" \n d@example.org";
        QTest::newRow("References without blanks stay whole")
                << "References: " + QByteArray("<abc@example.org>").repeated(12)
                << "References: " + QByteArray("<abc@example.org>").repeated(12);
        // Each entry has 11 characters. "To: " and seven of them make 81, with the last blank at
        // index 80, and an eighth would make 92. The second piece again takes seven, counted from
        // its own start, and the remaining six fit on the last line.
        QTest::newRow("every piece again from its own start")
                << "To: " + QByteArray("abcdefghi, ").repeated(20)
                << "To: " + QByteArray("abcdefghi, ").repeated(7) + "\n "
                        + QByteArray("abcdefghi, ").repeated(7) + "\n "
                        + QByteArray("abcdefghi, ").repeated(6);
    }

    void foldHeaderLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, folded);
        QCOMPARE(OutgoingMessage::foldHeaderLine(line), folded);
    }

    // Folding only inserts: taking each fold out again gives the line back.
    void foldingKeepsTheText()
    {
        for (int count = 1; count < 60; ++count) {
            QByteArray line = "Cc: ";
            // The multiplication only spreads the numbers, 0, 919, 838 and so on, so that the
            // names differ in length and the folds fall at changing places.
            for (int i = 0; i < count; ++i)
                line += "\"Name " + QByteArray::number(i * 7919 % 1000) + ", Jr\" <n"
                        + QByteArray::number(i) + "@example.org>, ";
            line.chop(2);
            const QByteArray folded = OutgoingMessage::foldHeaderLine(line);
            // The line holds no LF of its own, so each LF followed by a blank was put in by the
            // fold and can be removed again without touching typed text.
            QCOMPARE(QByteArray(folded).replace("\n ", ""), line);
            for (const QByteArray &piece : folded.split('\n')) {
                // A piece normally ends by 81 characters; the 40 more leave room for an address
                // that has no break before that point.
                QVERIFY(piece.size() <= 81 + 40);
                // The names contain no escaped quotes, so an odd number of quotes in a piece would
                // mean that the fold had cut a quoted name in two.
                QCOMPARE(piece.count('"') % 2, 0);
            }
        }
    }

    // Typed or decoded text can never start a header line of its own.
    void valuesStayOnTheirLine_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("name");
        const QString breaks[] = {u"\n"_s, u"\r\n"_s, u"\r"_s, QString(QChar(0))};
        const char *const breakNames[] = {"LF", "CR LF", "CR", "NUL"};
        const struct
        {
            const char *key;
            const char *name;
            const char *before;
        } fields[] = {{"subject", "Subject", "x"},
                      {"to", "To", "bo@example.org"},
                      {"cc", "Cc", "cy@example.org"},
                      {"bcc", "Bcc", "di@example.org"},
                      {"from", "From", "me@example.org"},
                      {"replyTo", "Reply-To", "me@example.net"},
                      {"newsgroups", "Newsgroups", "comp.misc"},
                      {"followupTo", "Followup-To", "comp.misc"},
                      {"inReplyTo", "In-Reply-To", "<a@example.org>"},
                      {"references", "References", "<a@example.org>"},
                      {"supersedes", "Supersedes", "<a@example.org>"},
                      {"distribution", "Distribution", "local"}};
        for (const auto &field : fields) {
            for (int i = 0; i < 4; ++i) {
                QTest::addRow("%s with %s", field.name, breakNames[i])
                        << QString::fromLatin1(field.key)
                        << QString::fromLatin1(field.before) + breaks[i] + u"Bcc: y@example.org"_s
                        << QByteArray(field.name);
            }
        }
        // Non-ASCII values take the encoding path instead of the plain one, so the line break is
        // tried there as well.
        QTest::newRow("non-ASCII Subject with LF")
                << u"subject"_s << u"Grüße\nBcc: y@example.org"_s << QByteArray("Subject");
        QTest::newRow("non-ASCII To with LF")
                << u"to"_s << u"Jörg <j@example.org>\nBcc: y@example.org"_s << QByteArray("To");
        QTest::newRow("organisation of the identity")
                << u"from"_s << u"Eve <eve@example.org>"_s << QByteArray("X-Organization");
    }

    void valuesStayOnTheirLine()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, name);
        OutgoingMessage message;
        // A news mode with both flags set writes the mail headers and the news headers into one
        // block, so each field of the table has a header to look at.
        message.mode = ComposeMode::PostNews;
        QVERIFY(applySettings(message, {key + u'=' + value}));
        const QByteArray block = message.buildHeaders(true, true);
        QVERIFY(!block.contains('\r'));
        QVERIFY(!block.contains('\0'));
        const QByteArrayList names = headerNames(block);
        QCOMPARE(names.count(name), 1);
        // Bcc of its own only where Bcc was typed.
        QCOMPARE(names.count("Bcc"), name == "Bcc" ? 1 : 0);
        // A name containing a blank would be a piece of some value that ended up at the start of a
        // line.
        for (const QByteArray &header : names)
            QVERIFY2(!header.contains(' '), header.constData());
    }

    // Header lines carried over from a reopened message: each a header
    // line, never a private one, never a second copy of a written header.
    void extraHeaderBlock_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("carried");
        QTest::newRow("header with continuation") << QByteArray("X-Face: abc\n def\n\tghi\n")
                                                  << QByteArray("X-Face: abc\n def\n\tghi\n");
        QTest::newRow("line end added") << QByteArray("X-A: 1") << QByteArray("X-A: 1\n");
        QTest::newRow("line without a colon")
                << QByteArray("X-A: 1\nno colon here\nX-B: 2\n") << QByteArray("X-A: 1\nX-B: 2\n");
        // A line holding only a blank goes as well as the empty one, so the header behind them
        // still belongs to the block.
        QTest::newRow("empty lines would end the block")
                << QByteArray("X-A: 1\n\n \nX-B: 2\n") << QByteArray("X-A: 1\nX-B: 2\n");
        QTest::newRow("continuation without a header")
                << QByteArray(" stray\nX-A: 1\n") << QByteArray("X-A: 1\n");
        // Private names are recognised in upper, lower or mixed case. Their continuation lines go
        // with them; left behind, the second address would become part of whichever header comes
        // before it.
        QTest::newRow("private headers with their continuations")
                << QByteArray("X-TOVREL-RCPT-TO: eve@example.org,\n mallory@example.org\n"
                              "X-Tovrel-Sign: Yes\nx-tovrel-mail-from: eve@example.org\nX-A: 1\n")
                << QByteArray("X-A: 1\n");
        // This record sets neither Bcc nor Subject, so the two lines are dropped for their names,
        // not because a copy is already in the block. The lower-case "bcc" matches too.
        QTest::newRow("written headers are not repeated")
                << QByteArray("bcc: eve@example.org\nSubject: other\nX-A: 1\n")
                << QByteArray("X-A: 1\n");
        // With the CR turned into a blank, the "Bcc:" behind it stays part of the X-A value. The
        // NUL is added on its own because a byte array made from a plain literal ends at the first
        // NUL.
        QTest::newRow("CR and NUL become blanks")
                << QByteArray("X-A: 1\rBcc: eve@example.org\nX-B: 2") + '\0' + "x\n"
                << QByteArray("X-A: 1 Bcc: eve@example.org\nX-B: 2 x\n");
        QTest::newRow("malformed names")
                << QByteArray("Bad Name: x\n: nameless\nX-\x01: y\nX-Ok: z\n")
                << QByteArray("X-Ok: z\n");
    }

    void extraHeaderBlock()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, carried);
        OutgoingMessage message;
        message.extraHeaders = extra;
        const QByteArray block = message.buildHeaders(true, false);
        const qsizetype agent = block.indexOf("User-Agent: ");
        QVERIFY(agent >= 0);
        // User-Agent is the last header the message writes by itself, so what follows its line is
        // exactly what was carried over from the extra lines.
        QCOMPARE(block.mid(block.indexOf('\n', agent) + 1), carried);
    }

    // Non-ASCII header text in encoded words that every reader takes:
    // Python's email package decodes them to the text typed, without a
    // defect, and no line or word passes its limit.
    void nonAsciiTextReadsBack_data()
    {
        QTest::addColumn<int>("charset");
        QTest::addColumn<bool>("mime");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("to");
        const QString greek = u"Καλημέρα κόσμε, "_s.repeated(20);
        const QString emoji = u"Party 🎉🎈 time "_s.repeated(15);
        QTest::newRow("accents, MIME off") << 4 << false << u"Grüße aus Köln"_s
                                           << u"Jörg <j@example.org>"_s;
        QTest::newRow("long Greek in UTF-8") << 106 << true << greek
                                             << u"\"Σωκράτης, ο\" <s@example.org>"_s;
        QTest::newRow("Cyrillic in a Latin-1 message")
                << 4 << true << u"Привет, мир! "_s.repeated(10)
                << u"Иван <i@example.org>, ann@example.org"_s;
        QTest::newRow("characters outside the BMP") << 106 << false << emoji
                                                    << u"🎉 Party <p@example.org>"_s;
        QTest::newRow("Japanese in Shift JIS") << 17 << true << u"日本語のテキスト"_s.repeated(12)
                                               << u"山田 太郎 <y@example.org>"_s;
        // The first three addresses each have a name of 240 characters, which has to be spread
        // over several encoded words. The fourth adds a quoted name with a comma.
        QTest::newRow("long display names")
                << 106 << true << u"ü"_s.repeated(400)
                << QString(u"Zoë "_s.repeated(60) + u"<z@example.org>, "_s).repeated(3)
                           + u"\"Ünïcödé, the second\" <u@example.org>"_s;
    }

    void nonAsciiTextReadsBack()
    {
        QFETCH(int, charset);
        QFETCH(bool, mime);
        QFETCH(QString, subject);
        QFETCH(QString, to);
        OutgoingMessage message;
        message.charsetMib = charset;
        message.useMime = mime;
        message.fromText = u"Me Myself <me@example.org>"_s;
        message.subject = subject;
        message.to = to;
        const QByteArray block = message.buildHeaders(true, false);

        // Checks the raw lines, before any unfolding: at most 998 characters, the limit for a
        // message line, and nothing outside 7-bit ASCII.
        for (const QByteArray &line : block.split('\n')) {
            QVERIFY2(line.size() <= 998, line.left(60).constData());
            for (const char c : line)
                QVERIFY2(static_cast<unsigned char>(c) < 0x80, line.left(60).constData());
        }
        // Finds encoded words of either kind, q or b. RFC 2047 allows 75 characters for one,
        // delimiters included, so a long text has to be split over several.
        static const QRegularExpression word(u"=\\?[^?\\s]+\\?[qQbB]\\?[^?\\s]*\\?="_s);
        for (auto it = word.globalMatch(QString::fromLatin1(block)); it.hasNext();) {
            const QString found = it.next().captured();
            QVERIFY2(found.size() <= 75, qPrintable(found));
        }

        const QString python = QStandardPaths::findExecutable(u"python3"_s);
        // QSKIP leaves the function, so without python3 a row checks the line and word limits
        // only; the comparison with our own decoder further down does not run either.
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        QProcess process;
        process.start(python, {u"-c"_s, QString::fromLatin1(pythonReader)});
        QVERIFY(process.waitForStarted());
        // The block ends in LF, so the added one makes the empty line that separates headers from
        // the body. The script reads its input to the end and would wait if the channel were not
        // closed next.
        process.write(block + "\nbody\n");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        const QJsonObject read = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QCOMPARE(read.value(u"defects").toArray(), QJsonArray());
        // Some of the repeated subjects end in a blank, which does not survive as part of a header
        // value, so the typed text is trimmed before comparing.
        QCOMPARE(read.value(u"Subject").toString(), subject.trimmed());
        QCOMPARE(read.value(u"X-Organization").toString(), u"Örtliche Werke"_s);
        const QJsonArray addresses = read.value(u"To").toArray();
        // None of the display names contains an @, so counting them gives the number of addresses.
        // A comma in a name that reached the reader unprotected would split an entry and change
        // the number.
        QCOMPARE(addresses.size(), to.count(u'@'));
        // Python's address parser keeps the blank between two adjacent
        // encoded words of one name, where RFC 2047 section 6.2 drops it:
        // a long name cut into several words reads back with blanks added
        // at the cuts, so names are compared without blanks here. Our own
        // decoder below reads them exactly.
        QString typed = to;
        typed.remove(u' ');
        for (const QJsonValue &address : addresses) {
            QString name = address.toArray().at(0).toString();
            const QString bare = address.toArray().at(1).toString();
            QVERIFY2(to.contains(bare), qPrintable(bare));
            name.remove(u' ');
            QVERIFY2(typed.contains(name), qPrintable(name));
        }
        const QByteArrayList toValues = valuesOf(block, "To");
        QCOMPARE(toValues.size(), 1);
        // Unlike the check through Python, this one keeps the blanks, so a blank lost or added
        // between two encoded words of a name would be noticed.
        const QString decoded = decodeEncodedWords(toValues.first());
        for (const QString &element : splitAddressList(to)) {
            const QString name = stripQuotes(extractDisplayName(element, false, false));
            QVERIFY2(decoded.contains(name), qPrintable(name));
        }
    }

    // However long the texts, no line passes the 998 characters a message
    // line may have, and a long Subject still reads as typed.
    void longHeadersStayWithinLineLimit_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QStringList addresses;
        for (int i = 0; i < 120; ++i)
            addresses.append(u"Person %1 <person%1@example.org>"_s.arg(i));
        // There is no blank or comma to fold at, yet the 3000 characters may not stay on one line,
        // and the text still has to decode to exactly what was typed.
        QTest::newRow("ASCII Subject without blanks") << u"subject"_s << u"x"_s.repeated(3000);
        QTest::newRow("ASCII Subject with blanks") << u"subject"_s << u"word "_s.repeated(600);
        QTest::newRow("non-ASCII Subject without blanks") << u"subject"_s << u"ü"_s.repeated(3000);
        QTest::newRow("non-ASCII From name")
                << u"from"_s << u"Ünïcödé "_s.repeated(200) + u"<me@example.org>"_s;
        QTest::newRow("long Reply-To list") << u"replyTo"_s << addresses.join(u", ");
        QTest::newRow("long To list") << u"to"_s << addresses.join(u",");
        QTest::newRow("long References")
                << u"references"_s << u"<part.of.a.long.thread@example.org> "_s.repeated(60);
    }

    void longHeadersStayWithinLineLimit()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        OutgoingMessage message;
        message.charsetMib = 4;
        // The receipt headers repeat the Reply-To or From address, so the rows with a long name or
        // list put these two lines to the test as well.
        message.requestReceipt = true;
        QVERIFY(applySettings(message, {key + u'=' + value}));
        const QByteArray block = message.buildHeaders(true, false);
        for (const QByteArray &line : block.split('\n'))
            QVERIFY2(line.size() <= 998, line.left(60).constData());
        if (key == u"subject") {
            // Unfolded as readers do: the line breaks go, the blanks stay.
            QByteArray subject = block.mid(block.indexOf("Subject: ") + 9);
            // Takes the Subject up to the start of Message-ID, the header that directly follows
            // it. If the order of the two changes, this cut has to change too.
            subject.truncate(subject.indexOf("\nMessage-ID: "));
            // Unlike unfoldedLines, this leaves the blank behind each line break. A fold that
            // added a blank to plain text would therefore show up as a difference, while the blank
            // between two adjacent encoded words is dropped by the decoder.
            subject.replace('\n', "");
            QCOMPARE(decodeEncodedWords(subject), value.trimmed());
        }
    }

    // A reply with most headers, checked against a block written by hand.
    void replyHeaderBlock()
    {
        OutgoingMessage message;
        message.mode = ComposeMode::ReplyToAll;
        message.charsetMib = 4;
        message.fromText = u"Me Myself <me@example.org>"_s;
        message.to = u"Jörg Müller <jm@example.org>"_s;
        // With its name the header comes to 114 characters, so it has to be folded, and the comma
        // inside the quoted name is a place where that must not happen.
        message.cc = u"ann.long-name@example.com, bob.long-name@example.com, "
                     "\"Carol, the third\" <carol@example.com>, dave@example.com"_s;
        message.subject = u"Re: Café plans"_s;
        message.inReplyTo = u"<m2@example.com>"_s;
        message.references = u"<m1@example.com> <m2@example.com>"_s;
        message.replyTo = u"me@example.net"_s;
        message.requestReceipt = true;
        message.lowImportance = true;
        message.allowArchiving = false;
        message.extraHeaders = "X-Face: abc\n def\nX-TOVREL-RCPT-TO: eve@example.org\n";
        const GoldenCase golden(u"outgoing/data/outgoing"_s, u"reply"_s);
        // Date, Message-ID and User-Agent are replaced first, since they would differ between runs
        // or builds. The rest is compared byte for byte, folds included.
        QUILLOMAR_COMPARE_GOLDEN(golden, withFixedDateAndIds(message.buildHeaders(true, false)));
    }

    void analyseHeaders_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<bool>("needsEncoding");
        const int mail = int(ComposeMode::SendMail);
        const int news = int(ComposeMode::PostNews);
        // The tab in the Subject is deliberate: it does not call for encoding, while the control
        // character in a later row does.
        QTest::newRow("ASCII only")
                << mail << QStringList{u"subject=Plans\tnow"_s, u"to=a@example.org"_s} << false;
        QTest::newRow("Subject") << news << QStringList{u"subject=Grüße"_s} << true;
        QTest::newRow("From") << news << QStringList{u"from=Zoë <z@example.org>"_s} << true;
        QTest::newRow("Cc") << news << QStringList{u"cc=Zoë <z@example.org>"_s} << true;
        QTest::newRow("Reply-To") << mail << QStringList{u"replyTo=Zoë <z@example.org>"_s} << true;
        QTest::newRow("control character") << mail << QStringList{u"subject=a\u0001b"_s} << true;
        QTest::newRow("To of a mail") << mail << QStringList{u"to=Zoë <z@example.org>"_s} << true;
        QTest::newRow("Bcc of a mail") << mail << QStringList{u"bcc=Zoë <z@example.org>"_s} << true;
        // Only headers that the mode really sends are looked at. The same To makes a mail need
        // encoding but not a posting, and with Newsgroups it is the other way round.
        QTest::newRow("To of a posting is not sent")
                << news << QStringList{u"to=Zoë <z@example.org>"_s} << false;
        QTest::newRow("Newsgroups of a posting") << news << QStringList{u"newsgroups=de.grüße"_s}
                                                 << true;
        QTest::newRow("Followup-To of a posting") << news << QStringList{u"followupTo=de.grüße"_s}
                                                  << true;
        QTest::newRow("Newsgroups of a mail are not sent")
                << mail << QStringList{u"newsgroups=de.grüße"_s} << false;
    }

    void analyseHeaders()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, settings);
        QFETCH(bool, needsEncoding);
        OutgoingMessage message;
        message.mode = ComposeMode(mode);
        message.headersNeedEncoding = !needsEncoding; // a stale result is replaced
        QVERIFY(applySettings(message, settings));
        message.analyseHeaders();
        QCOMPARE(message.headersNeedEncoding, needsEncoding);
        // analyseHeaders updates the encoding mark and has to leave the archiving choice as it
        // was. This covers the choice left on, archivingSwitchedOffStaysOff the one switched off.
        QVERIFY(message.allowArchiving);
    }

    void archivingSwitchedOffStaysOff()
    {
        OutgoingMessage message;
        message.mode = ComposeMode::PostNews;
        message.newsgroups = u"comp.misc"_s;
        message.allowArchiving = false;
        // The analysis runs between the user's choice and the building of the headers, so a reset
        // at this point would silently lose the X-No-Archive line that is checked below.
        message.analyseHeaders();
        QVERIFY(!message.allowArchiving);
        QCOMPARE(valuesOf(message.buildHeaders(false, true), "X-No-Archive"),
                 QByteArrayList{"yes"});
    }
};

QUILLOMAR_TEST_MAIN(TestOutgoingMessage)
#include "tst_OutgoingMessage.moc"
