/*
 * Builds small raw messages in memory and compares what Message reads from their headers with
 * expected text, times, flags and pointers. Most tests are data driven: a function ending in _data
 * fills a table, and its partner fetches one row, builds the message and checks it. Answers that
 * depend on accounts, folders or identities come from a global table of lookup functions, which a
 * test fills before it asks the message. That table and the StripRe setting are shared state, so
 * they are put back after each test. The last test checks the free function compareSubjects(),
 * which needs no message.
 */
#include "message/Message.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "message/MessageLookups.h"
#include "store/Group.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

// The named header accessors, the derived values and the summaries.
class TestMessageHeaders : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, and in a data-driven test after each row, so no
    // row inherits the lookups or settings of the one before.
    void cleanup();

    void plainAccessors_data();
    void plainAccessors();
    void fallbackAccessors_data();
    void fallbackAccessors();
    void addressAccessorsTakeFlags();
    void subject_data();
    void subject();
    void times_data();
    void times();
    void importance_data();
    void importance();
    void referenceIds_data();
    void referenceIds();
    void isNews_data();
    void isNews();
    void isAddressedToMe_data();
    void isAddressedToMe();
    void replyIdentity_data();
    void replyIdentity();
    void overviewLine_data();
    void overviewLine();
    void headerMap();
    void xrefArticles();
    void headerSummary();
    void compareSubjects_data();
    void compareSubjects();

private:
    // Identities found by their address anywhere in an address list.
    Identity m_me{201};
    Identity m_work{202};
    // The next three match no address in installIdentities(). They are reached through lookups of
    // their own, so a test can tell by the pointer which source supplied the identity.
    Identity m_primary{203};
    Identity m_groupIdentity{204};
    Identity m_articleIdentity{205};
    void installIdentities();
};

void TestMessageHeaders::cleanup()
{
    // The lookups installed by the tests capture local variables by reference. Left in place, they
    // would refer to variables that ended with the test that set them.
    setMessageLookups(MessageLookups());
    setConfigBool(Cfg::StripRe, false);
}

void TestMessageHeaders::installIdentities()
{
    // Starts from a copy of the current table, so entries set earlier stay as they are and just
    // the two identity lookups change.
    MessageLookups lookups = messageLookups();
    lookups.identityInAddressList = [this](const QString &list) -> Identity * {
        // The first matching element in list order decides: "me@work, me@home" gives m_work,
        // although m_me is tested first within an element.
        for (const QString &element : list.split(QLatin1Char(','))) {
            if (element.contains(QLatin1String("me@home"), Qt::CaseInsensitive))
                return &m_me;
            if (element.contains(QLatin1String("me@work"), Qt::CaseInsensitive))
                return &m_work;
        }
        // A null result means that no identity has an address in this list. It is what lets
        // replyIdentity() go on to its next source.
        return nullptr;
    };
    lookups.primaryIdentity = [this] { return &m_primary; };
    setMessageLookups(lookups);
}

void TestMessageHeaders::plainAccessors_data()
{
    QTest::addColumn<QByteArray>("headerName");
    QTest::addColumn<QString>("accessor");

    // Header name and accessor name. The second also serves as the row name, so a failure names
    // the accessor.
    const char *const pairs[][2] = {
            {"From", "from"},
            {"To", "to"},
            {"CC", "cc"},
            {"BCC", "bcc"},
            {"Sender", "sender"},
            {"Reply-To", "replyTo"},
            {"Followup-To", "followupTo"},
            {"Mail-Copies-To", "mailCopiesTo"},
            {"References", "references"},
            {"In-Reply-To", "inReplyTo"},
            {"XRef", "xref"},
            {"Newsgroups", "newsgroups"},
            {"Content-Type", "contentType"},
    };
    for (const auto &pair : pairs)
        QTest::newRow(pair[1]) << QByteArray(pair[0]) << QString::fromLatin1(pair[1]);
}

