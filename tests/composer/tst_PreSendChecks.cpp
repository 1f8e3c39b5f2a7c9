/*
 * Runs the checks a message goes through before sending and compares the boxes they raise with a
 * table of expectations. Each row starts from a message that passes, changes it by "key=value"
 * settings, stores the mask of switched-off warnings and queues the user's answers in a recorder.
 * Mask and answers have to be in place before the check runs, because it reads both on its way.
 * Afterwards the shown texts are matched in order by their opening words, and the mask is read
 * back, since a ticked box changes it. A separate test looks at buttons and check box texts.
 */
#include "app/Config.h"
#include "outgoing/OutgoingAttachment.h"
#include "outgoing/OutgoingMessage.h"
#include "composer/PreSendChecks.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Messages hold this object's address, not a copy, so it has to outlive them; at namespace scope
// it does. Rows share it, and none may change or delete it.
const OutgoingAttachment picture(u"p.png"_s, u"image/png"_s, QString(), QByteArray("PNG"));

// A message that passes every check, changed as the row says: "key=value"
// for texts and counts, a bare key for a flag.
bool applySettings(OutgoingMessage &message, const QStringList &settings)
{
    // The defaults go in before the loop, so a setting overrides them. Three own lines and
    // textModified keep the no-content and not-modified questions away unless a row asks for them.
    message.mode = ComposeMode::SendMail;
    message.fromText = u"Me <me@example.org>"_s;
    message.to = u"bo@example.org"_s;
    message.subject = u"Plans"_s;
    message.textLines = 3;
    message.textModified = true;
    // Settings take effect in order, which matters for mode: a news mode overwrites the
    // newsgroups, so {"newsgroups=x", "mode=6"} would end with alpha.one. Rows therefore put mode
    // before newsgroups.
    for (const QString &setting : settings) {
        // Only the first '=' splits, so a value may hold more of them. A bare "attach" gives -1
        // and becomes the key as a whole; "from=" gives the key "from" and an empty value, which
        // is how a row blanks a field.
        const qsizetype equals = setting.indexOf(u'=');
        const QString key = equals < 0 ? setting : setting.left(equals);
        const QString value = equals < 0 ? QString() : setting.mid(equals + 1);
        if (key == u"mode") {
            message.mode = ComposeMode(value.toInt());
            // The default mail recipient is dropped and a newsgroup known to the store takes its
            // place. Without it, a news row that names no group would stop at N1 before reaching
            // its own check.
            if (message.isNewsMode()) {
                message.to.clear();
                message.newsgroups = u"alpha.one"_s;
            }
        } else if (key == u"from") {
            message.fromText = value;
        } else if (key == u"to") {
            message.to = value;
        } else if (key == u"cc") {
            message.cc = value;
        } else if (key == u"bcc") {
            message.bcc = value;
        } else if (key == u"subject") {
            message.subject = value;
        } else if (key == u"newsgroups") {
            message.newsgroups = value;
        } else if (key == u"followupTo") {
            message.followupTo = value;
        } else if (key == u"text") {
            message.textLines = value.toInt();
        } else if (key == u"quoted") {
            message.quotedLines = value.toInt();
        } else if (key == u"sig") {
            message.signatureLines = value.toInt();
        } else if (key == u"attach") {
            message.attachments << &picture;
        } else if (key == u"untouched") {
            message.textModified = false;
        } else if (key == u"mimeOff") {
            message.useMime = false;
        } else if (key == u"rich") {
            message.richText = true;
        } else if (key == u"tab") {
            message.hasTab = true;
        } else if (key == u"8bit") {
            message.has8Bit = true;
        } else if (key == u"control") {
            message.hasControlChar = true;
        } else if (key == u"encodedHeader") {
            message.headersNeedEncoding = true;
        } else if (key == u"long") {
            message.hasLongLine = true;
        } else if (key == u"veryLong") {
            // A very long line is a long line too, so both flags go up; "long" alone sets just the
            // first. The rows on the two line-length boxes depend on this difference.
            message.hasLongLine = true;
            message.hasVeryLongLine = true;
        } else if (key == u"aboveQuote") {
            message.replyAboveQuote = true;
        } else {
            // A misspelt key fails the row here instead of leaving the message unchanged and
            // testing something other than the row says.
            return false;
        }
    }
    return true;
}

