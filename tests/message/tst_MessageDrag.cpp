/*
 * Makes drags from message references, then checks which types they offer and which bytes they
 * hand over. Message text comes from a map in the test object: store() fills it, and the lookup
 * installed by init() reads it and counts the reads. The binary reference list is compared byte by
 * byte, read back and decoded from damaged input. For the URI list the tests open the files
 * written and check names, contents and permissions. cleanup() resets the lookup and a setting,
 * both of which outlast a single test.
 */
#include "store/MessageDrag.h"

#include "app/Config.h"
#include "app/OwnMimeData.h"
#include "app/TemporaryFiles.h"
#include "app/TextUtils.h"
#include "message/MessageLookups.h"
#include "store/Group.h"

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QGuiApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QMap>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

// The drag and clipboard formats of stored messages, read back through
// QMimeData the way drop targets read them.
class TestMessageDrag : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formats_data();
    void formats();
    void nothingIsReadUntilAsked();
    void messageListBytes();
    void uriListWritesReadableFiles();
    void uriListNamesFromSubjects();
    void uriListKeepsLongSubjectsInOneComponent();
    void uriListFilesKeptWithTempKeepFiles();
    void plainTextAndSingleMessage();
    void messageListDecoding_data();
    void messageListDecoding();
    void ownDataIsMarked();

private:
    void store(Group *group, int article, const QByteArray &bytes);
    // Message bytes by group object and article number; an article that was not stored reads as
    // empty.
    QMap<QPair<Group *, int>, QByteArray> m_stored;
    int m_reads = 0;
    // Groups as the catalogue reader makes them: given ids, no files.
    Group m_inbox{QStringLiteral("Mailbox"),
                  2,
                  7,
                  0,
                  0,
                  0,
                  nullptr,
                  0,
                  0,
                  0,
                  0,
                  0,
                  nullptr,
                  0,
                  QString(),
                  QString(),
                  QString(),
                  QString(),
                  QString(),
                  0,
                  QString()};
    // The third argument is the group id. Its four bytes all differ, so a wrong byte order shows
    // up in messageListBytes().
    Group m_news{QStringLiteral("alt.test"),
                 97,
                 0x0A0B0C0D,
                 0,
                 0,
                 0,
                 nullptr,
                 0,
                 0,
                 0,
                 0,
                 0,
                 nullptr,
                 0,
                 QString(),
                 QString(),
                 QString(),
                 QString(),
                 QString(),
                 0,
                 QString()};
};

namespace {

// Expects text without carriage returns: a line end that is already CRLF would get a second one.
QByteArray withCrLf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

const QByteArray mailMessage = "From: a@example.com\nSubject: Mail\n\nbody\n";
// formats() stores mail and news in the same group, so the offer of message/news has to come from
// the text, where the Newsgroups header sets it apart.
const QByteArray newsMessage = "From: a@example.com\nNewsgroups: alt.test\nSubject: News\n\nart\n";

} // namespace

// One test object serves the whole run, so articles and read counts from an earlier test would
// still be there without this.
void TestMessageDrag::init()
{
    m_stored.clear();
    m_reads = 0;
    MessageLookups lookups;
    lookups.messageData = [this](Group *group, int article) {
        ++m_reads;
        return m_stored.value({group, article});
    };
    setMessageLookups(lookups);
}

// Runs after a failed check as well, so TempKeepFiles cannot stay on and change how later drags
// register their files.
void TestMessageDrag::cleanup()
{
    setMessageLookups(MessageLookups());
    setConfigBool(Cfg::TempKeepFiles, false);
}

void TestMessageDrag::store(Group *group, int article, const QByteArray &bytes)
{
    m_stored.insert({group, article}, bytes);
}

void TestMessageDrag::messageListDecoding_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("count"); // -1: refused

    // Writes the count as given, whatever the number of references, so that rows can make the two
    // disagree.
    auto payload = [](quint32 count, const QList<QPair<qint32, qint32>> &refs) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_8);
        stream << count;
        for (const auto &ref : refs)
            stream << ref.first << ref.second;
        return bytes;
    };
    QTest::newRow("two references") << payload(2, {{m_inbox.id(), 5}, {999, 7}}) << 2;
    QTest::newRow("none") << payload(0, {}) << 0;
    // Reserving memory by this count, at 8 bytes a reference, would ask for over 30 GB, while the
    // payload has 12 bytes in total.
    QTest::newRow("huge count with few bytes") << payload(0xffffffffu, {{1, 5}}) << -1;
    // One reference makes 4 + 8 = 12 bytes, but there are 20. Left-over bytes are refused just as
    // missing ones are.
    QTest::newRow("count smaller than the bytes") << payload(1, {{1, 5}, {1, 6}}) << -1;
    // Nine of 12 bytes hold the count, the group id and one byte of the article number.
    QTest::newRow("torn reference") << payload(1, {{1, 5}}).left(9) << -1;
    QTest::newRow("shorter than the count field") << QByteArray("\0\0", 2) << -1;
}

