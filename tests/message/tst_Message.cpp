/*
 * Builds messages from literal bytes and compares what their readers return with values worked out
 * by hand. A test with a _data partner runs once per row of that table. Stored articles and group
 * accounts reach a message through shared lookup functions, which two tests replace and cleanup()
 * resets. A message caches the headers it has read, so the order of header() calls within a test
 * is part of what is checked. The last test sends huge or malformed input through many readers
 * under one time limit.
 */
#include "message/Message.h"

#include "accounts/Account.h"
#include "message/MessageId.h"
#include "message/MessageLookups.h"
#include "message/MessageStructure.h"
#include "store/Group.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTest>

// The message object: construction, header block, header cache, copying,
// and what it does with hostile bytes.
class TestMessage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void construction_data();
    void construction();
    void bytesWithoutCarriageReturnAreShared();
    void workingTextRederivesHeaderAndBody();

    void headerCacheIsKeyedByLowerCaseName();
    void firstRequestDecidesTheCachedValue();
    void greedyCommentRemovalIsNotCached();
    void cacheHoldsNamesOfEveryLength_data();
    void cacheHoldsNamesOfEveryLength();
    void foldedHeaderComesBackOnOneLine();

    void copyDropsGroupListButKeepsTheRest();
    void assignmentKeepsTargetGroupList();
    void copyOwnsItsOwnStructure();
    void groups();
    void deletedGroupAndAccountReadAsNull();
    void accountComesFromGroupUnlessGiven();
    void storedArticleIsRead();
    void pgpState_data();
    void pgpState();
    void partCount();

    void hostileInput_data();
    void hostileInput();
};

// Qt Test runs this after each test function and data row, even when a check has failed and
// returned early. Two tests install lookups that refer to their own local variables; left in
// place, these would be called after the locals are gone.
void TestMessage::cleanup()
{
    setMessageLookups(MessageLookups());
}

// bodyOffset counts bytes in the stored text, after carriage returns are dropped but before folds
// are joined, and is -1 without an empty line. headerBlock stops before the empty line, while
// headerBytes includes it.
void TestMessage::construction_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("headerBlock");
    QTest::addColumn<qsizetype>("bodyOffset");
    QTest::addColumn<QByteArray>("headerBytes");
    QTest::addColumn<QByteArray>("bodyBytes");

    // Two header lines of five bytes plus the empty line put the body at 11.
    QTest::newRow("CRLF message") << QByteArray("A: 1\r\nB: 2\r\n\r\nbody")
                                  << QByteArray("A: 1\nB: 2\n\nbody") << QByteArray("A: 1\nB: 2\n")
                                  << qsizetype(11) << QByteArray("A: 1\nB: 2\n\n")
                                  << QByteArray("body");
    // Without an empty line headerBlock still holds the text, so headers can be read, but
    // headerBytes is empty and bodyBytes is the whole text.
    QTest::newRow("no empty line")
            << QByteArray("A: 1\nB: 2") << QByteArray("A: 1\nB: 2") << QByteArray("A: 1\nB: 2")
            << qsizetype(-1) << QByteArray() << QByteArray("A: 1\nB: 2");
    // Carriage returns are dropped wherever they stand, not turned into line ends, so x and y
    // close up. That is also why the row with CR-only line ends finds no empty line.
    QTest::newRow("lone CR inside a line")
            << QByteArray("A: x\ry\n\nb\r") << QByteArray("A: xy\n\nb") << QByteArray("A: xy\n")
            << qsizetype(7) << QByteArray("A: xy\n\n") << QByteArray("b");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << qsizetype(-1)
                           << QByteArray() << QByteArray();
    QTest::newRow("only LF") << QByteArray("\n") << QByteArray("\n") << QByteArray("\n")
                             << qsizetype(-1) << QByteArray() << QByteArray("\n");
    // The separator is two line feeds in a row, even at the very start, so 2 is the smallest
    // offset of a split message.
    QTest::newRow("empty header") << QByteArray("\n\nbody") << QByteArray("\n\nbody")
                                  << QByteArray("\n") << qsizetype(2) << QByteArray("\n\n")
                                  << QByteArray("body");
    QTest::newRow("empty body") << QByteArray("A: 1\n\n") << QByteArray("A: 1\n\n")
                                << QByteArray("A: 1\n") << qsizetype(6) << QByteArray("A: 1\n\n")
                                << QByteArray();
    // The stored header keeps its fold and takes 5 + 3 + 1 = 9 bytes up to the body, while the
    // joined header block has 7. The offset therefore cannot be worked out from headerBlock.
    QTest::newRow("folds joined in the header block only")
            << QByteArray("A: 1\n 2\n\nx\n y") << QByteArray("A: 1\n 2\n\nx\n y")
            << QByteArray("A: 1 2\n") << qsizetype(9) << QByteArray("A: 1\n 2\n\n")
            << QByteArray("x\n y");
    QTest::newRow("CR-only line ends")
            << QByteArray("A: 1\r\r") << QByteArray("A: 1") << QByteArray("A: 1") << qsizetype(-1)
            << QByteArray() << QByteArray("A: 1");
}