// Turns the accessor name of a data row into a call. The lambdas pin down the form without
// arguments, since accessors such as from() can also be called with flags.
static QString callAccessor(const Message &message, const QString &accessor)
{
    const QHash<QString, std::function<QString(const Message &)>> accessors = {
            {QStringLiteral("from"), [](const Message &m) { return m.from(); }},
            {QStringLiteral("to"), [](const Message &m) { return m.to(); }},
            {QStringLiteral("cc"), [](const Message &m) { return m.cc(); }},
            {QStringLiteral("bcc"), [](const Message &m) { return m.bcc(); }},
            {QStringLiteral("sender"), [](const Message &m) { return m.sender(); }},
            {QStringLiteral("replyTo"), [](const Message &m) { return m.replyTo(); }},
            {QStringLiteral("followupTo"), [](const Message &m) { return m.followupTo(); }},
            {QStringLiteral("mailCopiesTo"), [](const Message &m) { return m.mailCopiesTo(); }},
            {QStringLiteral("references"), [](const Message &m) { return m.references(); }},
            {QStringLiteral("inReplyTo"), [](const Message &m) { return m.inReplyTo(); }},
            {QStringLiteral("xref"), [](const Message &m) { return m.xref(); }},
            {QStringLiteral("newsgroups"), [](const Message &m) { return m.newsgroups(); }},
            {QStringLiteral("contentType"), [](const Message &m) { return m.contentType(); }},
            {QStringLiteral("date"), [](const Message &m) { return m.date(); }},
            {QStringLiteral("organization"), [](const Message &m) { return m.organization(); }},
            {QStringLiteral("receiptAddress"), [](const Message &m) { return m.receiptAddress(); }},
    };
    // An accessor name missing from the table gives an empty std::function, and calling that
    // throws. A new data row therefore needs an entry here too.
    return accessors.value(accessor)(message);
}

void TestMessageHeaders::plainAccessors()
{
    QFETCH(QByteArray, headerName);
    QFETCH(QString, accessor);
    // Comments kept, quoted pairs resolved, quotes kept, folds joined,
    // encoded words decoded, white space trimmed.
    const Message message("X-" + headerName + ": wrong\n" + headerName.toLower()
                          + ":  \"a \\\"b\\\"\" (c)\n =?utf-8?q?=C3=A9?= \n\n");
    // The decoy "X-From: wrong" comes first, so a search that matched the name in the middle of a
    // line would return "wrong". The real header is written in lower case, so the match must
    // ignore case. The bytes C3 A9 are UTF-8 for U+00E9, and the fold before them becomes one
    // blank.
    QCOMPARE(callAccessor(message, accessor), QStringLiteral("\"a \"b\"\" (c) ") + QChar(0xE9));
    // A missing header gives an empty string. QCOMPARE treats null and empty QStrings as equal, so
    // this does not tell the two apart.
    QCOMPARE(callAccessor(Message(QByteArray("Other: 1\n\n")), accessor), QString());
}

void TestMessageHeaders::fallbackAccessors_data()
{
    QTest::addColumn<QString>("accessor");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("fallback");

    QTest::newRow("date") << QStringLiteral("date") << QByteArray("Date")
                          << QByteArray("Resent-Date");
    QTest::newRow("organization") << QStringLiteral("organization") << QByteArray("Organization")
                                  << QByteArray("X-Organization");
    QTest::newRow("receipt") << QStringLiteral("receiptAddress")
                             << QByteArray("Disposition-Notification-To")
                             << QByteArray("Return-Receipt-To");
}

void TestMessageHeaders::fallbackAccessors()
{
    QFETCH(QString, accessor);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, fallback);
    // The fallback header is written first on purpose: the preferred header must win by its name,
    // not by its position in the message.
    QCOMPARE(callAccessor(Message(fallback + ": 2\n" + first + ": 1\n\n"), accessor),
             QStringLiteral("1"));
    QCOMPARE(callAccessor(Message(fallback + ": 2\n\n"), accessor), QStringLiteral("2"));
    // A preferred header that is present but empty counts as missing, so the fallback still
    // supplies the value.
    QCOMPARE(callAccessor(Message(first + ":\n" + fallback + ": 2\n\n"), accessor),
             QStringLiteral("2"));
    QCOMPARE(callAccessor(Message(QByteArray("X: 1\n\n")), accessor), QString());
}

