/*
 * Checks how readBatchFile splits a file of many messages and stores them in a group. The input is
 * written by hand, by Python or by the program's own export, and what was stored is read back by
 * article number and compared byte for byte, so line ends and added empty lines count. Tests that
 * import into the inbox note its highest article first, because messages from earlier rows are
 * still there; the export test uses groups of its own. The test with files from other programs
 * needs python3.
 */
#include "mainwindow/BatchImport.h"

#include "app/Config.h"
#include "store/Group.h"
#include "store/GroupExport.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
QByteArray message(const char *subject, const QByteArray &body = "text\n")
{
    // The subject also forms the Message-ID, so different subjects give different ids.
    // message("a") is 67 bytes long and has LF line ends, the form in which messages come back
    // from the store.
    return QByteArray("From: a@example.org\nSubject: ") + subject + "\nMessage-ID: <" + subject
            + "@batch.example>\n\n" + body;
}

QByteArray counted(const char *kind, const QByteArray &text)
{
    // The count is in bytes and covers the text only, not this line: message("a") with its 67
    // bytes gets "#! rnews 0000067".
    return QByteArray("#! ") + kind + ' ' + QByteArray::number(text.size()).rightJustified(7, '0')
            + '\n' + text;
}
} // namespace

class TestBatchImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
        resetConfigDefaults();
    }

    void formats_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QByteArray>>("stored");

        const QByteArray a = message("a");
        const QByteArray b = message("b", "From the body\n");
        // The empty line before "From y" belongs to the first message, whose body becomes ">From
        // x", an empty line, and nothing of the separator. The quoting mark is not taken off.
        QTest::newRow("mailbox, blank line stays with the message before, >From kept")
                << QByteArray("From x Mon Dec 14 10:00:00 2026\n" + message("a", ">From x\n")
                              + "\nFrom y Mon Dec 14 10:00:00 2026\n" + a)
                << QList<QByteArray>{message("a", ">From x\n\n"), a};
        QTest::newRow("lines before the first separator form a message")
                << QByteArray(a + "From x Mon Dec 14 10:00:00 2026\n" + message("c"))
                << QList<QByteArray>{a, message("c")};
        QTest::newRow("no separator at all: one message") << a << QList<QByteArray>{a};
        // The body of b starts with "From ", which would separate messages in a mailbox; with a
        // count it is plain text.
        QTest::newRow("rnews counts taken byte for byte")
                << QByteArray(counted("rnews", a) + counted("rnews", b))
                << QList<QByteArray>{a, b};
        // Without a count the article runs to the next "#! rnews" line, and "From here" does not
        // end it.
        QTest::newRow("rnews batch: a From line stays in its article")
                << QByteArray("#! rnews\n" + message("n", "x\nFrom here\n") + "#! rnews\n" + a)
                << QList<QByteArray>{message("n", "x\nFrom here\n"), a};
        QTest::newRow("rmail without counts, line by line")
                << QByteArray("#! rmail\n" + a + "#! rmail\n" + message("c"))
                << QList<QByteArray>{a, message("c")};
        // Ten bytes reach only as far as "From: a@ex"; the lines up to the next separator still
        // belong to the message. A count of 0 works the same way, with the whole text coming from
        // those lines.
        QTest::newRow("count smaller than the article: the rest is appended")
                << QByteArray("#! rnews 0000010\n" + a + "#! rnews 0000000\n" + message("c"))
                << QList<QByteArray>{a, message("c")};
        QTest::newRow("count beyond the end: whatever remains")
                << QByteArray("#! rnews 0099999\n" + a) << QList<QByteArray>{a};
        QTest::newRow("Ctrl-A separated")
                << QByteArray("\x01\n" + a + "\x01\n" + message("c"))
                << QList<QByteArray>{a, message("c")};
        QTest::newRow("CR LF line ends become LF")
                << QByteArray("From x Mon Dec 14 10:00:00 2026\r\nFrom: a@example.org\r\nSubject: a\r\nMessage-ID: "
                              "<a@batch.example>\r\n\r\ntext\r\n")
                << QList<QByteArray>{a};
        // Bytes are never recoded: an 8-bit body arrives as it stood.
        QTest::newRow("8-bit bytes unchanged")
                << QByteArray("From x Mon Dec 14 10:00:00 2026\n" + message("e", "gr\xc3\xbc\xc3\x9f\n"))
                << QList<QByteArray>{message("e", "gr\xc3\xbc\xc3\x9f\n")};
        // An empty file is no error: readBatchFile still returns true and the group gains nothing.
        QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
        // 2147483647 is the largest signed 32-bit number, so adding any position in the file to it
        // in 32 bits would overflow.
        QTest::newRow("a count near 2^31 takes only what is left")
                << QByteArray("#! rnews 2147483647\n" + a) << QList<QByteArray>{a};
        // A number that does not fit is dropped and the article is read line by line. The second
        // message shows this: had the count been taken as merely large, it would have been
        // swallowed by the first.
        QTest::newRow("a count beyond 32 bits counts as none")
                << QByteArray("#! rnews 99999999999\n" + a + "#! rnews\n" + message("c"))
                << QList<QByteArray>{a, message("c")};
        // These bytes are not valid UTF-8, so a trip through decoded text would change them.
        QTest::newRow("Latin-1 body bytes unchanged")
                << QByteArray("#! rmail\n" + message("l", "caf\xe9 \xff\n"))
                << QList<QByteArray>{message("l", "caf\xe9 \xff\n")};
    }

    void formats()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<QByteArray>, stored);
        Group *group = Group::inbox();
        // The inbox fills up from row to row; only articles above this number come from the file
        // of this row.
        const int before = group->highestArticle();
        const QString path = TestEnvironment::base() + u"/batch"_s;
        QVERIFY(writeFileBytes(path, file));
        QVERIFY(readBatchFile(path, group, true, false, nullptr));
        QList<QByteArray> texts;
        for (int article = before + 1; article <= group->highestArticle(); ++article)
            texts.append(group->messageData(article, true));
        QCOMPARE(texts, stored);
    }

    // Files as another program writes them: Python's mailbox module for
    // mbox (with its ">From " quoting, 8-bit, UTF-8 and CR LF bodies) and
    // MMDF, and counted rnews and rmail batches.
    void filesWrittenByOtherPrograms_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("mbox") << u"mbox"_s;
        QTest::newRow("MMDF") << u"mmdf"_s;
        QTest::newRow("rnews") << u"rnews"_s;
        QTest::newRow("rmail") << u"rmail"_s;
    }

    void filesWrittenByOtherPrograms()
    {
        QFETCH(QString, kind);
        const QString path = TestEnvironment::base() + u"/written-"_s + kind;
        // Each message as the writer will hold it; what must come back is
        // that with LF line ends (as the store keeps every message), plus
        // the line end the format puts after it. The envelope line Python
        // writes at the start of an MMDF entry is not part of the message.
        static const char script[] = R"(
import mailbox, sys
kind, path = sys.argv[1], sys.argv[2]
bodies = [b"plain\n",
          b"From the start of a line\n>From quoted already\n",
          "gr\u00fc\u00df UTF-8\n".encode("utf-8"),
          b"caf\xe9 latin-1 \xff\n",
          b"crlf line\r\nnext\r\n"]
msgs = [b"From: a@example.org\nSubject: m%d\nMessage-ID: <py%s%d@batch.example>\n\n" % (i, kind.encode(), i) + b
        for i, b in enumerate(bodies)]
if kind in ("mbox", "mmdf"):
    box = (mailbox.mbox if kind == "mbox" else mailbox.MMDF)(path, create=True)
    for m in msgs:
        box.add(m)
    box.flush(); box.close()
    for m in msgs:
        text = m.replace(b"\r\n", b"\n")
        if kind in ("mbox", "mmdf"):
            text = b"\n".join(b">" + l if l.startswith(b"From ") else l for l in text.split(b"\n"))
        sys.stdout.buffer.write(text + b"\n" + b"\0")
else:
    with open(path, "wb") as f:
        for m in msgs:
            f.write(b"#! %s %07d\n" % (kind.encode(), len(m)) + m)
    for m in msgs:
        sys.stdout.buffer.write(m.replace(b"\r\n", b"\n") + b"\0")
)";
        QProcess python;
        python.start(u"python3"_s, {u"-c"_s, QString::fromLatin1(script), kind, path});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        QList<QByteArray> expected = python.readAllStandardOutput().split('\0');
        // Five messages with a zero byte after each split into six pieces, the last one empty.
        expected.removeLast();
        QCOMPARE(expected.size(), 5);

        Group *group = Group::inbox();
        const int before = group->highestArticle();
        QVERIFY(readBatchFile(path, group, false, false, nullptr));
        QList<QByteArray> texts;
        for (int article = before + 1; article <= group->highestArticle(); ++article)
            texts.append(group->messageData(article, true));
        QCOMPARE(texts, expected);
    }

    // What the export writes, the import reads back as the same messages.
    void exportThenImport_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("mbox") << int(ExportMbox);
        QTest::newRow("rmail") << int(ExportRmail);
        QTest::newRow("rnews") << int(ExportRnews);
        QTest::newRow("Ctrl-A") << int(ExportCtrlA);
    }

    void exportThenImport()
    {
        QFETCH(int, format);
        // Groups named after the format keep the rows apart, so the articles read back below can
        // be counted from 1.
        Group *source = Group::findOrCreate(u"Export source %1"_s.arg(format), 65, nullptr, true, false);
        Group *target = Group::findOrCreate(u"Import target %1"_s.arg(format), 65, nullptr, true, false);
        QVERIFY(source && target);
        // The second message has an 8-bit byte and a "From " line that an mbox must quote, and the
        // third lacks the line end that a separator after it needs.
        const QList<QByteArray> originals{message("x1"), message("x2", "8-bit \xe9\n\nFrom here\n"),
                                          message("x3", "no final line end")};
        for (const QByteArray &text : originals)
            QVERIFY(Group::storeIncomingMessage(source, text, false, nullptr, 0, 0));
        const QString path = TestEnvironment::base() + u"/export-%1"_s.arg(format);
        int counter = 0;
        QVERIFY(exportGroupBatch(source, path, false, counter, format, {}));
        QVERIFY(readBatchFile(path, target, false, false, nullptr));
        QList<QByteArray> back;
        for (int article = 1; article <= target->highestArticle(); ++article)
            back.append(target->messageData(article, true));
        // Must come before the loop, which uses the index of one list for the other.
        QCOMPARE(back.size(), originals.size());
        for (int i = 0; i < originals.size(); ++i) {
            QByteArray wanted = originals[i];
            if (!wanted.endsWith('\n'))
                wanted += '\n';
            // For x2 the expected body ends "\n\n>From here\n\n", and for x3 it is "no final line
            // end\n\n". The search text starts with a line end and has a space after From, so the
            // "From:" header is not touched.
            if (format == ExportMbox) {
                wanted.replace("\nFrom ", "\n>From ");
                wanted += '\n'; // the empty line before the next entry
            }
            QCOMPARE(back[i], wanted);
        }
    }

    void missingFileIsReported()
    {
        // Has to exist before the call, so that it catches the message box that the failed open
        // brings up.
        MessageBoxRecorder boxes;
        QVERIFY(!readBatchFile(TestEnvironment::base() + u"/nothing"_s, Group::inbox(), false,
                               false, nullptr));
        QCOMPARE(boxes.texts(), QStringList{u"Unable to open batch file"_s});
    }
};

QUILLOMAR_TEST_MAIN(TestBatchImport)
#include "tst_BatchImport.moc"