void TestMessage::construction()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, headerBlock);
    QFETCH(qsizetype, bodyOffset);
    QFETCH(QByteArray, headerBytes);
    QFETCH(QByteArray, bodyBytes);

    const Message message(bytes);
    QCOMPARE(message.rawData(), stored);
    QCOMPARE(message.workingText(), stored);
    QCOMPARE(message.headerBlock(), headerBlock);
    QCOMPARE(message.bodyOffset(), bodyOffset);
    QCOMPARE(message.headerBytes(), headerBytes);
    QCOMPARE(message.bodyBytes(), bodyBytes);
    // From here on the values are the same for each row. The structure is null because parts are
    // worked out when buildStructure() is called, not on construction.
    QCOMPARE(message.group(), nullptr);
    QCOMPARE(message.articleNumber(), 0);
    QCOMPARE(message.account(), nullptr);
    QCOMPARE(message.score(), 0);
    QVERIFY(!message.isRead());
    QCOMPARE(message.pgpState(), 0);
    QCOMPARE(message.structure(), nullptr);
}

void TestMessage::bytesWithoutCarriageReturnAreShared()
{
    // The text must have no carriage return, since removing one needs a new buffer. isSharedWith()
    // compares buffers, so an equal but separate copy would fail.
    const QByteArray bytes("Subject: x\n\nbody\n");
    const Message message(bytes);
    QVERIFY(message.rawData().isSharedWith(bytes));
    QVERIFY(message.workingText().isSharedWith(bytes));
}

void TestMessage::workingTextRederivesHeaderAndBody()
{
    Message message(QByteArray("Subject: old\nX: 1\n\nsigned text"));
    // Puts the old subject in the header cache before the text changes; the last subject check
    // depends on this read.
    QCOMPARE(message.subject(), QStringLiteral("old"));
    // Replaces the text from which header and body are derived, but not the raw bytes the message
    // was built from.
    message.setWorkingText("Subject: new\nY: a\n b\n\nplain text");
    QCOMPARE(message.headerBlock(), QByteArray("Subject: new\nY: a b\n"));
    QCOMPARE(message.bodyBytes(), QByteArray("plain text"));
    QCOMPARE(message.rawData(), QByteArray("Subject: old\nX: 1\n\nsigned text"));
    // Values already read stay as they were; new names come from the new
    // header block.
    QCOMPARE(message.subject(), QStringLiteral("old"));
    QCOMPARE(message.header("Y", false, true, true), QStringLiteral("a b"));
}

void TestMessage::headerCacheIsKeyedByLowerCaseName()
{
    // The first of two matching lines wins, and it answers for four spellings passed as three
    // argument types.
    const Message message(QByteArray("Subject: first\nsubject: second\n\n"));
    QCOMPARE(message.header("SUBJECT", false, true, true), QStringLiteral("first"));
    QCOMPARE(message.header("subject", false, true, true), QStringLiteral("first"));
    QCOMPARE(message.header(QStringLiteral("Subject"), false, true, true), QStringLiteral("first"));
    QCOMPARE(message.header(QLatin1String("sUbJeCt"), false, true, true), QStringLiteral("first"));
    QCOMPARE(message.header("Missing", false, true, true), QString());
}