// Checks that one header can be read raw or cleaned. With the flags true, true, false the From
// value loses its quotes and its comment; without arguments both stay.
void TestMessageHeaders::addressAccessorsTakeFlags()
{
    const Message message(QByteArray("Message-ID: \"<a\\\"b@x>\"\nFrom: \"N\" <n@x> (c)\n\n"));
    // messageId() called without arguments drops the enclosing quotes and resolves the quoted
    // pair: the header text "<a\"b@x>", quotes included, becomes <a"b@x>.
    QCOMPARE(message.messageId(), QStringLiteral("<a\"b@x>"));
    QCOMPARE(Message(QByteArray("From: \"N\" <n@x> (c)\n\n")).from(true, true, false),
             QStringLiteral("N <n@x>"));
    QCOMPARE(message.from(), QStringLiteral("\"N\" <n@x> (c)"));
}

void TestMessageHeaders::subject_data()
{
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<bool>("listFolder");
    QTest::addColumn<bool>("stripRe");
    QTest::addColumn<QString>("expected");

    const QByteArray replies("Re: Re:x re:  y");
    // Re: is removed wherever it stands, together with the blanks after it: "Re: Re:x re:  y"
    // loses "Re: ", "Re:" and "re:  ", which leaves "x y".
    QTest::newRow("list folder strips every Re")
            << replies << true << true << QStringLiteral("x y");
    QTest::newRow("list folder without StripRe")
            << replies << true << false << QStringLiteral("Re: Re:x re:  y");
    QTest::newRow("inbox ignores StripRe")
            << replies << false << true << QStringLiteral("Re: Re:x re:  y");
    QTest::newRow("mixed case Re")
            << QByteArray("RE: a rE:b") << true << true << QStringLiteral("a b");
    // Needs both rules: the lookup takes out "[list] ", and StripRe takes out "Re: ".
    QTest::newRow("list prefix removed")
            << QByteArray("[list] Re: topic") << true << true << QStringLiteral("topic");
    QTest::newRow("prefix kept outside the list folder")
            << QByteArray("[list] topic") << false << false << QStringLiteral("[list] topic");
    // An empty subject makes the test write a message that has no Subject header at all, not one
    // with an empty value.
    QTest::newRow("no subject in a list folder") << QByteArray() << true << true << QString();
    // FC and DF are the ISO-8859-1 bytes for U+00FC and U+00DF. The fold between the encoded word
    // and the plain text has to survive as one blank.
    QTest::newRow("folded and encoded")
            << QByteArray("=?iso-8859-1?q?Gr=FC=DFe?=\n aus") << false << false
            << (QStringLiteral("Gr") + QChar(0xFC) + QChar(0xDF) + QStringLiteral("e aus"));
}

void TestMessageHeaders::subject()
{
    QFETCH(QByteArray, subject);
    QFETCH(bool, listFolder);
    QFETCH(bool, stripRe);
    QFETCH(QString, expected);

    // The two groups are told apart by address alone. The lookup below compares pointers, so their
    // names play no part.
    Group listGroup(QStringLiteral("listGroup"), 2, nullptr);
    Group inbox(QStringLiteral("inbox"), 2, nullptr);
    MessageLookups lookups;
    // The lookup has two results: it edits the text in place, and its return value says whether
    // the group is a list folder. StripRe takes effect only when it returns true, as the inbox
    // rows show.
    lookups.listFolderSubject = [&](const Group *group, QString &text) {
        if (group != &listGroup)
            return false;
        text.remove(QStringLiteral("[list] "));
        return true;
    };
    setMessageLookups(lookups);
    setConfigBool(Cfg::StripRe, stripRe);

    const QByteArray bytes
            = subject.isEmpty() ? QByteArray("X: 1\n\n") : "Subject: " + subject + "\n\n";
    const Message message(bytes, listFolder ? &listGroup : &inbox);
    QCOMPARE(message.subject(), expected);
    // Without a group neither rule applies.
    if (!listFolder)
        QCOMPARE(Message(bytes).subject(), expected);
}

