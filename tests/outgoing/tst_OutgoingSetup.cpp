/*
 * Checks how an outgoing message record is filled before a compose window shows it. Most cases are
 * rows of setUp_data(): a compose mode, a raw source message, inputs written as text and
 * expectations written as text. setUp() turns the inputs into fields and arguments, calls the
 * record's own setUp() and reads the results back by name through field(). Three further tests
 * cover what a row cannot express: a draft saved and reopened, a message encrypted with gpg, and a
 * source read from its folder. They share the identities and folders that initTestCase() creates,
 * so that function has to succeed first.
 */
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "outgoing/OutgoingAttachment.h"
#include "outgoing/OutgoingMessage.h"
#include "message/Charsets.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include "../message/GnuPGHome.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// These pointers are null until initTestCase() assigns them, and the tests share the objects from
// then on. A test that changes an identity or a folder therefore changes it for the tests after
// it.
Identity *me = nullptr;
Identity *work = nullptr;
Identity *bare = nullptr;
Group *devFolder = nullptr;  // list "[x]" prefix added to postings
Group *opsFolder = nullptr;  // list without prefix, own identity "work"
Group *plainFolder = nullptr;
Group *bareFolder = nullptr; // a folder whose messages go out as "bare"
Group *newsOne = nullptr;
Group *newsTwo = nullptr;
// The id of this folder is given to the identity "work", so messages sent as "work" are expected
// to be filed here.
Group *workSent = nullptr;

// Lets the rows name folders as text. A name that is not in the table gives a null pointer,
// because QHash::value() falls back to a default-constructed value.
Group *groupNamed(const QString &name)
{
    // Built again on each call from the current pointers, so it holds what initTestCase() assigned
    // and not the null values the variables start with.
    const QHash<QString, Group *> groups = {
            {u"dev"_s, devFolder},       {u"ops"_s, opsFolder},     {u"plain"_s, plainFolder},
            {u"news1"_s, newsOne},       {u"news2"_s, newsTwo},     {u"drafts"_s, Group::drafts()},
            {u"workSent"_s, workSent},   {u"inbox"_s, Group::inbox()},
            {u"bare"_s, bareFolder}};
    return groups.value(name);
}

// The record's outputs by the names the rows use.
QString field(const OutgoingMessage &message, const QString &key)
{
    // The mode is compared as its number. A row that starts with 9 and expects "mode=20" thus
    // shows that the set-up changed the mode.
    if (key == u"mode")
        return QString::number(int(message.mode));
    if (key == u"from")
        return message.fromText;
    if (key == u"to")
        return message.to;
    if (key == u"cc")
        return message.cc;
    if (key == u"bcc")
        return message.bcc;
    if (key == u"subject")
        return message.subject;
    if (key == u"replyTo")
        return message.replyTo;
    if (key == u"followupTo")
        return message.followupTo;
    if (key == u"newsgroups")
        return message.newsgroups;
    if (key == u"inReplyTo")
        return message.inReplyTo;
    if (key == u"references")
        return message.references;
    if (key == u"supersedes")
        return message.supersedes;
    if (key == u"distribution")
        return message.distribution;
    if (key == u"body")
        return message.bodyText;
    if (key == u"charset")
        return QString::number(message.charsetMib);
    if (key == u"extra")
        return QString::fromUtf8(message.extraHeaders);
    // A missing identity reads as empty text, so a row that expects an address fails with a
    // message instead of crashing.
    if (key == u"identity")
        return message.identity ? message.identity->address() : QString();
    if (key == u"fileIn")
        return message.fileInGroup ? message.fileInGroup->name() : QString();
    // Four flags as digits, sign before the slash and encrypt after it, each followed by whether
    // the user set it. "11/01" means: sign, chosen by the user; do not encrypt, also chosen by the
    // user.
    if (key == u"pgp")
        return u"%1%2/%3%4"_s.arg(message.sign).arg(message.signSetByUser).arg(message.encrypt)
                .arg(message.encryptSetByUser);
    if (key == u"html")
        return QString::number(message.sourceIsHtml);
    // The flag for keeping the draft, then its article number. "0/0" is a message that does not
    // come from a draft.
    if (key == u"draft")
        return u"%1/%2"_s.arg(message.keepDraft).arg(message.draftArticle);
    if (key == u"attachments") {
        QStringList names;
        for (const auto &attachment : message.setUpAttachments)
            names << attachment->name() + u'=' + attachment->mimeType() + u'='
                            + QString::fromLatin1(attachment->rawData(nullptr).left(12));
        return names.join(u'|');
    }
    // A misspelled key yields this text instead of an empty one. Otherwise an expectation such as
    // "cc=" with a typing error in the key would pass unnoticed.
    return u"<unknown key %1>"_s.arg(key);
}

// Carries what applyInput() reads from a row's settings to the place in setUp() where it is passed
// on as arguments or written to the configuration.
struct SetUpInput
{
    QString mailto;
    QString selectedText;
    QString recipient;
    QList<Group *> selected;
    // Tells a command given without any folder selection from one given with an empty selection.
    // The first is passed on as a null pointer, the second as a pointer to an empty list.
    bool hasSelected = false;
    bool sendNow = false;
    bool fileInSameFolder = false;
};