// Flags shape a value when its name is first read; later requests get the cached text whatever
// they ask for. The first flag removes comments and the third keeps the outer quotes.
void TestMessage::firstRequestDecidesTheCachedValue()
{
    const Message message(QByteArray("From: \"Doe \\\"J\\\"\" <d@x> (c)\n\n"));
    const QString first = message.header("From", false, true, true);
    QCOMPARE(first, QStringLiteral("\"Doe \"J\"\" <d@x> (c)"));
    QCOMPARE(message.header("from", true, false, false), first);

    // A fresh message is needed, as the cache of the first already holds From.
    const Message other(QByteArray("From: \"Doe \\\"J\\\"\" <d@x> (c)\n\n"));
    QCOMPARE(other.header("From", true, true, false), QStringLiteral("Doe \"J\" <d@x>"));
    QCOMPARE(other.header("From", false, true, true), QStringLiteral("Doe \"J\" <d@x>"));
}

// Parentheses written literally in a header are removed before the value is cached, as in the test
// above. Those that come out of an encoded word are cut from the first answer alone, so the
// repeated request returns the cached text with them in place.
void TestMessage::greedyCommentRemovalIsNotCached()
{
    // The parentheses only appear once the encoded word is decoded.
    const Message message(QByteArray("X: =?us-ascii?q?a_=28b=29_c_=28d=29_e?=\n\n"));
    // Decoding gives a (b) c (d) e. The cut runs from the first opening to the last closing
    // parenthesis and takes c with it, which leaves two spaces.
    QCOMPARE(message.header("X", true, true, true), QStringLiteral("a  e"));
    QCOMPARE(message.header("X", true, true, true), QStringLiteral("a (b) c (d) e"));
}

// Short names are kept in place and long ones apart: either way a later
// request in other letter case meets the first request's value.
void TestMessage::cacheHoldsNamesOfEveryLength_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("one letter") << QByteArray("X");
    // Lengths 29 to 31 rise by one, so a size limit in that range that is handled one byte wrong
    // shows up.
    QTest::newRow("29 letters") << QByteArray("X-Twenty-Nine-Letters-Long-Ab");
    QTest::newRow("30 letters") << QByteArray("X-Thirty-Letters-Long-Abcdefgh");
    QTest::newRow("31 letters") << QByteArray("X-Thirty-One-Letters-Long-Abcde");
    QTest::newRow("64 letters") << QByteArray(62, 'n').prepend("X-");
}

void TestMessage::cacheHoldsNamesOfEveryLength()
{
    QFETCH(QByteArray, name);
    // This name begins with the tested one and comes first in the message, so a lookup that
    // compared just a prefix would return the wrong value.
    const QByteArray longer = name + "-More";
    const Message message(longer + ": other (o)\n" + name + ": value (c)\nShort: s\n\n");
    QCOMPARE(message.header(QLatin1StringView(name), true, true, true), QStringLiteral("value"));
    QCOMPARE(message.header(QLatin1StringView(longer), false, true, true),
             QStringLiteral("other (o)"));
    QCOMPARE(message.header("Short", false, true, true), QStringLiteral("s"));
    // Flags and letter case now differ from the first requests. Reading the header again would
    // give value (c), so the shorter answer proves that the cached entry was found.
    QCOMPARE(message.header(QString::fromLatin1(name.toUpper()), false, true, true),
             QStringLiteral("value"));
    QCOMPARE(message.header(QLatin1StringView(longer.toLower()), true, true, true),
             QStringLiteral("other (o)"));
    // The copy is asked to keep comments, so an answer without (c) must come from a cache that was
    // copied along.
    const Message copy(message);
    QCOMPARE(copy.header(QLatin1StringView(name.toLower()), false, true, true),
             QStringLiteral("value"));
}

void TestMessage::foldedHeaderComesBackOnOneLine()
{
    // Each line end, together with the tab or space after it, becomes one space.
    const Message message(QByteArray("Subject: a\r\n\tb\r\n c\r\n\r\n"));
    QCOMPARE(message.subject(), QStringLiteral("a b c"));
}