void TestMessageDrag::messageListDecoding()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, count);
    const auto refs = MessageDrag::decodeMessageList(payload);
    // Refused and empty are different results: a refused payload gives no list, while a count of 0
    // gives a list without entries.
    if (count < 0) {
        QVERIFY(!refs);
        return;
    }
    QVERIFY(refs);
    QCOMPARE(refs->size(), count);
    if (count == 2) {
        // Id 7 leads back to the group object itself. An id without a group gives a null group and
        // does not make the list invalid.
        QCOMPARE(refs->at(0).group, &m_inbox);
        QCOMPARE(refs->at(0).articleNumber, 5);
        QCOMPARE(refs->at(1).group, nullptr); // no group 999
    }
}

void TestMessageDrag::ownDataIsMarked()
{
    store(&m_inbox, 1, mailMessage);
    const MessageDrag drag({MessageRef(&m_inbox, 1)});
    QVERIFY(isOwnMimeData(&drag));
    QVERIFY(!hasForeignPrivateFormat(&drag));
    // The same bytes under the same type name count as foreign in a plain QMimeData, so own data
    // is not recognised by format or content.
    QMimeData foreign;
    foreign.setData(QStringLiteral("x-tovrel/message-list"), drag.data(QStringLiteral("x-tovrel/message-list")));
    QVERIFY(hasForeignPrivateFormat(&foreign));
    QMimeData plain;
    plain.setText(QStringLiteral("hello"));
    QVERIFY(!hasForeignPrivateFormat(&plain));
}

void TestMessageDrag::formats_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("expected");

    const QString list = QStringLiteral("x-tovrel/message-list");
    const QString uris = QStringLiteral("text/uri-list");
    const QString plain = QStringLiteral("text/plain");
    // The lists are compared in order. With several messages there is no type for a single
    // message; with one it stands between the URI list and plain text.
    QTest::newRow("three messages") << 3 << mailMessage << QStringList{list, uris, plain};
    QTest::newRow("one mail message")
            << 1 << mailMessage << QStringList{list, uris, QStringLiteral("message/rfc822"), plain};
    QTest::newRow("one news article")
            << 1 << newsMessage << QStringList{list, uris, QStringLiteral("message/news"), plain};
}

void TestMessageDrag::formats()
{
    QFETCH(int, count);
    QFETCH(QByteArray, message);
    QFETCH(QStringList, expected);
    QList<MessageRef> refs;
    for (int i = 1; i <= count; ++i) {
        store(&m_inbox, i, message);
        refs.append(MessageRef(&m_inbox, i));
    }
    const MessageDrag drag(refs);
    QCOMPARE(drag.formats(), expected);
    for (const QString &format : expected)
        QVERIFY(drag.hasFormat(format));
    // hasFormat() respects letter case, unlike data(), which messageListBytes() calls with other
    // capitals.
    QVERIFY(!drag.hasFormat(QStringLiteral("TEXT/PLAIN")));
    QVERIFY(!drag.hasFormat(QStringLiteral("text/html")));
    QCOMPARE(MessageDrag::mimeFormats(true, true),
             (QStringList{QStringLiteral("x-tovrel/message-list"), QStringLiteral("text/uri-list"),
                          QStringLiteral("message/rfc822"), QStringLiteral("message/news"),
                          QStringLiteral("text/plain")}));
}

void TestMessageDrag::nothingIsReadUntilAsked()
{
    store(&m_inbox, 1, mailMessage);
    store(&m_inbox, 2, mailMessage);
    {
        const MessageDrag drag({MessageRef(&m_inbox, 1), MessageRef(&m_inbox, 2)});
        // With two messages the types on offer do not depend on their text, so nothing is read.
        // The reference list needs just ids and numbers: 4 bytes of count and 8 per message.
        QCOMPARE(m_reads, 0);
        QCOMPARE(drag.data(QStringLiteral("x-tovrel/message-list")).size(), 4 + 8 * 2);
        QCOMPARE(m_reads, 0);
    }
    // One message is read once, to tell mail from news.
    const MessageDrag single({MessageRef(&m_inbox, 1)});
    QCOMPARE(m_reads, 1);
}

