// Cutting attachments out of stored messages: only the chosen parts go,
// with their delimiter lines; everything else stays byte for byte, as a
// strict reader (Python's email package) sees it; what cannot be cut
// safely is refused and left as it was.
#include "viewer/AttachmentRemoval.h"

#include "app/Config.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString pythonData = u"/usr/lib/python3.11/test/test_email/data/"_s;

// Gives the file with plain "\n" line ends, which headerBlock() looks for and the byte comparisons
// rely on. A file that cannot be opened gives an empty array.
QByteArray readFixture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    bytes.replace("\r\n", "\n");
    return bytes;
}

// Each leaf as the strict reader has it: "type|filename|decoded bytes in
// base64", and its defects.
struct ReadBack
{
    QStringList parts;
    QStringList defects;
    QString error;
};

// Writes the message to a file, lets the script parse it and turns its JSON answer into lists that
// can be compared. The same file is overwritten by each call, which works because the script has
// finished before the function returns.
ReadBack readWithPython(const QByteArray &message)
{
    ReadBack read;
    const QString path = TestEnvironment::base() + u"/removal.eml"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(message) < 0) {
        read.error = u"cannot write "_s + path;
        return read;
    }
    // Closing writes out what QFile still holds in its buffer; the script could otherwise read a
    // shortened message.
    file.close();
    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {QStringLiteral(QUILLOMAR_TEST_DATA "/outgoing/data/outgoing-body/readmessage.py"),
                  path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        read.error = QString::fromUtf8(python.readAllStandardError());
        return read;
    }
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (const QJsonValue &defect : json.value("defects"_L1).toArray())
        read.defects.append(defect.toString());
    for (const QJsonValue &value : json.value("parts"_L1).toArray()) {
        const QJsonObject part = value.toObject();
        // A part without a file name keeps its place as an empty field: a text part with the
        // content "Hi" reads "text/plain||SGk=".
        read.parts.append(part.value("type"_L1).toString() + u'|'
                          + part.value("filename"_L1).toString() + u'|'
                          + part.value("data"_L1).toString());
    }
    return read;
}

// The message as the viewer holds it: read from the store.
Message storedMessage(int article)
{
    // Group and article number tell the removal where the message is stored. A Message made from
    // the bytes alone is answered with NotStored, as leavesAloneWhatItMustNotCut() checks.
    return Message(Group::inbox()->messageData(article, true), Group::inbox(), article);
}

// The headers with the blank line that ends them, which the message must have: in "A: b\n\nx" the
// blank line is found at 4, and the first 6 bytes are returned.
QByteArray headerBlock(const QByteArray &message)
{
    return message.left(message.indexOf("\n\n") + 2);
}

} // namespace

class TestAttachmentRemoval : public QObject
{
    Q_OBJECT

private slots:
    // A skip here skips every test of the class, including those that build their own message.
    void initTestCase()
    {
        if (!QFile::exists(pythonData + u"msg_22.txt"_s))
            QSKIP("Python's email test data is not installed");
    }

    // Runs before each data row too, so a message shortened or locked by one test is not there for
    // the next.
    void init()
    {
        QVERIFY(startFreshStore());
        resetConfigDefaults();
    }