void TestMessageHeaders::times_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("received");

    // The rows give the times in seconds since 1970 in UTC, so a header with another offset has to
    // be converted before it can match.
    const qint64 jan2 = 1167732000; // Tue, 2 Jan 2007 10:00:00 +0000
    // Without a Received header the received time falls back to the sent time, so both columns
    // hold the same value.
    QTest::newRow("no Received") << QByteArray("Date: Tue, 2 Jan 2007 10:00:00 +0000\n") << jan2
                                 << jan2;
    QTest::newRow("Resent-Date only")
            << QByteArray("Resent-Date: Tue, 2 Jan 2007 10:00:00 +0000\n") << jan2 << jan2;
    // The topmost Received header counts, here 11:00, which is jan2 + 3600. The 09:00 one below it
    // is passed over, and the trailing comment must not spoil the date.
    QTest::newRow("comment removed before the date")
            << QByteArray("Received: from x; Tue, 2 Jan 2007 11:00:00 +0000 (comment)\n"
                          "Received: from y; Tue, 2 Jan 2007 09:00:00 +0000\n"
                          "Date: Tue, 2 Jan 2007 10:00:00 +0000\n")
            << jan2 << jan2 + 3600;
    // The date starts after the last semicolon, since earlier ones can stand in comments or
    // clauses. 10:00 at -0100 is 11:00 UTC, so jan2 + 3600. The sent time stays 0: it is not
    // filled in from Received.
    QTest::newRow("last semicolon counts")
            << QByteArray("Received: from x (a; b) by y; id 1;\n Tue, 2 Jan 2007 10:00:00 -0100\n")
            << qint64(0) << jan2 + 3600;
    QTest::newRow("Received without semicolon")
            << QByteArray("Received: from x\nDate: Tue, 2 Jan 2007 10:00:00 +0000\n") << jan2
            << jan2;
    // 0 stands for an unknown time, for a date that cannot be read as well as for a missing one.
    QTest::newRow("unreadable date") << QByteArray("Date: yesterday\n") << qint64(0) << qint64(0);
}

void TestMessageHeaders::times()
{
    QFETCH(QByteArray, headers);
    QFETCH(qint64, sent);
    QFETCH(qint64, received);
    // The rows end their last header with a line break, so the one added here makes the empty line
    // that separates headers from body.
    const Message message(headers + "\nbody");
    // QCOMPARE wants the same type on both sides, hence the casts to qint64.
    QCOMPARE(qint64(message.sentTime()), sent);
    QCOMPARE(qint64(message.receivedTime()), received);
}

void TestMessageHeaders::importance_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("high");
    QTest::addColumn<bool>("low");

    QTest::newRow("high") << QByteArray("high") << true << false;
    // Case and surrounding blanks do not matter, but the rest of the value has to match as a
    // whole.
    QTest::newRow("High with blanks") << QByteArray("  HIGH ") << true << false;
    QTest::newRow("low") << QByteArray("Low") << false << true;
    QTest::newRow("normal") << QByteArray("normal") << false << false;
    // The comment is not removed before the comparison, so "high (urgent)" is neither high nor
    // low.
    QTest::newRow("with comment") << QByteArray("high (urgent)") << false << false;
    QTest::newRow("absent") << QByteArray() << false << false;
}

void TestMessageHeaders::importance()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, high);
    QFETCH(bool, low);
    // Tests for null, not for empty: a row holding an empty but non-null value would still write
    // an Importance header.
    const Message message(value.isNull() ? QByteArray("X: 1\n\n")
                                         : "Importance: " + value + "\n\n");
    QCOMPARE(message.isHighImportance(), high);
    QCOMPARE(message.isLowImportance(), low);
}

void TestMessageHeaders::referenceIds_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QStringList>("ids");

    // In-Reply-To stands first in the message and is still ignored, because References holds ids.
    // The fold and the double blank between ids are skipped.
    QTest::newRow("References only, In-Reply-To ignored")
            << QByteArray("In-Reply-To: <z@x>\nReferences: <a@x>\n <b@x>  <c@x>\n")
            << QStringList{QStringLiteral("<a@x>"), QStringLiteral("<b@x>"),
                           QStringLiteral("<c@x>")};
    // An empty References header counts as missing. From In-Reply-To just the bracketed part is
    // taken, not the remark after it.
    QTest::newRow("In-Reply-To when References is empty")
            << QByteArray("References:\nIn-Reply-To: <z@x> (sent by Z)\n")
            << QStringList{QStringLiteral("<z@x>")};
    // An id runs from an opening bracket to the next closing one, with at least one character
    // between them. "<>" has none, so that match runs on to the next closing bracket and gives "<>
    // <<c@x>". No at sign is needed, so "<b>" counts.
    QTest::newRow("shortest matches, junk between")
            << QByteArray("References: foo<a@x>bar <b> <> <<c@x>>\n")
            << QStringList{QStringLiteral("<a@x>"), QStringLiteral("<b>"),
                           QStringLiteral("<> <<c@x>")};
    QTest::newRow("unclosed bracket")
            << QByteArray("References: <a@x> <b@x\n") << QStringList{QStringLiteral("<a@x>")};
    QTest::newRow("none") << QByteArray("X: 1\n") << QStringList{};
}