// groups() gives the list set by setGroups(), or else the message's own group. Copying leaves the
// list behind, so the copy falls back to that group.
void TestMessage::copyDropsGroupListButKeepsTheRest()
{
    Group group(QStringLiteral("group"), 2, nullptr);
    Group other(QStringLiteral("other"), 2, nullptr);
    Message message(QByteArray("From: \"a\" <a@x>\n\nbody"), &group, 7);
    message.setGroups({&group, &other});
    message.setScore(-3);
    message.setRead(true);
    message.setJunk(true);
    message.setRemoteId(0xFFFFFFF0u);
    message.setIdentityId(4);
    message.setPgpFlags(true, true, false);
    // Fill the cache with the quotes kept.
    QCOMPARE(message.from(), QStringLiteral("\"a\" <a@x>"));

    const Message copy(message);
    QCOMPARE(copy.groups(), QList<Group *>{&group});
    QCOMPARE(copy.group(), &group);
    QCOMPARE(copy.articleNumber(), 7);
    QCOMPARE(copy.score(), -3);
    QVERIFY(copy.isRead());
    QVERIFY(copy.isJunk());
    QCOMPARE(copy.remoteId(), 0xFFFFFFF0u);
    QCOMPARE(copy.identityId(), 4);
    QCOMPARE(copy.pgpState(), 3);
    QCOMPARE(copy.bodyBytes(), QByteArray("body"));
    // The cache came along: a request with other flags gets the first value.
    QCOMPARE(copy.from(false, true, false), QStringLiteral("\"a\" <a@x>"));

    // The temporary is itself a copy and has lost its list before the move, so the own group
    // answers here too.
    Message moved(std::move(Message(message)));
    QCOMPARE(moved.groups(), QList<Group *>{&group});
    QCOMPARE(moved.score(), -3);
}

// Assignment brings over the source's group and text but leaves the target's list alone.
// Afterwards group() is a while groups() still holds c, so the two need not agree.
void TestMessage::assignmentKeepsTargetGroupList()
{
    Group a(QStringLiteral("a"), 2, nullptr);
    Group b(QStringLiteral("b"), 2, nullptr);
    Group c(QStringLiteral("c"), 2, nullptr);
    Message source(QByteArray("A: 1\n\n"), &a);
    source.setGroups({&a, &b});
    Message target(QByteArray("B: 2\n\n"));
    target.setGroups({&c});
    target = source;
    QCOMPARE(target.groups(), QList<Group *>{&c});
    QCOMPARE(target.group(), &a);
    QCOMPARE(target.header("A", false, true, true), QStringLiteral("1"));

    Message moveTarget(QByteArray("B: 2\n\n"));
    moveTarget.setGroups({&c});
    moveTarget = Message(source);
    QCOMPARE(moveTarget.groups(), QList<Group *>{&c});
}

void TestMessage::copyOwnsItsOwnStructure()
{
    // The two parts count as 2 below; the multipart container itself is not counted.
    Message message(QByteArray("Content-Type: multipart/mixed; boundary=\"b\"\n\n"
                               "--b\nContent-Type: text/plain\n\none\n--b\n"
                               "Content-Type: image/png\n\ntwo\n--b--\n"));
    QVERIFY(message.buildStructure());
    const Message copy(message);
    QVERIFY(copy.structure());
    QVERIFY(copy.structure() != message.structure());
    QCOMPARE(copy.partCount(), message.partCount());
    // If the copy pointed at the same tree, dropping it here would take the copy's parts away too.
    message.setStructure(nullptr);
    QCOMPARE(copy.partCount(), 2);

    Message assigned;
    assigned = copy;
    QVERIFY(assigned.structure() && assigned.structure() != copy.structure());
    // Assigning a message without a structure has to clear the old one, or the target would
    // describe parts of text it no longer holds.
    assigned = Message();
    QCOMPARE(assigned.structure(), nullptr);
}

void TestMessage::groups()
{
    Group group(QStringLiteral("group"), 2, nullptr);
    Group other(QStringLiteral("other"), 2, nullptr);
    Message withGroup(QByteArray("A: 1\n\n"), &group);
    QCOMPARE(withGroup.groups(), QList<Group *>{&group});
    // The list replaces the message's own group in the answer; it is not added to it.
    withGroup.setGroups({&other});
    QCOMPARE(withGroup.groups(), QList<Group *>{&other});

    Message withoutGroup(QByteArray("A: 1\n\n"));
    QVERIFY(withoutGroup.groups().isEmpty());
    withoutGroup.setGroups({&group, &other});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(withoutGroup.groups(), (QList<Group *>{&group, &other}));
}

void TestMessage::deletedGroupAndAccountReadAsNull()
{
    auto *group = new Group(QStringLiteral("g"), 2, nullptr);
    auto *listed = new Group(QStringLiteral("g"), 2, nullptr);
    auto *account = new Account(101, 2);
    Message message(QByteArray("A: 1\n\n"), group, 3, account);
    message.setGroups({group, listed});
    const Message copy(message);
    delete group;
    delete account;
    // The message does not keep its group or account alive, and must notice when they go; a plain
    // stale pointer would still look valid here.
    QCOMPARE(message.group(), nullptr);
    QCOMPARE(message.account(), nullptr);
    QCOMPARE(copy.group(), nullptr);
    // The deleted group drops out of the list and the other stays. The copy had no list, just its
    // group, so it has nothing left.
    QCOMPARE(message.groups(), QList<Group *>{listed});
    QVERIFY(copy.groups().isEmpty());
    delete listed;
    QVERIFY(message.groups().isEmpty());
}