// The boxes' texts by their first words, so rows stay readable.
const QHash<QString, QString> boxes = {
        {u"from"_s, u"Your from header is invalid"_s},
        {u"M1"_s, u"You have not specified any recipients"_s},
        {u"M2"_s, u"You have not specified a subject for your message.\n"_s},
        {u"M3"_s, u"Your message contains characters that require MIME encoding"_s},
        {u"M4"_s, u"Your message contains no content.\n"_s},
        {u"M5"_s, u"Your message has not been modified.\n"_s},
        {u"M6"_s, u"Your message contains only quoted text.\n"_s},
        {u"N1"_s, u"You have not specified any newsgroups"_s},
        {u"N2"_s, u"You are not subscribed to any of the newsgroups"_s},
        {u"N3"_s, u"You have not specified a subject"_s},
        {u"N4"_s, u"News subjects cannot start with 'cmsg '"_s},
        {u"N5"_s, u"You are attempting to post binaries to a non-binary newsgroup.\n"_s},
        {u"N6"_s, u"You are attempting to cross-post to a large number of newsgroups.\n"_s},
        {u"N7"_s, u"You are cross-posting your message but haven't set followups\n"_s},
        {u"N8"_s, u"You are attempting to post a message with no content"_s},
        {u"N9"_s, u"You are attempting to post a message which has not been modified"_s},
        {u"N10"_s, u"You are attempting to post only quoted text"_s},
        {u"N11"_s, u"The majority of newsgroups probibit posting in rich text (HTML) format.\n"_s},
        {u"C1"_s, u"Your message contains tab characters which may appear\n"_s},
        {u"C2news"_s, u"Your message contains long lines which breaches netiquette\nand may be truncated during transmission.\n"_s},
        {u"C2mail"_s, u"Your message contains long lines which breaches netiquette\nand may be truncated unless MIME encoding is used.\n"_s},
        {u"C3"_s, u"Your message breaches netiquette by containing lines longer\n"_s},
        {u"C4"_s, u"Your message breaches netiquette by placing the reply above\n"_s},
        {u"C5"_s, u"Your signature breaches netiquette by containing more than four lines.\n"_s},
        {u"C6"_s, u"Rich text (HTML) must be sent with MIME encoding"_s},
};

} // namespace