void TestMessageDrag::messageListBytes()
{
    // The last entry covers the edge cases: a null group is written as id 0, and -2 as ff ff ff
    // fe.
    const QList<MessageRef> refs
            = {MessageRef(&m_inbox, 7), MessageRef(&m_news, 0x01020304), MessageRef(nullptr, -2)};
    const MessageDrag drag(refs);
    // The layout: unsigned count, then group id and article number per
    // message, all big-endian 32-bit.
    const QByteArray expected = QByteArray("\x00\x00\x00\x03" // three messages
                                           "\x00\x00\x00\x07" // group 7
                                           "\x00\x00\x00\x07" // article 7
                                           "\x0a\x0b\x0c\x0d" // group 0x0A0B0C0D
                                           "\x01\x02\x03\x04" // article 0x01020304
                                           "\x00\x00\x00\x00" // no group
                                           "\xff\xff\xff\xfe", // article -2
                                           28);
    // The length 28 is 4 + 3 * 8 and has to be given, because the literal starts with a NUL byte.
    QCOMPARE(drag.data(QStringLiteral("x-tovrel/message-list")), expected);
    // The type is matched without regard to case when data is asked for.
    QCOMPARE(drag.data(QStringLiteral("X-Tovrel/Message-List")), expected);

    // What a drop target reads back from the mime data.
    QByteArray data = drag.data(QStringLiteral("x-tovrel/message-list"));
    QDataStream stream(&data, QIODevice::ReadOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    quint32 count = 0;
    stream >> count;
    QCOMPARE(count, 3u);
    QList<MessageRef> read;
    for (quint32 i = 0; i < count; ++i) {
        MessageRef ref;
        stream >> ref;
        read.append(ref);
    }
    // Both checks together mean that three references used up exactly the bytes there were.
    QCOMPARE(stream.status(), QDataStream::Ok);
    QVERIFY(stream.atEnd());
    // For the lists to match, id 0 must come back as a null group.
    QVERIFY(read == refs);
}

void TestMessageDrag::uriListWritesReadableFiles()
{
    QByteArray eightBit = "From: z@example.com\nSubject: Bytes\n\n";
    // Nearly each byte value takes part, so a character conversion on the way to the file would
    // show. Carriage return is left out because message text loses it and withCrLf() would double
    // it.
    for (int b = 1; b < 256; ++b) {
        if (b != '\r')
            eightBit += char(b);
    }
    eightBit += "\nlast\n";
    store(&m_inbox, 1, eightBit);
    store(&m_news, 2, newsMessage);
    // The reference without a group gets no file, so three references give two URLs.
    const MessageDrag drag(
            {MessageRef(&m_inbox, 1), MessageRef(nullptr, 5), MessageRef(&m_news, 2)});
    const QByteArray data = drag.data(QStringLiteral("text/uri-list"));
    QVERIFY(data.endsWith("\r\n"));
    QVERIFY(!data.contains('\0'));

    const QList<QUrl> urls = drag.urls();
    QCOMPARE(urls.size(), 2);
    const QString mail = urls.at(0).toLocalFile();
    const QString news = urls.at(1).toLocalFile();
    // The subject gives the name and the kind of message the ending. The list was already
    // requested once above, yet this name has no number: numbering starts afresh with each
    // request.
    QCOMPARE(QFileInfo(mail).fileName(), QStringLiteral("Bytes.eml"));
    QCOMPARE(QFileInfo(news).fileName(), QStringLiteral("News.nws"));
    QCOMPARE(readFileBytes(mail), withCrLf(eightBit));
    QCOMPARE(readFileBytes(news), withCrLf(newsMessage));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(mail).constData(), &info), 0);
    // Message text lands on disk here, so group and others must get no permission bits.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QVERIFY(registeredTemporaryFiles().contains(mail));
    QVERIFY(registeredTemporaryFiles().contains(news));

    // Each request writes new files.
    const QList<QUrl> again = drag.urls();
    QCOMPARE(again.size(), 2);
    // Reusing a path could overwrite a file that the first drop target is still reading.
    QVERIFY(again.at(0) != urls.at(0));
    QCOMPARE(readFileBytes(again.at(0).toLocalFile()), withCrLf(eightBit));
}