void TestMessage::accountComesFromGroupUnlessGiven()
{
    Group group(QStringLiteral("group"), 2, nullptr);
    Account groupAccount(301, 2);
    Account given(302, 2);
    MessageLookups lookups;
    lookups.groupAccount = [&](const Group *g) { return g == &group ? &groupAccount : nullptr; };
    setMessageLookups(lookups);

    QCOMPARE(Message(QByteArray("A: 1\n\n"), &group).account(), &groupAccount);
    // An account passed to the constructor wins over the one the lookup would give for the group.
    QCOMPARE(Message(QByteArray("A: 1\n\n"), &group, 0, &given).account(), &given);
    QCOMPARE(Message(QByteArray("A: 1\n\n")).account(), nullptr);
}

void TestMessage::storedArticleIsRead()
{
    Group group(QStringLiteral("group"), 2, nullptr);
    Account account(303, 2);
    MessageLookups lookups;
    // Knows one article and returns empty bytes for other requests, which is how a failed read
    // looks to the message.
    lookups.messageData = [&](Group *g, int number) {
        return g == &group && number == 12 ? QByteArray("Subject: stored\r\n\r\ntext")
                                           : QByteArray();
    };
    lookups.groupAccount = [&](const Group *) { return &account; };
    setMessageLookups(lookups);

    const Message stored(&group, 12);
    QCOMPARE(stored.subject(), QStringLiteral("stored"));
    QCOMPARE(stored.rawData(), QByteArray("Subject: stored\n\ntext"));
    QCOMPARE(stored.group(), &group);
    QCOMPARE(stored.articleNumber(), 12);
    QCOMPARE(stored.account(), &account);

    // A failed read leaves a message without text that still remembers which article was asked
    // for.
    const Message missing(&group, 13);
    QVERIFY(missing.rawData().isEmpty());
    QCOMPARE(missing.bodyOffset(), qsizetype(-1));
    QCOMPARE(missing.articleNumber(), 13);
}

// The flags count in order: without processed the state is 0 whatever the others say, without
// tested it is 1, and then good chooses between 2 and 3.
void TestMessage::pgpState_data()
{
    QTest::addColumn<bool>("processed");
    QTest::addColumn<bool>("tested");
    QTest::addColumn<bool>("good");
    QTest::addColumn<int>("state");

    QTest::newRow("not processed") << false << false << false << 0;
    QTest::newRow("not processed, stray verdict ignored") << false << true << true << 0;
    QTest::newRow("unverified") << true << false << false << 1;
    QTest::newRow("unverified, good flag ignored") << true << false << true << 1;
    QTest::newRow("good") << true << true << true << 2;
    QTest::newRow("bad") << true << true << false << 3;
}

void TestMessage::pgpState()
{
    QFETCH(bool, processed);
    QFETCH(bool, tested);
    QFETCH(bool, good);
    QFETCH(int, state);
    Message message(QByteArray("A: 1\n\n"));
    message.setPgpFlags(processed, tested, good);
    QCOMPARE(message.pgpState(), state);
    QCOMPARE(message.isPgpMarked(), processed);
}

void TestMessage::partCount()
{
    // The first part holds text followed by a uuencoded file, so it counts as two; the GIF makes
    // three. In the data line # stands for a length of 3 bytes, and the rest decodes to abc.
    Message message(QByteArray("Content-Type: multipart/mixed; boundary=b\n\n"
                               "--b\n\ntext\nbegin 644 f.bin\n#86)C\n`\nend\n--b\n"
                               "Content-Type: image/gif\n\nGIF\n--b--\n"));
    // Asking for the count does not build the structure: until buildStructure() runs it is 0, and
    // the message passes as single.
    QCOMPARE(message.partCount(), 0);
    QVERIFY(message.isSinglePart());
    const MessageStructure *structure = message.buildStructure();
    QVERIFY(structure);
    QCOMPARE(message.buildStructure(), structure); // built once
    QCOMPARE(message.partCount(), 3);
    QVERIFY(!message.isSinglePart());

    Message single(QByteArray("Subject: x\n\ntext\n"));
    single.buildStructure();
    QCOMPARE(single.partCount(), 1);
    QVERIFY(single.isSinglePart());
}