// "group=NAME" (the window's folder), "selected=NAME,NAME" (the folders
// selected where the command was given), "mailto=", "text=" (the selection
// to quote), "recipient=", "sendNow", "sameFolder".
bool applyInput(OutgoingMessage &message, SetUpInput &input, const QStringList &settings)
{
    // Settings are applied in the order given. The first unknown key stops the loop and returns
    // false, which fails the row, so a typing error cannot silently turn into a test with default
    // inputs.
    for (const QString &setting : settings) {
        const qsizetype equals = setting.indexOf(u'=');
        const QString key = equals < 0 ? setting : setting.left(equals);
        const QString value = equals < 0 ? QString() : setting.mid(equals + 1);
        if (key == u"group") {
            message.sourceGroup = groupNamed(value);
        } else if (key == u"selected") {
            input.hasSelected = true;
            // Empty parts are skipped so that "selected=" gives an empty list. Without that,
            // splitting the empty text would give one empty name and so one null folder. The order
            // of the names is kept.
            for (const QString &name : value.split(u',', Qt::SkipEmptyParts))
                input.selected << groupNamed(name);
        } else if (key == u"mailto") {
            input.mailto = value;
        } else if (key == u"text") {
            input.selectedText = value;
        } else if (key == u"recipient") {
            input.recipient = value;
        } else if (key == u"sendNow") {
            // Stored in the record itself, since the record's setUp() takes no argument for it.
            message.sendNow = true;
        } else if (key == u"sameFolder") {
            input.fileInSameFolder = true;
        } else {
            return false;
        }
    }
    return true;
}

// Expectations: "key=value" exact, "key~value" contained, "key!value" not
// contained.
void compareFields(const OutgoingMessage &message, const QStringList &expected)
{
    // QVERIFY2 returns from the function it stands in. The first expectation that fails is
    // recorded and ends this loop, but the calling test goes on with its next statement.
    for (const QString &expectation : expected) {
        // The first of the three signs is the operator, which works because no key contains one.
        // "attachments=a.csv=text/csv=x,y" splits into "attachments" and "a.csv=text/csv=x,y".
        const qsizetype at = expectation.indexOf(QRegularExpression(u"[=~!]"_s));
        // Rejects an expectation without an operator, where the index is -1, and one without a
        // key, where it is 0.
        QVERIFY2(at > 0, qPrintable(expectation));
        const QString key = expectation.left(at);
        const QChar how = expectation.at(at);
        // An empty value is meaningful with "=": "cc=" demands that the field is empty.
        const QString value = expectation.mid(at + 1);
        const QString actual = field(message, key);
        if (how == u'=') {
            // The three texts are filled in by one arg() call. With chained calls a "%1" inside a
            // message body would be taken for a place marker.
            QVERIFY2(actual == value, qPrintable(u"%1: got \"%2\", want \"%3\""_s.arg(key, actual, value)));
        } else if (how == u'~') {
            QVERIFY2(actual.contains(value),
                     qPrintable(u"%1: \"%2\" lacks \"%3\""_s.arg(key, actual, value)));
        } else {
            QVERIFY2(!actual.contains(value),
                     qPrintable(u"%1: \"%2\" holds \"%3\""_s.arg(key, actual, value)));
        }
    }
}

// Source for the mail rows. My own address stands in both To and Cc, the reply marker is in
// capitals, and References lacks the message's own id, so that replies have something to drop,
// rewrite and append. Rows that need another text change a copy.
const QByteArray plainMail = "From: Ann <ann@example.org>\n"
                             "To: Me Myself <me@example.org>, Bo <bo@example.org>\n"
                             "Cc: cy@example.org, me@example.org\n"
                             "Subject: RE: Hello\n"
                             "Message-ID: <m2@example.org>\n"
                             "References: <m1@example.org>\n"
                             "\n"
                             "First line\n";

// Source for the news rows. It has no References of its own, so a followup's References consist of
// this Message-ID alone. The distribution has a capital letter, which the set-up must still
// recognise as the worldwide one.
const QByteArray article = "From: Ann <ann@example.org>\n"
                           "Newsgroups: alpha.one,alpha.two\n"
                           "Subject: Question\n"
                           "Message-ID: <a1@example.org>\n"
                           "Distribution: World\n"
                           "Path: news.example.org!not-for-mail\n"
                           "\n"
                           "Why?\n";

// Puts extra header lines in front of a message, because anything appended would land in the body
// after the blank line. Each added line has to end with a newline of its own, or it would run into
// the first header of the message.
QByteArray withHeaders(const QByteArray &message, const QByteArray &headers)
{
    return headers + message;
}

} // namespace