void TestMessageDrag::uriListNamesFromSubjects()
{
    const QList<QByteArray> subjects
            = {"Hello", "Hello", "hello", "", "a/b: c?", "..", "50%1 off", "50%1 off"};
    QList<MessageRef> refs;
    for (int i = 0; i < subjects.size(); ++i) {
        // An empty entry leaves out the Subject line altogether, which leads to the name Untitled.
        const QByteArray subject
                = subjects.at(i).isEmpty() ? QByteArray() : "Subject: " + subjects.at(i) + '\n';
        store(&m_inbox, i + 1,
              "From: a@example.com\n" + subject + "\nbody " + QByteArray::number(i) + '\n');
        refs.append(MessageRef(&m_inbox, i + 1));
    }
    const MessageDrag drag(refs);
    QStringList names;
    const QList<QUrl> urls = drag.urls();
    for (const QUrl &url : urls) {
        QVERIFY(url.isLocalFile());
        names.append(QFileInfo(url.toLocalFile()).fileName());
    }
    // Clashes are found without regard to letter case, so hello is the third and gets _(3); the
    // names stay distinct on file systems that ignore case. Two dots plus .eml make an ordinary
    // name with three dots. The %1 must survive numbering, though QString::arg() would take it for
    // a placeholder.
    QCOMPARE(names,
             (QStringList{QStringLiteral("Hello.eml"), QStringLiteral("Hello_(2).eml"),
                          QStringLiteral("hello_(3).eml"), QStringLiteral("Untitled.eml"),
                          safeFileName(QStringLiteral("a/b: c?")) + QStringLiteral(".eml"),
                          QStringLiteral("...eml"), QStringLiteral("50%1_off.eml"),
                          QStringLiteral("50%1_off_(2).eml")}));
    // Spelled out because the list above takes this name from safeFileName() itself: slash becomes
    // -, colon ;, space _ and question mark #.
    QCOMPARE(names.at(4), QStringLiteral("a-b;_c#.eml"));
    // The body numbers tie each file to its reference, so the URLs must keep the order of the
    // references.
    for (int i = 0; i < urls.size(); ++i)
        QVERIFY(readFileBytes(urls.at(i).toLocalFile())
                        .contains(QByteArray("body " + QByteArray::number(i))));
}

void TestMessageDrag::uriListKeepsLongSubjectsInOneComponent()
{
    QString subject;
    // 200 characters of three bytes make 600 bytes, well past the 255 that common file systems
    // allow for a name.
    for (int i = 0; i < 200; ++i)
        subject += QChar(0x6F22 + i % 7); // three UTF-8 bytes each
    store(&m_inbox, 1, "Subject: " + subject.toUtf8() + "\n\nlong\n");
    const MessageDrag drag({MessageRef(&m_inbox, 1)});
    const QList<QUrl> urls = drag.urls();
    QCOMPARE(urls.size(), 1);
    const QString name = QFileInfo(urls.first().toLocalFile()).fileName();
    // The cut has to come out of the subject, before the ending, or the file would lose its type.
    QVERIFY(name.endsWith(QLatin1String(".eml")));
    QVERIFY(name.startsWith(subject.left(20)));
    // Measured in UTF-8 bytes, as the file system counts; the string's own size() would give about
    // a third of that.
    QVERIFY(name.toUtf8().size() <= 255);
    // Shortening affects the file name alone; the subject inside the file stays complete.
    QCOMPARE(readFileBytes(urls.first().toLocalFile()),
             QByteArray("Subject: ") + subject.toUtf8() + "\r\n\r\nlong\r\n");
}

void TestMessageDrag::uriListFilesKeptWithTempKeepFiles()
{
    // Has to be set before urls() writes the file, since it decides whether the file is registered
    // as temporary.
    setConfigBool(Cfg::TempKeepFiles, true);
    store(&m_inbox, 1, mailMessage);
    const MessageDrag drag({MessageRef(&m_inbox, 1)});
    const QList<QUrl> urls = drag.urls();
    QCOMPARE(urls.size(), 1);
    QVERIFY(!registeredTemporaryFiles().contains(urls.first().toLocalFile()));
}

void TestMessageDrag::plainTextAndSingleMessage()
{
    // These bytes are not valid UTF-8, so a detour through QString would change them.
    const QByteArray eightBit = "Subject: \xe9\n\nbody \xff\xc3\n";
    store(&m_inbox, 1, eightBit);
    store(&m_inbox, 2, "Subject: two\r\n\r\nsecond\r\n");
    const MessageDrag two(
            {MessageRef(&m_inbox, 1), MessageRef(nullptr, 1), MessageRef(&m_inbox, 2)});
    // The texts follow each other with no separator, the null reference adds nothing, and text
    // stored with CRLF comes out with bare line feeds.
    QCOMPARE(two.data(QStringLiteral("text/plain")), eightBit + "Subject: two\n\nsecond\n");
    // With two messages a single-message type has nothing definite to return, so it gives empty
    // data, like a type that is not offered.
    QCOMPARE(two.data(QStringLiteral("message/rfc822")), QByteArray());
    QCOMPARE(two.data(QStringLiteral("application/octet-stream")), QByteArray());

    const MessageDrag one({MessageRef(&m_inbox, 1)});
    // The same message has two forms: CRLF line ends as message/rfc822, and the stored line feeds
    // as text/plain.
    QCOMPARE(one.data(QStringLiteral("message/rfc822")), withCrLf(eightBit));
    QCOMPARE(one.data(QStringLiteral("text/plain")), eightBit);

    store(&m_news, 3, newsMessage);
    const MessageDrag article({MessageRef(&m_news, 3)});
    QCOMPARE(article.data(QStringLiteral("message/news")), withCrLf(newsMessage));
}

QUILLOMAR_TEST_MAIN(TestMessageDrag)
#include "tst_MessageDrag.moc"