// QTest calls initTestCase once and then checks once for each row. Both tests write the warning
// mask themselves, so they don't depend on what an earlier row left there.
class TestPreSendChecks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        // Only these two newsgroups are set up, so other.group in the rows counts as not
        // subscribed. One known group is enough: "alpha.one,b.b,c.c" is expected to raise no such
        // question.
        new Group(u"alpha.one"_s, Group::NewsgroupType, nullptr);
        new Group(u"alpha.binaries.pictures"_s, Group::NewsgroupType, nullptr);
    }

    // Each row: the message, the warnings switched off before, the answers
    // given in turn ("button" or "button+ticked"; unanswered boxes get
    // button 1), whether sending goes on, the boxes shown in order, and the
    // warnings switched off after.
    void checks_data()
    {
        // Values in a row are streamed in the order of these columns and must have the exact
        // column type, which is why the warning flags are cast with int().
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<int>("disabledBefore");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("disabledAfter");

        using W = PreSendChecks;
        const QStringList none;
        QTest::newRow("a good message passes unasked") << none << 0 << none << true << none << 0;
        QTest::newRow("invalid From stops every mode")
                << QStringList{u"from=Me"_s} << 0 << none << false << QStringList{u"from"_s} << 0;
        // The newsgroups are missing as well, yet one box is expected: a stop ends the checks, and
        // the sender is looked at first.
        QTest::newRow("news: invalid From before the newsgroups")
                << QStringList{u"mode=6"_s, u"from="_s, u"newsgroups="_s} << 0 << none << false
                << QStringList{u"from"_s} << 0;

        // ---- Mail ----
        QTest::newRow("recipients of commas and blanks are none")
                << QStringList{u"to= , ,"_s, u"cc=  "_s, u"bcc=,"_s} << 0 << none << false
                << QStringList{u"M1"_s} << 0;
        QTest::newRow("Bcc alone is a recipient")
                << QStringList{u"to="_s, u"bcc=dd@example.org"_s} << 0 << none << true << none << 0;
        // The subject here is a single blank, not an empty text, and still counts as missing.
        QTest::newRow("no subject: Send goes on")
                << QStringList{u"subject= "_s} << 0 << QStringList{u"1"_s} << true
                << QStringList{u"M2"_s} << 0;
        QTest::newRow("no subject: Edit stops")
                << QStringList{u"subject="_s} << 0 << QStringList{u"2"_s} << false
                << QStringList{u"M2"_s} << 0;
        // The tick is stored even though Edit stops the sending, so the mask changes from 0 to
        // NoSubject while the result is false.
        QTest::newRow("no subject: ticked and Edit stops, never asked again")
                << QStringList{u"subject="_s} << 0 << QStringList{u"2+"_s} << false
                << QStringList{u"M2"_s} << int(W::NoSubject);
        QTest::newRow("no subject, switched off: not asked")
                << QStringList{u"subject="_s} << int(W::NoSubject) << none << true << none
                << int(W::NoSubject);
        // Answer 0 stands for a box closed without a button. It has to count as Edit, otherwise
        // closing the box would send the message.
        QTest::newRow("no subject: closed is Edit")
                << QStringList{u"subject="_s} << 0 << QStringList{u"0"_s} << false
                << QStringList{u"M2"_s} << 0;
        // Each flag alone is enough for the stop. The row name is built from the flag, giving
        // "8bit without MIME stops" and so on, so a failure tells which one it was.
        for (const QString &flag : {u"8bit"_s, u"control"_s, u"encodedHeader"_s})
            QTest::newRow(qPrintable(u"%1 without MIME stops"_s.arg(flag)))
                    << QStringList{flag, u"mimeOff"_s} << 0 << none << false
                    << QStringList{u"M3"_s} << 0;
        QTest::newRow("8bit with MIME passes") << QStringList{u"8bit"_s} << 0 << none << true
                                               << none << 0;
        // Both questions would fit: there is no text and the reply is untouched. The unanswered M4
        // gets button 1, and M5 must not follow it.
        QTest::newRow("no content, then only the untouched question is skipped")
                << QStringList{u"text=0"_s, u"mode=7"_s, u"untouched"_s} << 0 << none << true
                << QStringList{u"M4"_s} << 0;
        QTest::newRow("no content but an attachment: passes")
                << QStringList{u"text=0"_s, u"attach"_s} << 0 << none << true << none << 0;
        // The skipping depends on M4 having been asked. With its warning off, the same kind of
        // empty, untouched reply reaches M5.
        QTest::newRow("no content switched off: untouched reply asked")
                << QStringList{u"text=0"_s, u"mode=8"_s, u"untouched"_s} << int(W::NoContent)
                << none << true << QStringList{u"M5"_s} << int(W::NoContent);
        QTest::newRow("untouched new mail is not asked")
                << QStringList{u"untouched"_s} << 0 << none << true << none << 0;
        QTest::newRow("untouched list reply asked, Edit stops")
                << QStringList{u"mode=20"_s, u"untouched"_s} << 0 << QStringList{u"2"_s} << false
                << QStringList{u"M5"_s} << 0;
        QTest::newRow("only quoted text")
                << QStringList{u"text=0"_s, u"quoted=4"_s, u"mode=7"_s} << 0 << none << true
                << QStringList{u"M6"_s} << 0;

        // ---- News ----
        QTest::newRow("news: no newsgroups stops")
                << QStringList{u"mode=6"_s, u"newsgroups= ,"_s} << 0 << none << false
                << QStringList{u"N1"_s} << 0;
        QTest::newRow("news: not subscribed, Post goes on")
                << QStringList{u"mode=6"_s, u"newsgroups=other.group"_s} << 0
                << QStringList{u"1"_s} << true << QStringList{u"N2"_s} << 0;
        QTest::newRow("news: not subscribed, Edit stops")
                << QStringList{u"mode=6"_s, u"newsgroups=other.group"_s} << 0
                << QStringList{u"2"_s} << false << QStringList{u"N2"_s} << 0;
        // A notice has one button, so the button can't tell going on from stopping; the tick does.
        // Unticked, "1" ends the sending.
        QTest::newRow("news: no subject notice unticked stops")
                << QStringList{u"mode=6"_s, u"subject="_s} << 0 << QStringList{u"1"_s} << false
                << QStringList{u"N3"_s} << 0;
        // With "1+" the warning is switched off and the posting goes on in the same run. The bit
        // is the NoSubject one that the mail question uses as well.
        QTest::newRow("news: no subject notice ticked goes on, off for mail too")
                << QStringList{u"mode=6"_s, u"subject="_s} << 0 << QStringList{u"1+"_s} << true
                << QStringList{u"N3"_s} << int(W::NoSubject);
        QTest::newRow("news: cmsg subject stops")
                << QStringList{u"mode=6"_s, u"subject=cmsg cancel <x@y>"_s} << 0 << none << false
                << QStringList{u"N4"_s} << 0;
        // Only the lower-case prefix is a stop; the comparison minds case.
        QTest::newRow("news: Cmsg subject passes")
                << QStringList{u"mode=6"_s, u"subject=Cmsg cancel"_s} << 0 << none << true << none
                << 0;
        QTest::newRow("news: attachment to a text group asks, with Post")
                << QStringList{u"mode=6"_s, u"attach"_s} << 0 << none << true
                << QStringList{u"N5"_s} << 0;
        // The capital keeps alt.Binaries from counting as a binaries group. followupTo is set
        // because two groups without it would raise N7 too.
        QTest::newRow("news: Binaries with a capital does not count")
                << QStringList{u"mode=6"_s, u"attach"_s, u"newsgroups=alpha.one,alt.Binaries"_s,
                               u"followupTo=alpha.one"_s}
                << 0 << none << true << QStringList{u"N5"_s} << 0;
        QTest::newRow("news: attachment to a binaries group passes")
                << QStringList{u"mode=6"_s, u"attach"_s, u"newsgroups=alpha.binaries.pictures"_s}
                << 0 << none << true << none << 0;
        // Unlike in mail, the attachment does not make up for missing text. N5 is answered with
        // Post, N8 comes next and its unticked answer stops.
        QTest::newRow("news: attachment only: N5 then the no-content notice")
                << QStringList{u"mode=6"_s, u"attach"_s, u"text=0"_s} << 0
                << QStringList{u"1"_s, u"1"_s} << false << QStringList{u"N5"_s, u"N8"_s} << 0;
        QTest::newRow("news: three groups with followups pass")
                << QStringList{u"mode=6"_s, u"newsgroups=alpha.one,b.b,c.c"_s,
                               u"followupTo=alpha.one"_s}
                << 0 << none << true << none << 0;
        // The limit lies between three and four groups: the row before passes with three, this one
        // asks. followupTo keeps N7 away.
        QTest::newRow("news: four groups ask")
                << QStringList{u"mode=6"_s, u"newsgroups=alpha.one, b.b, c.c, d.d"_s,
                               u"followupTo=alpha.one"_s}
                << 0 << QStringList{u"2"_s} << false << QStringList{u"N6"_s} << 0;
        QTest::newRow("news: two groups without followups ask")
                << QStringList{u"mode=6"_s, u"newsgroups=alpha.one,b.b"_s, u"followupTo= , "_s}
                << 0 << QStringList{u"1+"_s} << true << QStringList{u"N7"_s}
                << int(W::CrossPostWithoutFollowups);
        QTest::newRow("news: one group never asks for followups")
                << QStringList{u"mode=6"_s} << 0 << none << true << none << 0;
        QTest::newRow("news: untouched followup notice")
                << QStringList{u"mode=9"_s, u"untouched"_s} << 0 << QStringList{u"1+"_s} << true
                << QStringList{u"N9"_s} << int(W::NotModified);
        QTest::newRow("news: only quoted text notice")
                << QStringList{u"mode=9"_s, u"text=0"_s, u"quoted=2"_s} << 0
                << QStringList{u"1"_s} << false << QStringList{u"N10"_s} << 0;
        QTest::newRow("news: rich text without MIME: N11, then the stop")
                << QStringList{u"mode=6"_s, u"rich"_s, u"mimeOff"_s} << 0 << none << false
                << QStringList{u"N11"_s, u"C6"_s} << 0;

        // ---- Every mode ----
        QTest::newRow("tab characters")
                << QStringList{u"tab"_s} << 0 << QStringList{u"2+"_s} << false
                << QStringList{u"C1"_s} << int(W::TabCharacters);
        // veryLong sets both line flags. With MIME on, the first of the two boxes, C2, does not
        // apply and C3 is left.
        QTest::newRow("very long line with MIME: only the 80-column question")
                << QStringList{u"veryLong"_s} << 0 << none << true << QStringList{u"C3"_s} << 0;
        // Without MIME C2 applies, and once it is asked C3 is not asked for the same lines.
        QTest::newRow("very long line without MIME: the long-line question alone")
                << QStringList{u"veryLong"_s, u"mimeOff"_s} << 0 << none << true
                << QStringList{u"C2mail"_s} << 0;
        // MIME is left on here and C2 is still asked: for a posting it does not lift the limit.
        QTest::newRow("very long line in news: posted wording")
                << QStringList{u"mode=6"_s, u"veryLong"_s} << 0 << none << true
                << QStringList{u"C2news"_s} << 0;
        // With C2 switched off, C3 takes its place, so C3 is held back only when C2 was really
        // shown.
        QTest::newRow("very long line, its warning off: the 80-column question")
                << QStringList{u"veryLong"_s, u"mimeOff"_s} << int(W::LinesOver1024) << none
                << true << QStringList{u"C3"_s} << int(W::LinesOver1024);
        QTest::newRow("long line in rich text is not asked")
                << QStringList{u"long"_s, u"rich"_s} << 0 << none << true << none << 0;
        QTest::newRow("reply above the quote")
                << QStringList{u"aboveQuote"_s} << 0 << none << true << QStringList{u"C4"_s} << 0;
        QTest::newRow("four signature lines pass")
                << QStringList{u"sig=4"_s} << 0 << none << true << none << 0;
        QTest::newRow("five signature lines ask")
                << QStringList{u"sig=5"_s} << 0 << QStringList{u"2"_s} << false
                << QStringList{u"C5"_s} << 0;
        QTest::newRow("rich text without MIME stops mail")
                << QStringList{u"rich"_s, u"mimeOff"_s} << 0 << none << false
                << QStringList{u"C6"_s} << 0;
        // In two's complement -1 has each bit set, so no warning is left on. None of these
        // settings is a stop, hence no box and a mask still at -1.
        QTest::newRow("everything switched off: only stops remain")
                << QStringList{u"subject="_s, u"tab"_s, u"sig=9"_s, u"aboveQuote"_s, u"long"_s}
                << -1 << none << true << none << -1;
    }

    void checks()
    {
        QFETCH(QStringList, settings);
        QFETCH(int, disabledBefore);
        QFETCH(QStringList, answers);
        QFETCH(bool, goesOn);
        QFETCH(QStringList, shown);
        QFETCH(int, disabledAfter);

        setConfigInt(Cfg::DisabledWarnings, disabledBefore);
        OutgoingMessage message;
        QVERIFY(applySettings(message, settings));
        MessageBoxRecorder recorder;
        // Answers are one digit with an optional plus: "2+" queues button 2 with the box ticked,
        // "1" queues button 1 unticked.
        for (const QString &answer : answers)
            recorder.queueAnswer(answer.left(1).toInt(), answer.endsWith(u'+'));

        QCOMPARE(PreSendChecks::checkMessage(message), goesOn);
        const QStringList texts = recorder.texts();
        // QCOMPARE leaves the function on a mismatch, so the loop can index both lists by the size
        // of shown.
        QCOMPARE(texts.size(), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // An unknown key has to fail here: value() would return an empty text for it, and
            // startsWith() accepts that for any box.
            QVERIFY2(boxes.contains(shown.at(i)), qPrintable(shown.at(i)));
            QVERIFY2(texts.at(i).startsWith(boxes.value(shown.at(i))), qPrintable(texts.at(i)));
        }
        QCOMPARE(configInt(Cfg::DisabledWarnings), disabledAfter);
    }

    // The boxes are what the user is shown: questions go on with "&Send"
    // or "&Post" (the default) or go back with "&Edit", with the check box
    // that switches them off; notices have one button; stops have none.
    void boxKinds()
    {
        setConfigInt(Cfg::DisabledWarnings, 0);
        OutgoingMessage message;
        // These settings raise three boxes in order: N2 for other.group, N3 for the subject, N5
        // for the attachment. The answers below let the first two pass so that the third is
        // reached.
        QVERIFY(applySettings(message, {u"mode=6"_s, u"attach"_s, u"subject="_s,
                                        u"newsgroups=other.group"_s}));
        MessageBoxRecorder recorder;
        recorder.queueAnswer(1);       // not subscribed: post anyway
        recorder.queueAnswer(1, true); // no subject: ticked
        recorder.queueAnswer(2);       // binaries: edit
        QVERIFY(!PreSendChecks::checkMessage(message));
        const QList<MessageBoxRequest> &requests = recorder.requests();
        QCOMPARE(requests.size(), 3);
        // The list stands in parentheses because the preprocessor would take the comma between its
        // texts for an argument separator of QCOMPARE.
        QCOMPARE(requests.at(0).buttons, (QStringList{u"&Post"_s, u"&Edit"_s}));
        // No check box: the not-subscribed question can't be switched off.
        QCOMPARE(requests.at(0).checkBoxText, QString());
        QCOMPARE(requests.at(0).defaultButton, 1);
        QCOMPARE(requests.at(1).buttons, QStringList{u"&OK"_s});
        QCOMPARE(requests.at(1).checkBoxText, u"Don't warn me about this again"_s);
        QCOMPARE(requests.at(2).buttons, (QStringList{u"&Post"_s, u"&Edit"_s}));
        QCOMPARE(requests.at(2).checkBoxText, u"Don't ask me this again"_s);
        QCOMPARE(requests.at(2).defaultButton, 1);

        recorder.clear();
        OutgoingMessage stopped;
        QVERIFY(applySettings(stopped, {u"to="_s}));
        QVERIFY(!PreSendChecks::checkMessage(stopped));
        QCOMPARE(recorder.requests().size(), 1);
        QVERIFY(recorder.requests().constFirst().buttons.size() <= 1);
        QCOMPARE(recorder.requests().constFirst().checkBoxText, QString());
    }
};

QUILLOMAR_TEST_MAIN(TestPreSendChecks)
#include "tst_PreSendChecks.moc"