void TestMessageHeaders::referenceIds()
{
    QFETCH(QByteArray, headers);
    QFETCH(QStringList, ids);
    QCOMPARE(Message(headers + "\n").referenceIds(), ids);
}

void TestMessageHeaders::isNews_data()
{
    QTest::addColumn<int>("accountType");
    QTest::addColumn<int>("groupType");
    QTest::addColumn<bool>("newsgroupsHeader");
    QTest::addColumn<bool>("expected");

    // The account type is asked first. Type 3 settles it as news even though group type 1 would
    // say no, as the inbox row below shows.
    QTest::newRow("NNTP account") << 3 << 1 << false << true;
    QTest::newRow("POP3 account beats newsgroup") << 2 << 97 << true << false;
    QTest::newRow("SMTP account") << 5 << 0 << true << false;
    // Account type 0 settles nothing, so the group type decides: 97 is news, while 1, 88 and 81
    // are not, whatever the headers say. For the other types used here the Newsgroups header
    // decides.
    QTest::newRow("newsgroup") << 0 << 97 << false << true;
    QTest::newRow("inbox with Newsgroups header") << 0 << 1 << true << false;
    QTest::newRow("mailing-list folder") << 0 << 88 << true << false;
    QTest::newRow("IMAP folder") << 0 << 81 << true << false;
    QTest::newRow("ordinary folder decides by header") << 0 << 65 << true << true;
    QTest::newRow("outbox without header") << 0 << 17 << false << false;
    QTest::newRow("unknown account type falls through") << 9 << 0 << true << true;
    // A type of -1 makes the test pass a null pointer for the account or the group, so the header
    // is all that is left to go by.
    QTest::newRow("no account, no group, header") << -1 << -1 << true << true;
    QTest::newRow("no account, no group, no header") << -1 << -1 << false << false;
}

void TestMessageHeaders::isNews()
{
    QFETCH(int, accountType);
    QFETCH(int, groupType);
    QFETCH(bool, newsgroupsHeader);
    QFETCH(bool, expected);

    Account account(150, 2);
    Group group(QStringLiteral("group"), 2, nullptr);
    MessageLookups lookups;
    // The lookups ignore their argument and return the numbers of the row, so the types set on the
    // real Account and Group objects have no influence.
    lookups.accountType = [&](const Account *) { return accountType; };
    lookups.groupType = [&](const Group *) { return groupType; };
    setMessageLookups(lookups);

    // One message ends its lines with CR LF and the other with LF, so both forms pass through the
    // header search.
    const QByteArray bytes
            = newsgroupsHeader ? QByteArray("Newsgroups: a.b\r\n\r\n") : QByteArray("To: x\n\n");
    const Message message(bytes, groupType < 0 ? nullptr : &group, 0,
                          accountType < 0 ? nullptr : &account);
    QCOMPARE(message.isNews(), expected);
}

void TestMessageHeaders::isAddressedToMe_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("includeLists");
    QTest::addColumn<bool>("expected");

    QTest::newRow("in To") << QByteArray("To: a@x, Me <me@home>\n") << false << true;
    QTest::newRow("in CC") << QByteArray("To: a@x\nCC: me@work\n") << false << true;
    // The sender's own address does not make a message addressed to the user, even when lists are
    // included.
    QTest::newRow("only in From") << QByteArray("From: me@home\nTo: a@x\n") << true << false;
    // The same header as in the next row. The result depends on the flag alone, since list@x
    // belongs to no identity.
    QTest::newRow("list address counted") << QByteArray("To: list@x\n") << true << true;
    QTest::newRow("list address not counted") << QByteArray("To: list@x\n") << false << false;
}