    // Parts are numbered from 1 and only leaves count, as in the reader's list: the image inside
    // the nested multipart of msg_13.txt is number 3, the multipart around it has no number.
    void removesOnlyTheChosenParts_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QList<int>>("remove");
        // text, image, image, text
        QTest::newRow("a middle attachment") << u"msg_22.txt"_s << QList<int>{2};
        QTest::newRow("two, the later chosen first") << u"msg_22.txt"_s << QList<int>{3, 2};
        QTest::newRow("the last part") << u"msg_22.txt"_s << QList<int>{4};
        // text, image
        QTest::newRow("the only attachment") << u"msg_07.txt"_s << QList<int>{2};
        // text, then a nested multipart of text and image
        QTest::newRow("inside a nested multipart") << u"msg_13.txt"_s << QList<int>{3};
        QTest::newRow("a part chosen twice") << u"msg_22.txt"_s << QList<int>{2, 2};
    }

    // Compares what the Python reader finds before and after the cut: the second list must be the
    // first without the chosen parts, with the same defects. Fixtures may have defects of their
    // own, so these are compared and not required to be absent.
    void removesOnlyTheChosenParts()
    {
        QFETCH(QString, fixture);
        QFETCH(QList<int>, remove);
        const QByteArray original = readFixture(pythonData + fixture);
        QVERIFY(!original.isEmpty());
        const int article = Group::inbox()->storeMessage(Message(original));
        QVERIFY(article > 0);
        const ReadBack before = readWithPython(original);
        QVERIFY2(before.error.isEmpty(), qPrintable(before.error));

        // Records message boxes from here on; a successful removal must not show one.
        MessageBoxRecorder boxes;
        const Message shown = storedMessage(article);
        QCOMPARE(removeAttachmentParts(shown, remove, nullptr), AttachmentRemoval::Removed);
        QCOMPARE(boxes.requests().size(), 0);

        const QByteArray stored = Group::inbox()->messageData(article, true);
        QVERIFY(stored.size() < original.size());
        QCOMPARE(headerBlock(stored), headerBlock(original));
        const ReadBack after = readWithPython(stored);
        QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
        QCOMPARE(after.defects, before.defects);
        QStringList expected = before.parts;
        QList<int> gone = remove;
        // Removing from the highest number down keeps the lower positions valid: for {2, 3} the
        // entries at 2 and then 1 go, whereas the other way round the second step would hit the
        // old fourth part. Sorting also brings equal numbers together, which std::unique needs to
        // reduce {2, 2} to one.
        std::sort(gone.begin(), gone.end(), std::greater<int>());
        gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
        for (const int part : std::as_const(gone))
            expected.removeAt(part - 1);
        QCOMPARE(after.parts, expected);
        // The summary follows the shortened message.
        QCOMPARE(storedMessage(article).rawData(), stored);
    }

    // A uuencoded block goes byte for byte; the text around it stays.
    void cutsAnEncodedBlockOutOfTheText()
    {
        const QByteArray message = "From: a@example.org\nSubject: block\n\nHello,\n"
                                   "begin 644 hi.txt\n#:&D*\n`\nend\nBye.\n";
        const int article = Group::inbox()->storeMessage(Message(message));
        const Message shown = storedMessage(article);
        // The message has no MIME parts of its own, yet the block is number 2, as its text counts
        // as 1. The cut takes the 29 bytes from "begin" to the newline after "end", so "Bye."
        // follows "Hello," directly.
        QCOMPARE(removeAttachmentParts(shown, {2}, nullptr), AttachmentRemoval::Removed);
        QCOMPARE(Group::inbox()->messageData(article, true),
                 QByteArray("From: a@example.org\nSubject: block\n\nHello,\nBye.\n"));
    }

    // Nothing changes where the cut is not for this message: one shown
    // decrypted or checked, one locked, one of a single part, one not
    // stored.
    void leavesAloneWhatItMustNotCut()
    {
        const QByteArray original = readFixture(pythonData + u"msg_07.txt"_s);
        const int article = Group::inbox()->storeMessage(Message(original));

        // One recorder counts through the whole test, so the expected numbers add up: one box for
        // the decrypted message, a second for the locked one, and still two at the end because the
        // last two refusals show none.
        MessageBoxRecorder boxes;
        Message decrypted = storedMessage(article);
        // The flags are set on this copy alone; the stored message is the same one that is locked
        // and tried again below.
        decrypted.setPgpFlags(true, false, false);
        QCOMPARE(removeAttachmentParts(decrypted, {2}, nullptr), AttachmentRemoval::Refused);
        QCOMPARE(boxes.requests().size(), 1);

        QVERIFY(Group::inbox()->setEntryLocked(article, true));
        QCOMPARE(removeAttachmentParts(storedMessage(article), {2}, nullptr),
                 AttachmentRemoval::Locked);
        QCOMPARE(boxes.requests().size(), 2);
        QCOMPARE(boxes.requests().last().text,
                 u"This operation may not be performed on a locked message"_s);
        QVERIFY(Group::inbox()->setEntryLocked(article, false));
        // Checked after both refusals: the stored bytes must equal the original exactly.
        QCOMPARE(Group::inbox()->messageData(article, true), original);

        const int plain = Group::inbox()->storeMessage(Message("Subject: one\n\nJust text.\n"));
        QCOMPARE(removeAttachmentParts(storedMessage(plain), {1}, nullptr),
                 AttachmentRemoval::SinglePart);
        // The same bytes as the stored article, which would have an attachment to cut, but without
        // group and article number there is nothing in the store to change.
        QCOMPARE(removeAttachmentParts(Message(original), {2}, nullptr),
                 AttachmentRemoval::NotStored);
        QCOMPARE(boxes.requests().size(), 2);
    }
};

QUILLOMAR_TEST_MAIN(TestAttachmentRemoval)
#include "tst_AttachmentRemoval.moc"