void TestMessage::hostileInput_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray manyHeaders;
    for (int i = 0; i < 20000; ++i)
        manyHeaders += "X-H" + QByteArray::number(i) + ": v\n";
    QTest::newRow("thousands of headers, no separator") << manyHeaders;
    // The explicit length keeps the NULs inside, where a plain char pointer would stop at the
    // first. The minus one drops the terminator added to the literal, not the NUL written at its
    // end.
    static const char withNul[] = "Subject: a\0b\nFrom: \0\n\nbo\0dy\0";
    QTest::newRow("NUL bytes") << QByteArray(withNul, sizeof(withNul) - 1);
    QTest::newRow("megabyte header line")
            << ("Subject: " + QByteArray(1 << 20, 'a') + "\nReferences: " + QByteArray(1 << 20, '<')
                + "\n\nb");
    // No bracket is ever closed, so a search that ran to the end from each one would cross the
    // megabyte about a million times.
    QTest::newRow("megabyte of unclosed brackets")
            << ("In-Reply-To: " + QByteArray(1 << 20, '<') + "\n\n");
    QByteArray manyIds = "References:";
    for (int i = 0; i < 50000; ++i)
        manyIds += " <" + QByteArray::number(i) + "@x>";
    QTest::newRow("fifty thousand references") << (manyIds + "\n\n");
    QTest::newRow("headers without colon") << QByteArray("garbage line\nanother\n\nbody");
    QTest::newRow("only LF") << QByteArray("\n");
    QTest::newRow("only CRs") << QByteArray("\r\r\r");
    QTest::newRow("two LFs") << QByteArray("\n\n");
    // Joining these folds by cutting bytes out of the middle would move the rest of the text
    // 200000 times.
    QByteArray folds = "Subject: x";
    for (int i = 0; i < 200000; ++i)
        folds += "\n y";
    QTest::newRow("fold storm") << folds;
    QTest::newRow("quote storm") << ("From: " + QByteArray(1 << 20, '"') + "\n \"\n\n");
    QTest::newRow("comment storm") << ("Received: " + QByteArray(1 << 20, '(') + ";\n\n");
    QTest::newRow("colon storm") << ("Xref: " + QByteArray(1 << 19, ':') + " a:1:2:\n\n");
    QTest::newRow("continuation first") << QByteArray(" \n\tSubject: x\n\n");
    // Ends inside a quoted string with a backslash that has nothing after it to escape.
    QTest::newRow("backslash at the end") << QByteArray("From: \"a\\");
    // Bytes above 127 are negative where char is signed, which matters to code that changes case
    // or indexes a table by character.
    QTest::newRow("8-bit header names") << QByteArray("\xff\xfe: \xff\nSubject\xff: x\n\n");
}

void TestMessage::hostileInput()
{
    QFETCH(QByteArray, bytes);
    QElapsedTimer timer;
    timer.start();

    const Message message(bytes);
    // An offset equal to the text size is valid and means an empty body.
    QVERIFY(message.bodyOffset() == -1
            || (message.bodyOffset() >= 2 && message.bodyOffset() <= message.workingText().size()));
    QVERIFY(!message.rawData().contains('\r'));
    // Header and body must cover the text without gap or overlap; with no split the header part is
    // empty and the body is everything.
    QCOMPARE(message.headerBytes().size() + message.bodyBytes().size(),
             message.workingText().size());
    // Every reader must cope.
    (void)message.subject();
    (void)message.from(true, true, true);
    (void)message.sentTime();
    (void)message.receivedTime();
    (void)message.referenceIds();
    (void)message.overviewLine(1);
    (void)message.headerMap({QStringLiteral("Received")});
    (void)message.xrefArticles();
    (void)message.isNews();
    (void)message.headerSummaryText();
    (void)limitReferences(message.references());
    // Made after the readers have run, so copying a filled header cache falls under the time limit
    // too.
    Message copy = message;
    copy.buildStructure();
    (void)copy.partCount();
    // Linear work on a few megabytes; anything quadratic takes hours.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
}

QUILLOMAR_TEST_MAIN(TestMessage)
#include "tst_Message.moc"