void TestMessageHeaders::isAddressedToMe()
{
    QFETCH(QByteArray, headers);
    QFETCH(bool, includeLists);
    QFETCH(bool, expected);
    installIdentities();
    // Has to follow installIdentities(): the list lookup is added to a copy of the installed
    // table. A fresh MessageLookups would drop the identity lookups again.
    MessageLookups lookups = messageLookups();
    lookups.mailingListInAddressList
            = [](const QString &list) { return list.contains(QLatin1String("list@x")); };
    setMessageLookups(lookups);
    QCOMPARE(Message(headers + "\n").isAddressedToMe(includeLists), expected);
}

void TestMessageHeaders::replyIdentity_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("withGroup");
    QTest::addColumn<bool>("groupHasIdentity");
    QTest::addColumn<int>("articleNumber");
    QTest::addColumn<bool>("fromFirst");
    QTest::addColumn<QString>("expected");

    // The two headers name different identities, so the result shows which header was read first.
    const QByteArray both("From: me@home\nTo: me@work\n");
    // The article lookup and both headers would supply an identity as well, so this row proves
    // that the group comes before them.
    QTest::newRow("group identity first")
            << both << true << true << 5 << true << QStringLiteral("group");
    QTest::newRow("then the article's account")
            << both << true << false << 5 << true << QStringLiteral("article");
    // With neither a group nor an article identity the headers decide. fromFirst is false, so To
    // is read before From and gives me@work.
    QTest::newRow("article 0 has no account")
            << both << true << false << 0 << false << QStringLiteral("work");
    QTest::newRow("From first when asked")
            << both << false << false << 0 << true << QStringLiteral("home");
    QTest::newRow("To before From")
            << both << false << false << 0 << false << QStringLiteral("work");
    // From stands above CC in the message, so the search order is fixed by the code and not by the
    // order of the headers.
    QTest::newRow("CC before From") << QByteArray("From: me@home\nCC: me@work\n") << false << false
                                    << 0 << false << QStringLiteral("work");
    QTest::newRow("From last") << QByteArray("From: me@home\nTo: a@x\n") << false << false << 0
                               << false << QStringLiteral("home");
    // a@x belongs to no identity, so the search through the headers ends empty and the primary
    // identity is the last resort.
    QTest::newRow("primary at the end")
            << QByteArray("To: a@x\n") << false << false << 0 << false << QStringLiteral("primary");
}

void TestMessageHeaders::replyIdentity()
{
    QFETCH(QByteArray, headers);
    QFETCH(bool, withGroup);
    QFETCH(bool, groupHasIdentity);
    QFETCH(int, articleNumber);
    QFETCH(bool, fromFirst);
    QFETCH(QString, expected);

    installIdentities();
    Group group(QStringLiteral("group"), 2, nullptr);
    MessageLookups lookups = messageLookups();
    lookups.groupIdentity
            = [&](const Group *) { return groupHasIdentity ? &m_groupIdentity : nullptr; };
    // Answers for article 5 alone, so a wrong article number passed on by the message would show
    // up as a different identity.
    lookups.articleIdentity
            = [&](Group *, int number) { return number == 5 ? &m_articleIdentity : nullptr; };
    setMessageLookups(lookups);

    // The rows name the expected identity by text, and this table turns the name into the pointer
    // to compare with.
    const QHash<QString, Identity *> identities = {
            {QStringLiteral("group"), &m_groupIdentity},
            {QStringLiteral("article"), &m_articleIdentity},
            {QStringLiteral("home"), &m_me},
            {QStringLiteral("work"), &m_work},
            {QStringLiteral("primary"), &m_primary},
    };
    const Message message(headers + "\n", withGroup ? &group : nullptr, articleNumber);
    QCOMPARE(message.replyIdentity(fromFirst), identities.value(expected));

    setMessageLookups(MessageLookups());
    // With the default lookups not even a primary identity is found and the result is null, so
    // callers have to allow for that.
    QCOMPARE(Message(QByteArray("To: a@x\n\n")).replyIdentity(false), nullptr);
}