// Qt Test calls the private slots in the order they are declared and feeds each function from the
// one with the same name plus "_data". initTestCase() and init() are called by the framework.
// setUp() is not such a hook but an ordinary test, named after the method it checks.
class TestOutgoingSetup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Configuration and store come before any identity or folder is made. If one of these
        // checks fails, the function returns here and Qt Test runs none of the test functions, so
        // they do not meet the null pointers.
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        // The primary identity, which the rows expect wherever neither a folder nor the source
        // message points to another one. The fourth argument is the name under which the signature
        // is written next.
        me = new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, u"plain"_s, {},
                          Identity::Primary, 0, 0, {}, {}, 0);
        QVERIFY(me->writeSignature(u"plain"_s, u"Me, signing\n"_s));
        // Has to exist before the identity "work", whose constructor takes the folder's id.
        workSent = new Group(u"Work sent"_s, Group::FolderType, nullptr);
        work = new Identity(u"Work"_s, u"work@example.com"_s, {}, u"w"_s,
                            u"desk@example.com"_s, 0, workSent->id(), 0, {}, {}, 0);
        // Written without a final newline on purpose of comparison with the others: the rows still
        // expect "Work sig\n", so the set-up has to end the line itself.
        QVERIFY(work->writeSignature(u"w"_s, u"Work sig"_s));
        // Its flag drops the "-- " line, so a new message as this identity starts with "\nBare
        // sig\n".
        bare = new Identity(u"Bare"_s, u"bare@example.net"_s, {}, u"b"_s, {},
                            Identity::NoSignatureSeparator, 0, 0, {}, {}, 0);
        QVERIFY(bare->writeSignature(u"b"_s, u"Bare sig\n"_s));

        devFolder = new Group(u"Dev list"_s, Group::MailingListType, nullptr);
        // The list is tied to devFolder by the constructor argument and its pointer is not kept.
        // The rows reach it through the folder or through its address.
        new MailingList(0, u"Dev"_s, u"dev@example.org"_s, {}, {}, devFolder, 0,
                        MailingList::AddPrefix, u"[x]"_s);
        opsFolder = new Group(u"Ops list"_s, Group::MailingListType, nullptr);
        // Gives the folder an identity of its own, so that answers written from it go out as
        // "work" and not as the primary identity.
        opsFolder->setIdentityId(work->id());
        new MailingList(0, u"Ops"_s, u"ops@example.org"_s, {}, {}, opsFolder, 0, 0, {});
        plainFolder = new Group(u"Plain"_s, Group::FolderType, nullptr);
        bareFolder = new Group(u"Bare folder"_s, Group::FolderType, nullptr);
        bareFolder->setIdentityId(bare->id());
        // The folder's name is the newsgroup's name, and the rows expect it to appear unchanged in
        // the Newsgroups field.
        newsOne = new Group(u"alpha.one"_s, Group::NewsgroupType, nullptr);
        newsTwo = new Group(u"alpha.two"_s, Group::NewsgroupType, nullptr);
    }

    // Runs before each test function and each row. The option is global, so the row that turns it
    // on would otherwise decide where messages of later tests are filed.
    void init() { setConfigBool(Cfg::FileInSameFolder, false); }

    // One source message per row, the window's inputs, and the fields the
    // set-up must have filled.
    void setUp_data()
    {
        // The number is cast to ComposeMode in setUp(). Rows give the mode asked for here and,
        // where it matters, the resulting one among the expectations.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("source"); // empty: no source message
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("expected");

        // ---- New messages ----
        QTest::newRow("new mail: identity's From and signature after a blank line")
                << 1 << QByteArray() << QStringList()
                << QStringList{u"mode=1"_s, u"from=Me Myself <me@example.org>"_s,
                               u"body=\n-- \nMe, signing\n"_s, u"to="_s};
        QTest::newRow("new mail with a recipient")
                << 1 << QByteArray() << QStringList{u"recipient=Bo <bo@example.org>"_s}
                << QStringList{u"to=Bo <bo@example.org>"_s};
        // "ops" has the identity "work" and "plain" has none set, so "work" is used. Everything
        // that belongs to the identity has to follow together: From, signature, Reply-To and the
        // folder for the sent copy.
        QTest::newRow("folders of another identity: its From, signature, Reply-To, folder")
                << 1 << QByteArray() << QStringList{u"selected=ops,plain"_s}
                << QStringList{u"identity=work@example.com"_s, u"from=Work <work@example.com>"_s,
                               u"body=\n-- \nWork sig\n"_s, u"replyTo=desk@example.com"_s,
                               u"fileIn=Work sent"_s};
        QTest::newRow("identity declining the separator: signature alone")
                << 1 << QByteArray() << QStringList{u"selected=bare"_s}
                << QStringList{u"identity=bare@example.net"_s, u"body=\nBare sig\n"_s};
        QTest::newRow("mode 1 in a list folder selection: prefix, no address")
                << 1 << QByteArray() << QStringList{u"selected=dev"_s}
                << QStringList{u"mode=1"_s, u"subject=[x] "_s, u"to="_s, u"cc="_s};
        // The plain folder contributes nothing. The two groups are joined with ", " in the order
        // of selection, and the list's address goes to Cc because the message stays a news
        // posting.
        QTest::newRow("mode 6 for two newsgroups and a list")
                << 6 << QByteArray() << QStringList{u"selected=news1,plain,dev,news2"_s}
                << QStringList{u"mode=6"_s, u"newsgroups=alpha.one, alpha.two"_s,
                               u"cc=dev@example.org"_s, u"to="_s};
        // Without any newsgroup there is nothing to post to, so the list's address moves from Cc
        // to To and the mode changes with it.
        QTest::newRow("mode 6 for a list folder alone becomes 18")
                << 6 << QByteArray() << QStringList{u"selected=dev"_s}
                << QStringList{u"mode=18"_s, u"to=dev@example.org"_s, u"newsgroups="_s};
        QTest::newRow("mode 6 opened on a newsgroup")
                << 6 << QByteArray() << QStringList{u"group=news1"_s}
                << QStringList{u"mode=6"_s, u"newsgroups=alpha.one"_s};
        QTest::newRow("mode 6 opened on a list folder becomes 18 with its prefix")
                << 6 << QByteArray() << QStringList{u"group=dev"_s}
                << QStringList{u"mode=18"_s, u"to=dev@example.org"_s, u"subject=[x] "_s};
        QTest::newRow("mailto: addresses, subject and body, then the signature")
                << 17 << QByteArray()
                << QStringList{u"mailto=mailto:bo@example.org?cc=cy%40example.org&subject=Hi%20there&body=Line%201%0D%0ALine%202"_s}
                << QStringList{u"mode=17"_s, u"to=bo@example.org"_s, u"cc=cy@example.org"_s,
                               u"subject=Hi there"_s, u"from=Me Myself <me@example.org>"_s,
                               u"body=Line 1\nLine 2\n-- \nMe, signing\n"_s};
        // Of this link's fields the address and bcc are taken over, while from, X-Tovrel-Rcpt-To
        // and In-Reply-To are not. A link may fill in what the user sees as recipients and text,
        // but must not change who the message comes from.
        QTest::newRow("mailto names nothing else: no From, no extra header")
                << 17 << QByteArray()
                << QStringList{u"mailto=mailto:bo@example.org?from=eve@example.org&X-Tovrel-Rcpt-To=eve@example.org&bcc=dd@example.org&In-Reply-To=%3Cx@y%3E"_s}
                << QStringList{u"from=Me Myself <me@example.org>"_s, u"extra="_s,
                               u"bcc=dd@example.org"_s, u"inReplyTo="_s};

        // ---- Replies and followups ----
        QTest::newRow("reply: Re once, quoted, personal attribution")
                << 7 << plainMail << QStringList()
                << QStringList{u"mode=7"_s, u"to=Ann <ann@example.org>"_s, u"cc="_s,
                               u"subject=Re: Hello"_s, u"inReplyTo=<m2@example.org>"_s,
                               u"references=<m1@example.org> <m2@example.org>"_s,
                               u"body~You wrote:\n\n> First line\n"_s,
                               u"body~\n-- \nMe, signing\n"_s};
        // A subject that already starts with a marker is left alone: no third "Re:" is added, and
        // the second one is not removed.
        QTest::newRow("reply keeps a second marker")
                << 7 << QByteArray(plainMail).replace("RE: Hello", "Re: Re: Hello") << QStringList()
                << QStringList{u"subject=Re: Re: Hello"_s};
        QTest::newRow("reply quotes the selection instead")
                << 7 << plainMail << QStringList{u"text=just this"_s}
                << QStringList{u"body~> just this\n"_s, u"body!First line"_s};
        // The source offers three addresses, and Mail-Reply-To wins over both Reply-To and From.
        QTest::newRow("reply goes to Mail-Reply-To first")
                << 7
                << withHeaders(plainMail, "Mail-Reply-To: private@example.org\n"
                                          "Reply-To: rt@example.org\n")
                << QStringList() << QStringList{u"to=private@example.org"_s};
        // Bo becomes the recipient through Reply-To. From the old To, my address and the repeated
        // Bo drop out; from the old Cc, my address drops out again, which leaves cy. The
        // attribution names Ann, since more people than she will read "You".
        QTest::newRow("reply to all: none of mine, no address twice")
                << 8 << withHeaders(plainMail, "Reply-To: Bo <bo@example.org>\n") << QStringList()
                << QStringList{u"to=Bo <bo@example.org>"_s, u"cc=cy@example.org"_s,
                               u"body~Ann <ann@example.org> wrote:\n\n> First line"_s,
                               u"identity=me@example.org"_s};
        // The header replaces the usual collection of recipients, so neither Ann nor cy appears.
        // My own address is still removed from it, leaving the team address.
        QTest::newRow("reply to all with Mail-Followup-To: that list only")
                << 8
                << withHeaders(plainMail,
                               "Mail-Followup-To: me@example.org, team@example.org\n")
                << QStringList() << QStringList{u"to=team@example.org"_s, u"cc="_s};
        QTest::newRow("followup to mail outside list folders: reply to all")
                << 9 << plainMail << QStringList()
                << QStringList{u"mode=8"_s, u"to=Ann <ann@example.org>"_s};
        // The groups are copied as written, without a space after the comma, unlike the list built
        // from selected folders. "World" is dropped whatever its case.
        QTest::newRow("followup: newsgroups, world distribution dropped, no In-Reply-To")
                << 9 << article << QStringList()
                << QStringList{u"mode=9"_s, u"newsgroups=alpha.one,alpha.two"_s,
                               u"distribution="_s, u"inReplyTo="_s, u"subject=Re: Question"_s,
                               u"references=<a1@example.org>"_s};
        // Followup-To replaces the original groups. The distribution "local (here)" loses its
        // comment in brackets and becomes "local".
        QTest::newRow("followup to Followup-To and a local distribution")
                << 9
                << withHeaders(article, "Followup-To: alpha.talk\n")
                           .replace("Distribution: World", "Distribution: local (here)")
                << QStringList()
                << QStringList{u"newsgroups=alpha.talk"_s, u"distribution=local"_s};
        // The word "poster" is not a group name but a request for mail. Mode 9 turns into 7, and
        // with it In-Reply-To is filled, which a plain followup leaves empty.
        QTest::newRow("followup to \"poster\": reply by mail, personal attribution")
                << 9 << withHeaders(article, "Followup-To: poster\n") << QStringList()
                << QStringList{u"mode=7"_s, u"to=Ann <ann@example.org>"_s,
                               u"body~You wrote:"_s, u"inReplyTo=<a1@example.org>"_s};
        QTest::newRow("Mail-Copies-To always: followup and mail, copy to Reply-To")
                << 9
                << withHeaders(article, "Mail-Copies-To: always\nReply-To: ann@home.example\n")
                << QStringList()
                << QStringList{u"mode=10"_s, u"cc=ann@home.example"_s};
        // The keyword is written with a capital letter here and still has to be recognised.
        QTest::newRow("Mail-Copies-To poster: copy to From")
                << 9 << withHeaders(article, "Mail-Copies-To: Poster\n") << QStringList()
                << QStringList{u"mode=10"_s, u"cc=Ann <ann@example.org>"_s};
        QTest::newRow("Mail-Copies-To nobody turns 10 into 9")
                << 10 << withHeaders(article, "Mail-Copies-To: nobody\n") << QStringList()
                << QStringList{u"mode=9"_s, u"cc="_s};

        // ---- Mailing lists ----
        const QByteArray listMail = "From: Ann <ann@example.org>\n"
                                    "To: dev@example.org\n"
                                    "Cc: Bo <bo@example.org>\n"
                                    "Reply-To: dev@example.org\n"
                                    "Subject: Hello\n"
                                    "Message-ID: <l1@example.org>\n"
                                    "\n"
                                    "Hi all\n";
        // The list's Reply-To points back to the list, which would send a private answer to
        // everybody. It is passed over in favour of From. The prefix goes in front of the reply
        // marker: "[x] Re: Hello".
        QTest::newRow("list: private reply skips the list's Reply-To (19)")
                << 7 << listMail << QStringList{u"group=dev"_s}
                << QStringList{u"mode=19"_s, u"to=Ann <ann@example.org>"_s,
                               u"subject=[x] Re: Hello"_s, u"body~You wrote:"_s};
        QTest::newRow("list: reply to the list prefers Mail-Followup-To (20)")
                << 9 << withHeaders(listMail, "Mail-Followup-To: dev-talk@example.org\n")
                << QStringList{u"group=dev"_s}
                << QStringList{u"mode=20"_s, u"to=dev-talk@example.org"_s, u"cc="_s};
        QTest::newRow("list: reply to the list, its address (20)")
                << 9 << listMail << QStringList{u"group=dev"_s}
                << QStringList{u"mode=20"_s, u"to=dev@example.org"_s, u"cc="_s,
                               u"inReplyTo=<l1@example.org>"_s};
        // The prefix is looked for beyond the start of the subject. "Re: [x] Hello" has it after
        // the marker and therefore stays as it is.
        QTest::newRow("list: prefix already there is not added again")
                << 9 << QByteArray(listMail).replace("Subject: Hello", "Subject: Re: [x] Hello")
                << QStringList{u"group=dev"_s} << QStringList{u"subject=Re: [x] Hello"_s};
        // The author's copy goes to Ann's From address, since Reply-To is the list itself. Bo, who
        // was in Cc, is not carried over.
        QTest::newRow("list: list and author (21)")
                << 10 << listMail << QStringList{u"group=dev"_s}
                << QStringList{u"mode=21"_s, u"to=dev@example.org"_s,
                               u"cc=Ann <ann@example.org>"_s};
        QTest::newRow("list: list and author, Mail-Reply-To for the author (21)")
                << 10 << withHeaders(listMail, "Mail-Reply-To: ann@private.example\n")
                << QStringList{u"group=dev"_s}
                << QStringList{u"mode=21"_s, u"cc=ann@private.example"_s};
        // The replacement changes both To and Reply-To of the copy. The list has no prefix, so the
        // subject gets the reply marker alone.
        QTest::newRow("list folder with its own identity: that identity, its signature")
                << 9 << QByteArray(listMail).replace("dev@example.org", "ops@example.org")
                << QStringList{u"group=ops"_s}
                << QStringList{u"mode=20"_s, u"to=ops@example.org"_s,
                               u"identity=work@example.com"_s, u"subject=Re: Hello"_s,
                               u"body~-- \nWork sig\n"_s};
        QTest::newRow("reply filed in its folder with FileInSameFolder")
                << 7 << plainMail << QStringList{u"group=plain"_s, u"sameFolder"_s}
                << QStringList{u"fileIn=Plain"_s};
        // The message was addressed to "work" and has my primary address in Cc. The identity found
        // in To is the one expected to answer, and with the option off the copy goes to that
        // identity's folder.
        QTest::newRow("reply filed in the identity's folder without it")
                << 7 << QByteArray(plainMail).replace("To: Me Myself <me@example.org>",
                                                      "To: work@example.com")
                << QStringList{u"group=plain"_s}
                << QStringList{u"identity=work@example.com"_s, u"fileIn=Work sent"_s};

        // ---- Forwards ----
        QTest::newRow("forward inline: header block, subject, charset kept")
                << 11
                << QByteArray("From: Ann <ann@example.org>\nTo: Bo <bo@example.org>\n"
                              "Date: Mon, 1 Jun 2026 10:00:00 +0000\n"
                              "Subject: Fw: note (FWD)\nMIME-Version: 1.0\n"
                              "Content-Type: text/plain; charset=iso-8859-1\n\nBody\n")
                << QStringList{u"recipient=cy@example.org"_s}
                << QStringList{u"subject=Fw: note"_s, u"to=cy@example.org"_s,
                               u"charset=%1"_s.arg(charsetMib(u"iso-8859-1"_s)),
                               u"body~----- Begin forwarded message -----\n"
                               "Date: Mon, 1 Jun 2026 10:00:00 +0000\nFrom: Ann <ann@example.org>\n"
                               "To: Bo <bo@example.org>\nSubject: Fw: note (FWD)\n\nBody\n\n"
                               "------ End forwarded message ------\n"_s,
                               u"attachments="_s};
        // The first text part becomes the quoted body. The second part ends directly after its
        // headers and has no data; it must neither be attached nor stop the loop before a.csv.
        QTest::newRow("forward inline: a part without data is skipped, later ones stay")
                << 11
                << QByteArray("From: ann@example.org\nSubject: files\nMIME-Version: 1.0\n"
                              "Content-Type: multipart/mixed; boundary=b\n\n"
                              "--b\nContent-Type: text/plain\n\nSee files\n"
                              "--b\nContent-Type: application/octet-stream; name=empty.bin\n\n"
                              "--b\nContent-Type: text/csv; name=a.csv\n\nx,y\n"
                              "--b--\n")
                << QStringList()
                << QStringList{u"subject=Fw: files"_s, u"body~See files"_s,
                               u"attachments=a.csv=text/csv=x,y"_s};
        // The message is attached unchanged, so its subject keeps "RE:" both in the file name and
        // after the new "Fw:".
        QTest::newRow("forward as attachment: raw message, subject as name")
                << 12 << plainMail << QStringList()
                << QStringList{u"subject=Fw: RE: Hello"_s, u"charset=0"_s,
                               u"attachments=RE: Hello.eml=message/rfc822=From: Ann <a"_s};
        QTest::newRow("forward as attachment without subject: Untitled.eml")
                << 12 << QByteArray("From: ann@example.org\n\nx\n") << QStringList()
                << QStringList{u"subject=Fw: "_s,
                               u"attachments=Untitled.eml=message/rfc822=From: ann@ex"_s};
        // A source with a Newsgroups header gets the ending ".nws" instead of ".eml".
        QTest::newRow("forward an article without subject: Untitled.nws")
                << 12 << QByteArray("From: ann@example.org\nNewsgroups: alpha.one\n\nx\n")
                << QStringList()
                << QStringList{u"attachments=Untitled.nws=message/rfc822=From: ann@ex"_s};
        QTest::newRow("send-now forward keeps an encrypted message as it is")
                << 11
                << QByteArray("From: ann@example.org\nTo: me@example.org\nSubject: secret\n\n"
                              "-----BEGIN PGP MESSAGE-----\n\nhQEMA\n"
                              "-----END PGP MESSAGE-----\n")
                << QStringList{u"sendNow"_s}
                << QStringList{u"body~-----BEGIN PGP MESSAGE-----\n\nhQEMA\n"_s};

        // ---- Reopened messages ----
        const QByteArray stored = "Received: from x by y\n"
                                  "Path: a!b\n"
                                  "Sender: list-bounces@example.org\n"
                                  "Return-Path: <bounce@example.org>\n"
                                  "Delivered-To: me@example.org\n"
                                  "Resent-From: someone@example.org\n"
                                  "resent-date: Mon, 1 Jun 2026 10:00:00 +0000\n"
                                  "DKIM-Signature: v=1; a=rsa-sha256;\n"
                                  "\tb=abc\n"
                                  "ARC-Seal: i=1; cv=none\n"
                                  "Xref: news.example.org alpha.one:5\n"
                                  "From: Old Me <me@example.org>\n"
                                  "Reply-To: back@example.org\n"
                                  "To: bo@example.org\n"
                                  "Bcc: hidden@example.org\n"
                                  "Cc: cy@example.org\n"
                                  "In-Reply-To: <p@example.org>\n"
                                  "References: <o@example.org> <p@example.org>\n"
                                  "Subject: Stored\n"
                                  "Message-ID: <s1@example.org>\n"
                                  "X-Face: abc\n"
                                  " def\n"
                                  "X-Tovrel-Sign: Yes\n"
                                  "X-Tovrel-Encrypt: No\n"
                                  "\n"
                                  "As stored\n";
        // Headers added in transport are left out whatever their case, including the folded second
        // line of DKIM-Signature, while X-Face stays with its folded line. "X-Tovrel-Sign: Yes"
        // gives "11" and "X-Tovrel-Encrypt: No" gives "01": a stored "No" still counts as the
        // user's choice.
        QTest::newRow("resend: stored texts kept, no second signature, extra headers")
                << 16 << stored << QStringList()
                << QStringList{u"mode=13"_s, u"from=Old Me <me@example.org>"_s,
                               u"replyTo=back@example.org"_s, u"to=bo@example.org"_s,
                               u"bcc=hidden@example.org"_s, u"cc=cy@example.org"_s,
                               u"inReplyTo=<p@example.org>"_s,
                               u"references=<o@example.org> <p@example.org>"_s,
                               u"subject=Stored"_s, u"body=As stored\n"_s,
                               u"extra=X-Face: abc\n def\n"_s, u"pgp=11/01"_s, u"draft=0/0"_s};
        // The list's address is the second of two recipients and has a display name, so the whole
        // To field has to be searched.
        QTest::newRow("resend to a list's address becomes 14")
                << 13 << QByteArray("From: me@example.org\nTo: x@example.org, Dev <dev@example.org>\n"
                                    "Subject: s\n\nt\n")
                << QStringList() << QStringList{u"mode=14"_s};
        QTest::newRow("resend of an article becomes 15")
                << 16 << article << QStringList()
                << QStringList{u"mode=15"_s, u"newsgroups=alpha.one,alpha.two"_s, u"to="_s,
                               u"extra="_s};
        // The old id moves to Supersedes, and the subject gets no reply marker because this is a
        // replacement and not an answer.
        QTest::newRow("supersede takes the Message-ID")
                << 22 << article << QStringList()
                << QStringList{u"mode=22"_s, u"supersedes=<a1@example.org>"_s,
                               u"subject=Question"_s};
        // The charset comes from the HTML part, not from the message as a whole, whose multipart
        // header names none.
        QTest::newRow("reopened HTML: kept as HTML, other parts attached")
                << 13
                << QByteArray("From: me@example.org\nTo: bo@example.org\nSubject: h\n"
                              "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                              "--b\nContent-Type: text/html; charset=utf-8\n\n<p>Hi</p>\n"
                              "--b\nContent-Type: text/csv; name=a.csv\n\nx,y\n"
                              "--b--\n")
                << QStringList()
                << QStringList{u"html=1"_s, u"body~<p>Hi</p>"_s,
                               u"charset=%1"_s.arg(charsetMib(u"utf-8"_s)),
                               u"attachments=a.csv=text/csv=x,y"_s};
    }

    void setUp()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, source);
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, expected);

        OutgoingMessage message;
        message.mode = ComposeMode(mode);
        SetUpInput input;
        // Has to come before the source message is built, because that takes the folder from
        // message.sourceGroup, which is set here.
        QVERIFY(applyInput(message, input, inputs));
        // The option has to be in place before the record is set up, since that is when the folder
        // for the sent copy is chosen. Writing it for each row also turns it off again.
        setConfigBool(Cfg::FileInSameFolder, input.fileInSameFolder);
        const Message sourceMessage(source, message.sourceGroup);
        // An empty source means that there is no message at all, so a null pointer is passed and
        // not a message without content.
        message.setUp(source.isEmpty() ? nullptr : &sourceMessage, input.mailto,
                      input.hasSelected ? &input.selected : nullptr, input.selectedText,
                      input.recipient);
        compareFields(message, expected);
        // What the set-up attached is what a build sends.
        QCOMPARE(message.attachments.size(), message.setUpAttachments.size());
    }

    // A draft saved from a record and opened again comes back as it was
    // saved: same fields, the sign and encrypt choices, the draft kept for
    // replacing, and no second signature.
    void draftRoundTrip()
    {
        // Lives until the end of the test, so the final check covers saving as well as reopening.
        MessageBoxRecorder boxes;
        OutgoingMessage written;
        written.mode = ComposeMode::SendMail;
        // With no source and no link, this fills in the From text and the signature of the primary
        // identity. The fields below are then set as a user would type them.
        written.setUp(nullptr, QString(), nullptr, QString(), QString());
        written.to = u"Bo <bo@example.org>"_s;
        written.bcc = u"dd@example.org"_s;
        written.subject = u"Plans"_s;
        // The typed text goes in front of the signature block, which begins with a newline.
        // Together they give "Meet at ten.\n\n-- \nMe, signing\n", the exact body expected after
        // reopening.
        written.bodyText = u"Meet at ten.\n"_s + written.bodyText;
        written.sign = true;
        written.signSetByUser = true;
        // The encrypt flag itself is not touched here. The test wants a refusal by the user to
        // survive saving, which is the "01" in "11/01".
        written.encryptSetByUser = true;
        written.extraHeaders = "X-Face: abc\n";
        const int article = written.saveDraft(true);
        QVERIFY(article > 0);

        OutgoingMessage reopened;
        // Only the folder and the article number are given; the set-up has to read the draft
        // itself. It is expected to end in mode 13 and to remember the article, so that a later
        // save can replace it.
        reopened.mode = ComposeMode::ResendStored;
        reopened.sourceGroup = Group::drafts();
        reopened.sourceArticle = article;
        reopened.setUp(nullptr, QString(), nullptr, QString(), QString());
        compareFields(reopened,
                      {u"mode=13"_s, u"draft=1/%1"_s.arg(article), u"pgp=11/01"_s,
                       u"to=Bo <bo@example.org>"_s, u"bcc=dd@example.org"_s,
                       u"subject=Plans"_s, u"from=Me Myself <me@example.org>"_s,
                       u"body=Meet at ten.\n\n-- \nMe, signing\n"_s, u"extra=X-Face: abc\n"_s});
        QVERIFY(boxes.noneAsked());
    }

    // A reply or forward quotes the decrypted text; a window made to send
    // at once forwards the encrypted message as it came, never decrypted.
    void encryptedSourceDecryptedOnlyForEditing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("sendNow");
        QTest::addColumn<bool>("decrypted");
        QTest::newRow("forward opened for editing") << 11 << false << true;
        QTest::newRow("reply") << 7 << false << true;
        // Uses the same mode as the first row, so the sendNow flag alone accounts for the
        // different result.
        QTest::newRow("forward sent at once") << 11 << true << false;
    }

    void encryptedSourceDecryptedOnlyForEditing()
    {
        QFETCH(int, mode);
        QFETCH(bool, sendNow);
        QFETCH(bool, decrypted);
        // The encrypted text is produced by a real gpg run, so without the program the rows are
        // skipped and not failed.
        if (!GnuPGHome::gpgInstalled())
            QSKIP("gpg is not installed");
        GnuPGHome home;
        QVERIFY(home.isValid());
        // The key belongs to the address the message is encrypted to below; without its secret
        // half the text could not be decrypted again.
        QVERIFY(!home.generateKey(u"Me Myself"_s, u"me@example.org"_s).isEmpty());
        QByteArray armored;
        // "--batch" keeps gpg from asking questions, and the trust model lets it accept a
        // recipient key nobody has certified. The expected 0 is the exit code.
        QCOMPARE(home.gpg({u"--batch"_s, u"--trust-model"_s, u"always"_s, u"--armor"_s,
                           u"--encrypt"_s, u"-r"_s, u"me@example.org"_s},
                          "The secret plan.\n", &armored),
                 0);
        // The PGP object may exist already from an earlier row, in which case it is reused and
        // pointed at this row's key directory.
        PGP *pgp = PGP::instance() ? PGP::instance() : createPGP();
        QVERIFY(pgp);
        pgp->setProgram(u"gpg"_s);
        pgp->setHomeDirectory(home.path());
        pgp->setTimeout(60000);
        // Answers a question for the passphrase in code, so that the test does not wait for a
        // window.
        PGP::setPassphrasePrompt([](const QString &, QWidget *, QString *passphrase) {
            *passphrase = u"unused"_s;
            return true;
        });
        MessageBoxRecorder boxes;
        const Message source("From: ann@example.org\nTo: me@example.org\nSubject: sealed\n"
                             "Message-ID: <e1@example.org>\n\n"
                             + armored);
        OutgoingMessage message;
        message.mode = ComposeMode(mode);
        message.sendNow = sendNow;
        message.setUp(&source, QString(), nullptr, QString(), QString());
        // Undone before the checks, because a failing QCOMPARE returns at once. The PGP object
        // outlives this function and would otherwise keep pointing at the key directory of this
        // row.
        pgp->setHomeDirectory(QString());
        PGP::setPassphrasePrompt(nullptr);
        // The two checks are opposites: the body holds either the plain text or the armored block.
        // A body with both, or with neither, fails.
        QCOMPARE(message.bodyText.contains(u"The secret plan."_s), decrypted);
        QCOMPARE(message.bodyText.contains(u"-----BEGIN PGP MESSAGE-----"_s), !decrypted);
    }

    // The article is read from the window's folder when no message is
    // given; one that cannot be read gives an empty resend, not a crash.
    void sourceReadFromItsFolder()
    {
        // Storing returns the article number, which is above 0 on success and is used below to
        // name the source.
        const int stored = plainFolder->storeMessage(Message(plainMail));
        QVERIFY(stored > 0);
        OutgoingMessage reply;
        reply.mode = ComposeMode::ReplyByMail;
        reply.sourceGroup = plainFolder;
        reply.sourceArticle = stored;
        reply.setUp(nullptr, QString(), nullptr, QString(), QString());
        QCOMPARE(reply.to, u"Ann <ann@example.org>"_s);
        QCOMPARE(reply.inReplyTo, u"<m2@example.org>"_s);

        MessageBoxRecorder boxes;
        OutgoingMessage missing;
        missing.mode = ComposeMode::ResendStored;
        missing.sourceGroup = plainFolder;
        // A number well past the one just stored, so the folder has no such article.
        missing.sourceArticle = stored + 100;
        missing.setUp(nullptr, QString(), nullptr, QString(), QString());
        // The record still gets a definite mode, and its recipient and body stay empty. Not even a
        // signature is added, since a resend keeps texts as stored.
        QCOMPARE(missing.mode, ComposeMode::ResendByMail);
        QCOMPARE(missing.to, QString());
        QCOMPARE(missing.bodyText, QString());
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output is
// included below it. That code needs the complete class, and linking would fail without it.
QUILLOMAR_TEST_MAIN(TestOutgoingSetup)
#include "tst_OutgoingSetup.moc"
