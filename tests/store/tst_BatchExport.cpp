/*
 * Exports groups through Group::exportBatch or exportGroupBatch and compares the resulting files
 * with the message bytes that were stored. Each test fills a new store through storeAll or store,
 * which first makes sure the texts went in, then exports into a temporary directory of its own.
 * Counted and Ctrl-A batches are taken apart by the small parsers in the anonymous namespace,
 * while mbox files go through a Python child process. Message boxes are recorded for the whole
 * class: a test that expects one must check it and clear the recorder, because cleanup fails on
 * any that is left.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupExport.h"
#include "store/IndexCache.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreObserver.h"
#include "store/StoreSession.h"

#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "support/TestFiles.h"

#include <QGuiApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

// Batch export: each of the four formats splits back, by the format's own
// rules, into exactly the stored messages; mbox files read back through
// Python's mailbox module; the index order, removed entries, explicit lists,
// appending and the failures of opening and writing the file.

namespace {

// The id goes into both Subject and Message-ID, so texts with different ids differ even when their
// bodies are the same. The body is appended untouched, which leaves it to the caller whether the
// message ends with a line feed. The address in From is the one the mbox test later expects on the
// separator line.
QByteArray message(const QByteArray &id, const QByteArray &body)
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: batch " + id
            + "\nDate: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <" + id + "@example.org>\n\n"
            + body;
}

// Messages that keep their bytes through an mbox: no line starts with
// "From ", so nothing is quoted.
QList<QByteArray> plainFixtures()
{
    // The NUL is added as a single char because a QByteArray built from a string literal ends at
    // the first NUL, which would silently drop the rest of the body.
    const QByteArray eightBit
            = QByteArray("Caf\xc3\xa9 \xff\xfe\x80 and a NUL ") + '\0' + QByteArray(" byte\n");
    return {
            message("plain", "Hello.\n"),
            message("eight-bit", eightBit),
            // The final LF is added by the export.
            message("no-final-lf", "no line end at the end"),
            // Empty lines at the end are the message's own: an mbox reader
            // strips only the one that separates entries.
            message("trailing-blank", "ends with blank lines\n\n\n"),
            message("quoted",
                    ">From the start of a line, already quoted\nfrom lower case\n"
                    " From indented\n"),
    };
}

// Gives the form a stored text is expected to have after export: "end" becomes "end\n", while
// "end\n" stays as it is and gets no second line feed.
QByteArray withFinalLf(QByteArray text)
{
    if (!text.endsWith('\n'))
        text += '\n';
    return text;
}

// "#! rmail NNNNNNN" or "#! rnews NNNNNNN" batches: a header line with the
// byte count, then exactly that many bytes; nothing else in the file.
bool splitCountedBatch(const QByteArray &file, const QByteArray &word, QList<QByteArray> &out)
{
    // The loop jumps from header to header by the counts alone and never searches the message
    // bytes. For "#! rnews 0000005\nabcd\n" the prefix takes 9 bytes, the line feed is at 16, the
    // message is the 5 bytes from 17 on, and pos ends at 22, the size of the file.
    const QByteArray prefix = "#! " + word + ' ';
    qsizetype pos = 0;
    while (pos < file.size()) {
        const qsizetype lineEnd = file.indexOf('\n', pos);
        // A wrong count shows up here: the next position then does not start with the prefix, and
        // the whole split fails.
        if (lineEnd < 0 || !QByteArrayView(file).sliced(pos).startsWith(prefix))
            return false;
        bool ok = false;
        const QByteArray digits = file.mid(pos + prefix.size(), lineEnd - pos - prefix.size());
        const qsizetype count = digits.toLongLong(&ok);
        // The size check has to come before mid(), which would quietly return a shorter message
        // when the count reaches past the end of the file.
        if (!ok || digits.size() < 7 || lineEnd + 1 + count > file.size())
            return false;
        out.append(file.mid(lineEnd + 1, count));
        pos = lineEnd + 1 + count;
    }
    // An empty file also gets here, with nothing added to out, so callers compare the number of
    // messages as well as the result.
    return true;
}

// Ctrl-A batches: every message follows a line holding the one byte 0x01.
bool splitCtrlABatch(const QByteArray &file, QList<QByteArray> &out)
{
    static const QByteArray separator("\x01\n");
    // Text in front of the first separator makes the split fail; only a wholly empty file counts
    // as a batch of no messages.
    if (!file.startsWith(separator))
        return file.isEmpty();
    qsizetype start = separator.size();
    for (;;) {
        // The line feed before the separator is part of the search, so a 0x01 byte in the middle
        // of a line does not split a message.
        const qsizetype next = file.indexOf(QByteArray('\n' + separator), start);
        if (next < 0) {
            out.append(file.mid(start));
            return true;
        }
        // The line feed found belongs to the message and is kept. In "\x01\na\n\x01\nb\n" start is
        // 2 and next is 3, which gives "a\n"; start then becomes 6, and the rest, "b\n", is the
        // last message.
        out.append(file.mid(start, next + 1 - start));
        start = next + 1 + separator.size();
    }
}

// Picks the parser for a format. Mbox is deliberately not handled and gives false, since those
// files are read with readMboxWithPython.
bool splitBatch(int format, const QByteArray &file, QList<QByteArray> &out)
{
    switch (format) {
    case ExportRmail:
        return splitCountedBatch(file, "rmail", out);
    case ExportRnews:
        return splitCountedBatch(file, "rnews", out);
    case ExportCtrlA:
        return splitCtrlABatch(file, out);
    default:
        return false;
    }
}

// The messages of an mbox file as Python's mailbox module reads them, each
// without its "From " line. Empty and false when python3 is missing or fails.
bool readMboxWithPython(const QString &path, QList<QByteArray> &out, QString &why)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        why = QStringLiteral("python3 not found");
        return false;
    }
    // The script writes each message as a decimal length, a line feed and then the raw bytes, so
    // bodies with line feeds or NUL bytes come through the pipe unambiguously. It uses the binary
    // buffer of stdout to avoid any text encoding. With create=False a missing file raises an
    // error instead of being created as an empty mailbox.
    static const char script[] = "import mailbox, sys\n"
                                 "box = mailbox.mbox(sys.argv[1], create=False)\n"
                                 "out = sys.stdout.buffer\n"
                                 "for key in box.iterkeys():\n"
                                 "    data = box.get_bytes(key)\n"
                                 "    out.write(b'%d\\n' % len(data))\n"
                                 "    out.write(data)\n";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // A child that cannot start or runs longer than 20 seconds fails the first condition, one that
    // crashes the second, and a Python exception the third, with its traceback ending up in why.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        why = QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    const QByteArray answer = process.readAllStandardOutput();
    qsizetype pos = 0;
    while (pos < answer.size()) {
        // Undoes the script's framing: for "5\nhello" the line feed is at 1, the message is the 5
        // bytes from 2 on, and the next length would start at 7.
        const qsizetype lineEnd = answer.indexOf('\n', pos);
        const qsizetype size = answer.mid(pos, lineEnd - pos).toLongLong();
        out.append(answer.mid(lineEnd + 1, size));
        pos = lineEnd + 1 + size;
    }
    return true;
}

} // namespace

// Every test function and every data row runs between init and cleanup, so each starts with an
// empty folder, an empty directory and no recorded boxes.
class tst_BatchExport : public QObject
{
    Q_OBJECT

private:
    // Replaced by freshStore before each test; a pointer kept from an earlier test must not be
    // used again.
    Group *m_group = nullptr;
    MessageBoxRecorder m_boxes;
    std::unique_ptr<QTemporaryDir> m_dir; // fresh for every test

    // A failing QVERIFY leaves only this function, not its caller. That is why init calls it last:
    // nothing there goes on with a store that did not start.
    void freshStore()
    {
        QVERIFY(startFreshStore());
        m_group = new Group(QStringLiteral("Folder"), Group::FolderType, nullptr);
    }

    int store(Group *group, const QByteArray &text)
    {
        return group->storeRawMessage(text, false, nullptr, 0, 0);
    }

    // Stores the texts in m_group and checks that the store keeps their
    // bytes, so that the export is compared against the original messages.
    QList<int> storeAll(const QList<QByteArray> &texts)
    {
        // The first text that cannot be stored or does not read back unchanged gives an empty
        // list, so a test needs only to compare the size of the result with the number of texts.
        QList<int> articles;
        for (const QByteArray &text : texts) {
            const int article = store(m_group, text);
            if (article <= 0 || m_group->messageData(article, true) != text)
                return {};
            articles.append(article);
        }
        return articles;
    }

    QString batchPath(const char *name) const { return m_dir->filePath(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setIndexCacheClock(nullptr);
    }

    void init()
    {
        // Assigning the new directory destroys the previous one, and with it the files the last
        // test left there.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_boxes.clear();
        freshStore();
    }

    void cleanup()
    {
        // Also needed when a test stops at a failed check: the failing file operations live on
        // that test's stack, so the pointer to them has to be dropped before the next init touches
        // the store.
        FileOperations::setCurrent(nullptr);
        QVERIFY(m_boxes.noneAsked());
    }

    void countedAndCtrlABatchesSplitIntoTheMessages_data()
    {
        // The column type is int and the rows cast the enum values, because QFETCH and the row
        // data must agree on the exact type.
        QTest::addColumn<int>("format");
        QTest::newRow("rmail") << int(ExportRmail);
        QTest::newRow("rnews") << int(ExportRnews);
        QTest::newRow("Ctrl-A") << int(ExportCtrlA);
    }

    void countedAndCtrlABatchesSplitIntoTheMessages()
    {
        QFETCH(int, format);
        // In these formats a "From " line is just text.
        const QList<QByteArray> texts = plainFixtures()
                << message("from-line", "From here on it is plain text\n");
        const QList<int> articles = storeAll(texts);
        QCOMPARE(articles.size(), texts.size());

        const QString path = batchPath("batch");
        int counter = 0;
        // The second argument is the append switch; false replaces whatever the path holds.
        QVERIFY(m_group->exportBatch(path, false, counter, format));
        QCOMPARE(counter, texts.size());

        QList<QByteArray> read;
        QVERIFY(splitBatch(format, readFileBytes(path), read));
        QCOMPARE(read.size(), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            QCOMPARE(read.at(i), withFinalLf(texts.at(i)));
    }

    void rnewsCountIsSevenDigitsOfTheBytesThatFollow()
    {
        QByteArray text = message("exact", QByteArray());
        // Fills the body so that the message is exactly 1234 bytes: the headers, the x's and one
        // line feed. As the text already ends with a line feed the export adds none, and the count
        // in the header must read 0001234.
        text += QByteArray(1234 - text.size() - 1, 'x') + '\n';
        QCOMPARE(text.size(), 1234);
        QCOMPARE(storeAll({text}).size(), 1);

        const QString path = batchPath("exact.rnews");
        int counter = 0;
        QVERIFY(m_group->exportBatch(path, false, counter, ExportRnews));
        QCOMPARE(readFileBytes(path), "#! rnews 0001234\n" + text);
    }

    void ctrlALineIsTheSingleByteBeforeEachMessage()
    {
        const QByteArray text = message("one", "body without end");
        QCOMPARE(storeAll({text}).size(), 1);
        const QString path = batchPath("one.ctrla");
        int counter = 0;
        QVERIFY(m_group->exportBatch(path, false, counter, ExportCtrlA));
        // The stored body has no line end, so the file must be the two separator bytes, the text
        // and exactly one added line feed.
        QCOMPARE(readFileBytes(path), "\x01\n" + text + '\n');
    }

    void mboxReadsBackUnchangedThroughPython()
    {
        const QList<QByteArray> texts = plainFixtures();
        QCOMPARE(storeAll(texts).size(), texts.size());
        const QString path = batchPath("plain.mbox");
        int counter = 0;
        QVERIFY(m_group->exportBatch(path, false, counter, ExportMbox));

        QList<QByteArray> read;
        QString why;
        if (!readMboxWithPython(path, read, why))
            QFAIL(qPrintable(QStringLiteral("Python could not read the mbox file: ") + why));
        QCOMPARE(read.size(), texts.size());
        // Apart from the final line feed nothing may change, including the NUL and high bytes and
        // the blank lines at the end of a body.
        for (qsizetype i = 0; i < texts.size(); ++i)
            QCOMPARE(read.at(i), withFinalLf(texts.at(i)));
    }

    void mboxQuotesFromLinesAndNothingElse()
    {
        // Holds one line that needs quoting and one that is quoted already; the second must not
        // gain another ">".
        const QByteArray text = message("from-line", "first\nFrom here\n>From there\nlast\n");
        QCOMPARE(storeAll({text, message("after", "next message\n")}).size(), 2);
        const QString path = batchPath("from.mbox");
        int counter = 0;
        QVERIFY(m_group->exportBatch(path, false, counter, ExportMbox));

        // Each entry starts with its separator and ends with an empty line.
        const QByteArray file = readFileBytes(path);
        // The separator line takes its address from the message's own From header.
        QVERIFY(file.startsWith("From ann@example.org "));
        QVERIFY(file.endsWith("next message\n\n"));

        QList<QByteArray> read;
        QString why;
        if (!readMboxWithPython(path, read, why))
            QFAIL(qPrintable(QStringLiteral("Python could not read the mbox file: ") + why));
        QCOMPARE(read.size(), 2); // the quoted line did not split the message
        // The pattern begins with the line feed and has no ">", so it matches only the bare "From
        // here" line; "From: Ann" at the top has a colon and is no separator either.
        QCOMPARE(read.at(0), QByteArray(text).replace("\nFrom here", "\n>From here"));
        QCOMPARE(read.at(1), message("after", "next message\n"));
    }

    void removedEntriesAreLeftOutAndNotCounted()
    {
        const QList<QByteArray> texts
                = {message("a", "one\n"), message("b", "two\n"), message("c", "three\n")};
        const QList<int> articles = storeAll(texts);
        QCOMPARE(articles.size(), 3);
        // No flush follows, so the export itself has to pass over an entry that is only marked as
        // removed.
        QVERIFY(m_group->markRemoved(articles.at(1)));

        const QString path = batchPath("live.rmail");
        int counter = 10; // the caller's running count goes on
        QVERIFY(m_group->exportBatch(path, false, counter, ExportRmail));
        QCOMPARE(counter, 12);
        QList<QByteArray> read;
        QVERIFY(splitBatch(ExportRmail, readFileBytes(path), read));
        QCOMPARE(read, (QList<QByteArray>{texts.at(0), texts.at(2)}));
    }

    void listedArticlesInTheirOrderMissingOnesLeftOut()
    {
        const QList<QByteArray> texts = {message("a", "one\n"), message("b", "two\n")};
        const QList<int> articles = storeAll(texts);
        QCOMPARE(articles.size(), 2);

        // The numbers are read in the given group, whatever group a
        // reference names.
        Group *other = new Group(QStringLiteral("Other"), Group::FolderType, nullptr);
        // Second article first, then a number that does not exist, then a reference naming the
        // empty group "Other". Since nothing was stored in that group, getting text "a" back shows
        // that only the article number of a reference is used.
        const QList<MessageRef> list
                = {MessageRef(m_group, articles.at(1)), MessageRef(m_group, 999),
                   MessageRef(other, articles.at(0))};
        const QString path = batchPath("listed.rnews");
        int counter = 0;
        QVERIFY(exportGroupBatch(m_group, path, false, counter, ExportRnews, list));
        // The counter goes up for each listed reference, while the file gets two messages: a
        // missing one shows a box but neither stops the export nor makes it fail.
        QCOMPARE(counter, 3); // the missing one was attempted
        QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Message does not exist")});
        m_boxes.clear();

        QList<QByteArray> read;
        QVERIFY(splitBatch(ExportRnews, readFileBytes(path), read));
        QCOMPARE(read, (QList<QByteArray>{texts.at(1), texts.at(0)}));
    }

    void appendKeepsEarlierGroupsAndReplaceDoesNot()
    {
        const QByteArray first = message("first", "in the first group\n");
        QCOMPARE(storeAll({first}).size(), 1);
        Group *second = new Group(QStringLiteral("Second"), Group::FolderType, nullptr);
        const QByteArray other = message("second", "in the second group\n");
        QVERIFY(store(second, other) > 0);

        const QString path = batchPath("groups.ctrla");
        // The old content does not begin with a separator, so the split below would fail if the
        // first export appended to it instead of replacing it.
        QVERIFY(writeFileBytes(path, "old content that must go\n"));
        int counter = 0;
        QVERIFY(m_group->exportBatch(path, false, counter, ExportCtrlA));
        QVERIFY(second->exportBatch(path, true, counter, ExportCtrlA));
        QCOMPARE(counter, 2);
        QList<QByteArray> read;
        QVERIFY(splitBatch(ExportCtrlA, readFileBytes(path), read));
        QCOMPARE(read, (QList<QByteArray>{first, other}));
        // No temporary file is left beside the batch.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("groups.ctrla")});
    }

    void cancelledFormatWritesNothing()
    {
        QCOMPARE(storeAll({message("a", "one\n")}).size(), 1);
        const QString path = batchPath("cancelled");
        int counter = 0;
        // Cancelling counts as success: true is returned, but the counter stays 0 and no file is
        // created although the folder has a message.
        QVERIFY(m_group->exportBatch(path, false, counter, ExportCancelled));
        QCOMPARE(counter, 0);
        QVERIFY(!QFile::exists(path));
    }

    void everyFiftiethMessageMovesTheProgressBar()
    {
        QList<QByteArray> texts;
        for (int i = 0; i < 60; ++i)
            texts.append(message(QByteArray::number(i), "x\n"));
        QCOMPARE(storeAll(texts).size(), 60);
        struct ProgressRecorder : StoreObserver
        {
            void progressChanged(int value) override { values.append(value); }
            QList<int> values;
        } progress;
        // 30 plus 60 messages gives 90. The running count reaches 50 with the twentieth message
        // and stays short of 100, so a single report is expected.
        int counter = 30;
        QVERIFY(m_group->exportBatch(batchPath("many"), false, counter, ExportRnews));
        QCOMPARE(counter, 90);
        // 50 was the only multiple of 50 passed.
        QCOMPARE(progress.values, QList<int>{50});
    }

    void unopenableFileFails()
    {
        QCOMPARE(storeAll({message("a", "one\n")}).size(), 1);
        int counter = 0;
        // Replacing and appending are both tried, as each has to report a file it cannot open. The
        // counter stays at 0 because no message is reached.
        QVERIFY(!m_group->exportBatch(m_dir->filePath(QStringLiteral("missing/dir/batch")), false,
                                      counter, ExportRmail));
        QVERIFY(!m_group->exportBatch(m_dir->filePath(QStringLiteral("missing/dir/batch")), true,
                                      counter, ExportRmail));
        QCOMPARE(m_boxes.texts(),
                 QStringList(2, QStringLiteral("Unable to open batch file for writing")));
        m_boxes.clear();
        QCOMPARE(counter, 0);
    }

    void failedReplacementKeepsTheOldFile()
    {
        QCOMPARE(storeAll({message("a", "one\n")}).size(), 1);
        const QString path = batchPath("kept");
        QVERIFY(writeFileBytes(path, "the user's old file\n"));
        // A replacing export puts its result in place with a rename; making just that step fail
        // shows what is left when the new content was written but could not take over.
        FailingFileOperations failing(FailingFileOperations::Rename, EIO);
        FileOperations::setCurrent(&failing);
        int counter = 0;
        QVERIFY(!m_group->exportBatch(path, false, counter, ExportRmail));
        // The real operations are put back before the results are examined, so the checks below do
        // not run on the failing ones.
        FileOperations::setCurrent(nullptr);
        // Proves that the export met the injected error; otherwise it could have failed for some
        // other reason.
        QVERIFY(failing.failures() > 0);
        QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Unable to write batch file")});
        m_boxes.clear();
        QCOMPARE(readFileBytes(path), QByteArray("the user's old file\n"));
        // Hidden files are listed too, so a temporary file left behind by the failed export would
        // show up here.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kept")});
    }

    void writeErrorIsReportedNotSwallowed()
    {
        // A full disk: every write to /dev/full fails with ENOSPC.
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("/dev/full is not available");
        QCOMPARE(storeAll({message("a", "one\n")}).size(), 1);
        int counter = 0;
        // Append mode writes to the named file itself. Opening the device works and only the
        // writing fails, so the box must be the one for writing, not the one for opening.
        QVERIFY(!m_group->exportBatch(QStringLiteral("/dev/full"), true, counter, ExportRnews));
        QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Unable to write batch file")});
        m_boxes.clear();
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// rather than in a header.
QUILLOMAR_TEST_MAIN(tst_BatchExport)
#include "tst_BatchExport.moc"