void TestMessageHeaders::overviewLine_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QString>("expected");

    // The line has nine fields split by tabs, starting with the number passed in. The In-Reply-To
    // id is not in References, so it is appended to that field: <0@x> <9@x>. The sixth and eighth
    // fields stay empty in these rows.
    QTest::newRow("all fields") << QByteArray(
            "Subject: Hi\nFrom: A <a@x>\nMessage-ID: <1@x>\nReferences: <0@x>\n"
            "In-Reply-To: <9@x>\nTo: b@x\nNewsgroups: a.b,c.d\n")
                                << QStringLiteral(
                                           "7\tHi\tA <a@x>\t<1@x>\t<0@x> <9@x>\t\tb@x\t\ta.b,c.d");
    // An id that References already holds is not appended a second time. Missing headers leave
    // empty fields, so the number of tabs stays the same.
    QTest::newRow("In-Reply-To already referenced")
            << QByteArray("References: <0@x> <9@x>\nIn-Reply-To: <9@x>\n")
            << QStringLiteral("7\t\t\t\t<0@x> <9@x>\t\t\t\t");
    // The text kept runs from the first opening bracket to the last closing one, so the words
    // between two ids stay in.
    QTest::newRow("In-Reply-To alone, outer brackets")
            << QByteArray("In-Reply-To: Your message <9@x> of <8@x> now\n")
            << QStringLiteral("7\t\t\t\t<9@x> of <8@x>\t\t\t\t");
    // =09 decodes to a real tab, which would look like a field separator. It is written as a
    // backslash and a t, and a backslash in the subject is doubled so that the two stay
    // distinguishable.
    QTest::newRow("escaping") << QByteArray("Subject: a\\b =?us-ascii?q?c=09d?=\n")
                              << QStringLiteral("7\ta\\\\b c\\td\t\t\t\t\t\t\t");
}

void TestMessageHeaders::overviewLine()
{
    QFETCH(QByteArray, headers);
    QFETCH(QString, expected);
    QCOMPARE(Message(headers + "\nbody").overviewLine(7), expected);
}

void TestMessageHeaders::headerMap()
{
    // Covers several rules at once: a line without a colon is skipped, a value starts after the
    // first colon ("s: t"), a fold becomes one blank, and reading stops at the empty line before
    // the body.
    const Message message(QByteArray("Received: a\nX-Tag: 1\nno colon here\nx-tag:  2 \n"
                                     "X-Tag: 3\n folded\nSubject: s: t\n\nBody: no\n"));
    // The exclusion list is given in lower case and still removes "Received", so it is matched
    // without regard to case.
    const QMap<QString, QByteArray> map = message.headerMap({QStringLiteral("received")});
    QMap<QString, QByteArray> expected;
    // Repeated headers share one entry, their values joined by a line break in message order. The
    // keys keep their case, so "x-tag" has an entry of its own.
    expected.insert(QStringLiteral("X-Tag"), "1\n3 folded");
    expected.insert(QStringLiteral("x-tag"), "2");
    expected.insert(QStringLiteral("Subject"), "s: t");
    QCOMPARE(map, expected);
}

void TestMessageHeaders::xrefArticles()
{
    Group comp(QStringLiteral("comp"), 2, nullptr);
    Group alt(QStringLiteral("alt"), 2, nullptr);
    MessageLookups lookups;
    // Unknown names give null, which is how the message learns that an entry belongs to no
    // subscribed or known group here.
    lookups.findNewsgroup = [&](const QString &name) -> Group * {
        if (name == QLatin1String("comp.lang.c"))
            return &comp;
        if (name == QLatin1String("alt.test"))
            return &alt;
        return nullptr;
    };
    setMessageLookups(lookups);

    const Message message(QByteArray("Xref: news.example.com comp.lang.c:123 alt.test:0 "
                                     "unknown.group:5 comp.lang.c:124 alt.test:x\n\n"));
    QMap<Group *, int> expected;
    // Five entries leave one. Article 0, the unknown group and the number "x" are dropped, and the
    // later comp.lang.c entry, 124, replaces 123.
    expected.insert(&comp, 124);
    QCOMPARE(message.xrefArticles(), expected);
    QVERIFY(Message(QByteArray("X: 1\n\n")).xrefArticles().isEmpty());
}

void TestMessageHeaders::headerSummary()
{
    const Message full(QByteArray("Date: Tue, 2 Jan 2007 10:00:00 +0000\nFrom: A <a@x>\nTo: b@x\n"
                                  "CC: c@x\nNewsgroups: n.g\nSubject: S\n\n"));
    // The formatted date is taken from the result itself, so the test fixes its place in the
    // summary but not its format.
    const QString date = full.headerSummary().constFirst().second;
    QVERIFY(!date.isEmpty());
    const QList<QPair<QString, QString>> expected = {
            {QStringLiteral("Date"), date},
            {QStringLiteral("From"), QStringLiteral("A <a@x>")},
            {QStringLiteral("To"), QStringLiteral("b@x")},
            {QStringLiteral("CC"), QStringLiteral("c@x")},
            {QStringLiteral("Newsgroups"), QStringLiteral("n.g")},
            {QStringLiteral("Subject"), QStringLiteral("S")},
    };
    QCOMPARE(full.headerSummary(), expected);
    // The text form writes "Cc" where the list has "CC", and it ends with an empty line so that a
    // body can follow directly.
    QCOMPARE(full.headerSummaryText(),
             QStringLiteral("Date: ") + date
                     + QStringLiteral(
                             "\nFrom: A <a@x>\nTo: b@x\nCc: c@x\nNewsgroups: n.g\nSubject: S\n\n"));

    // Without a readable date there is no Date line, rather than one
    // naming 1 January 1970 (replies and automatic answers quote this text).
    const Message sparse(QByteArray("Subject: only\n\n"));
    // Headers the message lacks are left out of the summary instead of being listed with an empty
    // value.
    const QList<QPair<QString, QString>> subjectOnly = {{QStringLiteral("Subject"),
                                                         QStringLiteral("only")}};
    QCOMPARE(sparse.headerSummary(), subjectOnly);
    QCOMPARE(sparse.headerSummaryText(), QStringLiteral("Subject: only\n\n"));
    const Message unreadable(QByteArray("Date: soon\nSubject: only\n\n"));
    QCOMPARE(unreadable.headerSummaryText(), QStringLiteral("Subject: only\n\n"));

    // A date before 1970 is shown as that date, not one in 2086.
    const Message old(QByteArray("Date: Sat, 4 Feb 1950 22:00:00 -0500\nSubject: old\n\n"));
    // Seconds before 1970 are negative; read as an unsigned 32-bit number they would land some 136
    // years later, in 2086. Just the year is checked, because 22:00 at -0500 is already 5 February
    // in UTC and the day shown can depend on the time zone.
    QVERIFY2(old.headerSummaryText().startsWith(QLatin1String("Date: "))
                     && old.headerSummaryText().contains(QLatin1String("1950")),
             qPrintable(old.headerSummaryText()));
}

void TestMessageHeaders::compareSubjects_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");

    // Subjects are compared without their reply prefix and without regard to case. Only when they
    // are equal does the prefix decide, and the reply sorts after the original.
    QTest::newRow("reply after original")
            << QStringLiteral("Re: Hello") << QStringLiteral("hello") << 1;
    QTest::newRow("original before reply")
            << QStringLiteral("hello") << QStringLiteral("Re: Hello") << -1;
    QTest::newRow("RE without blank") << QStringLiteral("RE:hello") << QStringLiteral("Hello") << 1;
    QTest::newRow("white space and case")
            << QStringLiteral("  a\t b ") << QStringLiteral("A B") << 0;
    // After one prefix is removed, "re: x" is compared with "x", and r sorts before x. Removing
    // more than one would make them equal and give 0.
    QTest::newRow("only one prefix removed")
            << QStringLiteral("re: re: x") << QStringLiteral("re: x") << -1;
    // The subjects already differ, apple before banana, so being a reply makes no difference.
    QTest::newRow("different subjects")
            << QStringLiteral("Re: apple") << QStringLiteral("banana") << -1;
    QTest::newRow("both replies") << QStringLiteral("Re: x") << QStringLiteral("re:x") << 0;
}

void TestMessageHeaders::compareSubjects()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // The :: is needed because the test method of the same name hides the free function.
    const int result = ::compareSubjects(a, b);
    // Reduces the result to -1, 0 or 1, because the test relies on its sign and not on its size.
    QCOMPARE((result > 0) - (result < 0), sign);
}

QUILLOMAR_TEST_MAIN(TestMessageHeaders)
#include "tst_MessageHeaders.moc"
