#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/OnlineState.h"
#include "store/BinRecord.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include "app/SafeFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QGuiApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>

#include <utility>

// Storing messages: what one store writes (bin record, overview line, index
// entry, Message-ID, counts and signals), the entry it builds, the
// incoming-mail rule for header-only copies, news articles with their Xref
// line, reading back through the handles the flush closes, and the marker
// that tells a later start to recover.

namespace {

quint32 fakeNow = 0;
quint32 fakeClock()
{
    return fakeNow;
}

QByteArray simpleMessage(const QByteArray &id, const QByteArray &extraHeaders = {},
                         const QByteArray &body = "Hello.\n")
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: greeting\n"
           "Date: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <"
            + id + ">\n" + extraHeaders + "\n" + body;
}

// The process's own write counters: bytes handed to write calls (wchar)
// and bytes it caused to be written to the disk (write_bytes, counted as
// pages are dirtied). Both zero when /proc cannot be read.
struct WriteCounters
{
    qint64 handed = 0;
    qint64 toDisk = 0;
};

WriteCounters writeCounters()
{
    WriteCounters counters;
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return counters;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            counters.handed = line.mid(6).trimmed().toLongLong();
        else if (line.startsWith("write_bytes:"))
            counters.toDisk = line.mid(12).trimmed().toLongLong();
    }
    return counters;
}

// Message n of a growing folder: its own Message-ID, about 1.5 KB.
QByteArray growingMessage(int n)
{
    QByteArray text = "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: message "
            + QByteArray::number(n) + "\nDate: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <"
            + QByteArray::number(n) + ".grow@example.org>\n\n";
    for (int line = 0; line < 24; ++line)
        text += "Line " + QByteArray::number(line) + " of message " + QByteArray::number(n * 7919)
                + ", which says a little more than nothing.\n";
    return text;
}

// Syncs nothing: the growth test stores 20,000 messages, and what it
// measures is what is written, not when it reaches the platter.
class NoSyncOperations : public FileOperations
{
public:
    int fsync(int) override { return 0; }
};

// Records which files were synced and written in place, in order.
class RecordingOperations : public FileOperations
{
public:
    QStringList calls;

    int fsync(int fd) override
    {
        calls.append(QStringLiteral("sync ") + nameOf(fd));
        return FileOperations::fsync(fd);
    }
    qint64 pwrite(int fd, const char *data, qint64 size, qint64 offset) override
    {
        calls.append(QStringLiteral("write ") + nameOf(fd));
        return FileOperations::pwrite(fd, data, size, offset);
    }

private:
    static QString nameOf(int fd)
    {
        return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)))
                .fileName();
    }
};

QStringList overviewLines(Group *group)
{
    QStringList lines;
    group->readOverviewLines(lines);
    return lines;
}

} // namespace

class tst_Storing : public QObject
{
    Q_OBJECT

private:
    Group *m_folder = nullptr;
    // Every box is answered; a test that expects none checks it is empty.
    MessageBoxRecorder m_boxes;

    // A fresh store in a fresh configuration directory.
    void freshStore()
    {
        m_folder = startFreshStoreWithFolder();
        QVERIFY(m_folder);
    }

    // Throws the in-memory store away and loads it from disk again.
    void reloadStore()
    {
        m_folder = reloadStoreKeeping(m_folder);
        QVERIFY(m_folder);
    }

    // Appends bytes to the bin of the day, as a store the kill cut short
    // would have.
    void appendToBin(const QByteArray &bytes)
    {
        m_folder->closeCachedBin();
        m_folder->closeOverviewFile();
        QFile file(m_folder->binPath(QDate::currentDate().day()));
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Forgets the store in memory without a flush, as a kill does, and
    // starts it again as the program does, recovery included.
    void restartAfterKill()
    {
        const int folderId = m_folder->id();
        m_folder->closeCachedBin();
        m_folder->closeOverviewFile();
        for (int i = 0; i < IndexCacheSlot::SlotCount; ++i)
            indexCacheSlot(i)->clear();
        Group::clearRegistry();
        resetStoreSession();
        QVERIFY(storeNeedsRecovery());
        QVERIFY(readGroupsIndex(false));
        QVERIFY(loadMessageIdDatabase());
        QVERIFY(recoverUnflushedStore());
        QVERIFY(!storeNeedsRecovery());
        m_folder = Group::byId(folderId);
        QVERIFY(m_folder);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setIndexCacheClock(nullptr);
    }

    void init()
    {
        m_boxes.clear();
        freshStore();
    }

    void cleanup()
    {
        FileOperations::setCurrent(nullptr);
        setIndexCacheClock(nullptr);
        QVERIFY(m_boxes.noneAsked());
    }

    // A stored article's cross-reference line takes the place of the
    // header's own Xref field (any case, with its continuation lines) or
    // joins the header at its end; text in the body that looks like the
    // field is never touched, and the body is left as it was.
    void xrefLineTakesTheFieldsPlace_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray ours = "Xref: tovrel a.b:7";
        QTest::newRow("field first") << QByteArray("Xref: host a.b:1\nSubject: s\n\nbody\n")
                                     << QByteArray(ours + "\nSubject: s\n\nbody\n");
        QTest::newRow("field in the middle, lower case")
                << QByteArray("Subject: s\nxref: host a.b:1\nFrom: f\n\nbody\n")
                << QByteArray("Subject: s\n" + ours + "\nFrom: f\n\nbody\n");
        QTest::newRow("field last, continued")
                << QByteArray("Subject: s\nXREF: host a.b:1\n\tc.d:2\n\nbody\n")
                << QByteArray("Subject: s\n" + ours + "\n\nbody\n");
        QTest::newRow("no field: joins the header")
                << QByteArray("Subject: s\n\nbody\n")
                << QByteArray("Subject: s\n" + ours + "\n\nbody\n");
        QTest::newRow("only the body has it")
                << QByteArray("Subject: s\nX-Ref: no\n\nXref: host a.b:1\nsee xref: x\n")
                << QByteArray("Subject: s\nX-Ref: no\n" + ours
                              + "\n\nXref: host a.b:1\nsee xref: x\n");
        QTest::newRow("the name inside another field's value")
                << QByteArray("Subject: about xref: things\n\nbody\n")
                << QByteArray("Subject: about xref: things\n" + ours + "\n\nbody\n");
        QTest::newRow("headers only, no final line end")
                << QByteArray("Subject: s\nFrom: f") << QByteArray("Subject: s\nFrom: f\n" + ours + "\n");
        QTest::newRow("headers only, field last without a line end")
                << QByteArray("Subject: s\nXref: host a.b:1") << QByteArray("Subject: s\n" + ours);
        QTest::newRow("empty line first") << QByteArray("\n\nXref: host a.b:1\n")
                                          << QByteArray("\n" + ours + "\n\nXref: host a.b:1\n");
        QTest::newRow("empty text") << QByteArray() << QByteArray(ours + "\n");
    }

    void xrefLineTakesTheFieldsPlace()
    {
        QFETCH(QByteArray, text);
        setXrefHeader(text, "Xref: tovrel a.b:7");
        QTEST(text, "expected");
    }

    // The index keeps unsigned 32-bit times: a date before 1970 is stored
    // as no date, never wrapped round to sort among mail from 2036 to 2106.
    void datesTheIndexCannotHoldAreNoDate_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<quint32>("date");
        QTest::addColumn<quint32>("received");
        QTest::newRow("1950") << QByteArray("Date: Sat, 4 Feb 1950 22:00:00 -0500\n") << 0u << 0u;
        QTest::newRow("last second of 1969")
                << QByteArray("Date: Wed, 31 Dec 1969 23:59:59 +0000\n") << 0u << 0u;
        QTest::newRow("1850") << QByteArray("Date: Wed, 2 Jan 1850 10:00:00 +0000\n") << 0u << 0u;
        QTest::newRow("no date") << QByteArray() << 0u << 0u;
        QTest::newRow("after 2038, received before 1970")
                << QByteArray("Received: from x by y; Fri, 1 Jan 1960 00:00:00 +0000\n"
                              "Date: Sat, 1 Jan 2050 00:00:00 +0000\n")
                << 2524608000u << 0u;
    }

    void datesTheIndexCannotHoldAreNoDate()
    {
        QFETCH(QByteArray, headers);
        QFETCH(quint32, date);
        QFETCH(quint32, received);
        const QByteArray bytes = "From: Ann <ann@example.org>\nSubject: old\n" + headers
                + "Message-ID: <old@example.org>\n\nHello.\n";
        const int article = m_folder->storeRawMessage(bytes, false, nullptr, 0, 0);
        QVERIFY(article > 0);
        const auto entry = m_folder->findEntry(article, true);
        QVERIFY(entry);
        QCOMPARE(entry->date, date);
        QCOMPARE(entry->received, received);
    }

    void firstStoreWritesEveryPart()
    {
        QSignalSpy added(m_folder, qOverload<Group *, int>(&Group::messageAdded));
        // CRs are dropped when the message is built: the store keeps LF only.
        const QByteArray crlf
                = QByteArray(simpleMessage("first@example.org")).replace("\n", "\r\n");
        const int article = m_folder->storeRawMessage(crlf, false, nullptr, 0, 0);
        QCOMPARE(article, 1);
        QCOMPARE(m_folder->highestArticle(), 1);
        QCOMPARE(m_folder->messageCount(), 1);
        QCOMPARE(m_folder->unreadCount(), 1);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(1).toInt(), 1);
        QVERIFY(m_folder->hasFlag(Group::UnseenArrivals));

        const auto entry = m_folder->findEntry(1, true);
        QVERIFY(entry);
        QCOMPARE(entry->bin, QDate::currentDate().day());
        QVERIFY(entry->hasFlag(IndexEntry::StoredMark));
        QVERIFY(!entry->hasFlag(IndexEntry::Read));
        QCOMPARE(entry->date, 1717488000u);
        QCOMPARE(m_folder->messageData(1, true), simpleMessage("first@example.org"));

        QCOMPARE(overviewLines(m_folder).size(), 1);
        QVERIFY(overviewLines(m_folder).at(0).startsWith(QLatin1String("1\tgreeting\t")));
        QCOMPARE(findMessagesById(QStringLiteral("<first@example.org>")),
                 QList<MessageRef>{MessageRef(m_folder, 1)});

        // Everything survives a reload from disk.
        reloadStore();
        QCOMPARE(m_folder->messageCount(), 1);
        QCOMPARE(m_folder->messageData(1, true), simpleMessage("first@example.org"));
    }

    void givenArticleNumbers()
    {
        QCOMPARE(m_folder->storeRawMessage(simpleMessage("a@x"), false, nullptr, 0, 10,
                                           {.read = true}),
                 10);
        QCOMPARE(m_folder->highestArticle(), 10);
        // A read, unflagged message does not count as an unseen arrival.
        QVERIFY(!m_folder->hasFlag(Group::UnseenArrivals));
        QCOMPARE(m_folder->storeRawMessage(simpleMessage("b@x"), false, nullptr, 0, 0,
                                           {.read = true}),
                 11);
    }

    void entryFlags_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<quint32>("expected");
        QTest::addColumn<quint32>("absent");

        const quint32 attachments = IndexEntry::Attachments;
        QTest::newRow("multipart/alternative has attachments")
                << QByteArray("Content-Type: multipart/alternative; boundary=x\n")
                << QByteArray("--x\n\nhi\n--x--\n") << attachments << 0u;
        QTest::newRow("text/plain alone has none") << QByteArray("Content-Type: text/plain\n")
                                                   << QByteArray("hi\n") << 0u << attachments;
        QTest::newRow("uuencoded block")
                << QByteArray() << QByteArray("see\nbegin 644 a.bin\nM\nend\n") << attachments
                << 0u;
        QTest::newRow("end before begin is no block")
                << QByteArray() << QByteArray("x\nend\nbegin 644 a.bin\nM\n") << 0u << attachments;
        QTest::newRow("yEnc block")
                << QByteArray() << QByteArray("x\n=ybegin line=128 name=a\nabc\n=yend\n")
                << attachments << 0u;
        QTest::newRow("high importance")
                << QByteArray("Importance:  High \n") << QByteArray("x\n")
                << quint32(IndexEntry::HighImportance) << quint32(IndexEntry::LowImportance);
        QTest::newRow("low importance")
                << QByteArray("Importance: low\n") << QByteArray("x\n")
                << quint32(IndexEntry::LowImportance) << quint32(IndexEntry::HighImportance);
    }

    void entryFlags()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, body);
        QFETCH(quint32, expected);
        QFETCH(quint32, absent);
        const int article
                = m_folder->storeRawMessage(simpleMessage("f@x", headers, body), false, nullptr, 0,
                                            0, {.replied = true, .flagged = true, .junk = true});
        QVERIFY(article > 0);
        const auto entry = m_folder->findEntry(article, true);
        QVERIFY(entry);
        QCOMPARE(entry->flags & expected, expected);
        QCOMPARE(entry->flags & absent, 0u);
        QCOMPARE(entry->flags & (IndexEntry::Replied | IndexEntry::Flagged | IndexEntry::Junk),
                 quint32(IndexEntry::Replied | IndexEntry::Flagged | IndexEntry::Junk));
        QCOMPARE(m_folder->flaggedCount(), 1);
    }

    void compressionRoundTrip_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("default threshold compresses") << 50 << true;
        QTest::newRow("threshold 0 stores plain") << 0 << false;
    }

    void compressionRoundTrip()
    {
        QFETCH(int, threshold);
        QFETCH(bool, compressed);
        setConfigInt(Cfg::CompressionThreshold, threshold);
        const QByteArray body = QByteArray("all work and no play\n").repeated(500);
        const QByteArray text = simpleMessage("c@x", {}, body);
        const int article = m_folder->storeRawMessage(text, false, nullptr, 0, 0);
        setConfigInt(Cfg::CompressionThreshold, 50);
        const auto entry = m_folder->findEntry(article, true);
        QVERIFY(entry);
        QCOMPARE(entry->hasFlag(IndexEntry::Compressed), compressed);
        QCOMPARE(entry->originalSize, quint32(text.size()));
        reloadStore();
        QCOMPARE(m_folder->messageData(article, true), text);
    }

    // The rule that keeps a stranger from deleting mail: a complete message
    // replaces a stored header-only copy of the same Message-ID only when
    // both came from the same account, and never one in an IMAP folder.
    void headerOnlyCopies_data()
    {
        QTest::addColumn<int>("copyAccount");
        QTest::addColumn<int>("arrivingAccount");
        QTest::addColumn<bool>("imapCopy");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("same account replaces") << 7 << 7 << false << true;
        QTest::newRow("stranger with forged ID deletes nothing") << 7 << 8 << false << false;
        QTest::newRow("message without account deletes nothing") << 7 << 0 << false << false;
        QTest::newRow("copy in an IMAP folder stays") << 7 << 7 << true << false;
    }

    void headerOnlyCopies()
    {
        QFETCH(int, copyAccount);
        QFETCH(int, arrivingAccount);
        QFETCH(bool, imapCopy);
        QFETCH(bool, replaced);

        Account first(7, Account::Pop3);
        Account second(8, Account::Pop3);
        Account imapAccount(9, Account::OfflineImap);
        Account *copyOwner = Account::find(copyAccount);
        Group *holder = m_folder;
        if (imapCopy)
            holder = Group::findOrCreate(QStringLiteral("INBOX.x"), Group::ImapFolderType,
                                         &imapAccount, true, false);
        QVERIFY(holder);
        const QByteArray headers = simpleMessage("shared@example.org", {}, {});
        const int copy = holder->storeRawMessage(headers, true, copyOwner, 1, 0);
        QVERIFY(copy > 0);
        QCOMPARE(holder->messageCount(), 1);

        Group *inbox = Group::inbox();
        QVERIFY(inbox);
        const QByteArray full = simpleMessage("shared@example.org", {}, "The whole text.\n");
        QVERIFY(Group::storeIncomingMessage(inbox, full, false, Account::find(arrivingAccount), 2,
                                            0, {.filterAsMail = true}));
        QCOMPARE(inbox->messageCount(), 1);
        QCOMPARE(holder->hasMessage(copy), !replaced);
        QCOMPARE(holder->messageCount(), replaced ? 0 : 1);
    }

    void newsArticleInTwoGroups()
    {
        Account news(3, Account::Nntp);
        Group *first = new Group(QStringLiteral("comp.lang.c"), Group::NewsgroupType, nullptr);
        Group *second = new Group(QStringLiteral("comp.std.c"), Group::NewsgroupType, nullptr);
        const QByteArray text = simpleMessage("news@x",
                                              "Newsgroups: comp.lang.c, comp.std.c\n"
                                              "Xref: server comp.lang.c:77 comp.std.c:5\n");
        QVERIFY(Group::storeNewsArticle(text, false, &news, 0, {.filterAsNews = true}));
        QCOMPARE(first->messageCount(), 1);
        QCOMPARE(second->messageCount(), 0);
        const QByteArray stored = first->messageData(1, true);
        QVERIFY2(stored.contains("\nXref: tovrel comp.lang.c:1 comp.std.c:1\n"),
                 stored.constData());
        QVERIFY(!stored.contains("server"));
        QCOMPARE(first->findEntry(1, true)->remoteId, 77u);
        // The same article again is known and stored nowhere.
        QVERIFY(Group::storeNewsArticle(text, false, &news, 0, {.filterAsNews = true}));
        QCOMPARE(first->messageCount(), 1);
        QCOMPARE(second->messageCount(), 0);
    }

    void xrefHeader_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("folded header replaced")
                << QByteArray("A: 1\nXref: a:1\n b:2\nB: 2\n\nbody\n")
                << QByteArray("A: 1\nXref: tovrel g:3\nB: 2\n\nbody\n");
        QTest::newRow("no header: last header line")
                << QByteArray("A: 1\nB: 2\n\nbody\nXref: not a header\n")
                << QByteArray("A: 1\nB: 2\nXref: tovrel g:3\n\nbody\nXref: not a header\n");
        QTest::newRow("headers only, no empty line")
                << QByteArray("A: 1\nB: 2") << QByteArray("A: 1\nB: 2\nXref: tovrel g:3\n");
        QTest::newRow("first line, any case") << QByteArray("XREF: x:1\nA: 1\n\nb\n")
                                              << QByteArray("Xref: tovrel g:3\nA: 1\n\nb\n");
    }

    void xrefHeader()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        setXrefHeader(text, "Xref: tovrel g:3");
        QCOMPARE(text, expected);
    }

    // With FlushMail (as every fetch stores): the record is on the disk
    // before the index names it, the index entry is appended in place
    // rather than the index rewritten, and the index and the bin's append
    // handle stay for the next message.
    void flushMailSyncsTheRecordThenAppendsTheEntry()
    {
        QVERIFY(configBool(Cfg::FlushMail));
        for (int n = 0; n < 3; ++n) {
            QVERIFY(m_folder->storeRawMessage(growingMessage(n), false, nullptr, 0, 0) > 0);
            QVERIFY(m_folder->closeIdleFiles(true));
        }
        const QByteArray before = readFileBytes(m_folder->indexPath());
        QCOMPARE(before.size(), 3 * IndexEntry::Size);
        const QString bin = QStringLiteral("Bin%1").arg(QDate::currentDate().day());

        RecordingOperations recording;
        FileOperations::setCurrent(&recording);
        const int article = m_folder->storeRawMessage(growingMessage(3), false, nullptr, 0, 0);
        QVERIFY(m_folder->closeIdleFiles(true));
        FileOperations::setCurrent(nullptr);
        QVERIFY(article > 0);

        QCOMPARE(recording.calls, (QStringList{QStringLiteral("sync ") + bin,
                                               QStringLiteral("write Index")}));
        const QByteArray after = readFileBytes(m_folder->indexPath());
        QCOMPARE(after.size(), 4 * IndexEntry::Size);
        QCOMPARE(after.left(before.size()), before);
        QCOMPARE(IndexEntry::fromBytes(after.constData() + 3 * IndexEntry::Size).articleNumber,
                 article);
        QVERIFY(loadedIndexSlot(m_folder));
        QVERIFY(!loadedIndexSlot(m_folder)->isChanged());
        QVERIFY(m_folder->cachedBin());
    }

    // Keeping the append handles open across the flushes of a fetch must
    // leave the same files as closing them after every message: the same
    // records at the same offsets, the same entries and overview lines, all
    // read back from the disk after the store is loaded again.
    void keptHandlesStoreWhatClosedHandlesStore()
    {
        QVERIFY(configBool(Cfg::FlushMail));
        auto *closing = new Group(QStringLiteral("Closing"), Group::FolderType, nullptr);
        const int closingId = closing->id();
        constexpr int Count = 6;
        for (int n = 0; n < Count; ++n) {
            QVERIFY(m_folder->storeRawMessage(growingMessage(n), false, nullptr, 0, 0,
                                              {.read = n % 2 == 0})
                    > 0);
            QVERIFY(m_folder->closeIdleFiles(true));
            QVERIFY(closing->storeRawMessage(growingMessage(n), false, nullptr, 0, 0,
                                             {.read = n % 2 == 0})
                    > 0);
            QVERIFY(closing->closeIdleFiles(true));
            closing->closeCachedBin();
            closing->closeOverviewFile();
        }
        QVERIFY(m_folder->cachedBin());
        reloadStore();
        closing = Group::byId(closingId);
        QVERIFY(closing);
        QCOMPARE(m_folder->messageCount(), Count);
        QCOMPARE(closing->messageCount(), Count);
        const int day = QDate::currentDate().day();
        QCOMPARE(readFileBytes(m_folder->binPath(day)).size(),
                 readFileBytes(closing->binPath(day)).size());
        QCOMPARE(overviewLines(m_folder), overviewLines(closing));
        for (int article = 1; article <= Count; ++article) {
            const auto kept = m_folder->findEntry(article, false);
            const auto closed = closing->findEntry(article, false);
            QVERIFY(kept && closed);
            QCOMPARE(kept->recordOffset, closed->recordOffset);
            QCOMPARE(kept->storedSize, closed->storedSize);
            QCOMPARE(kept->originalSize, closed->originalSize);
            QCOMPARE(kept->flags, closed->flags);
            QCOMPARE(m_folder->messageData(article, false), closing->messageData(article, false));
            QCOMPARE(m_folder->messageData(article, false), growingMessage(article - 1));
        }
    }

    // The forced flush after each message leaves the handles open until
    // they have gone 6 seconds without being opened, then closes them.
    void forcedFlushClosesHandlesOnceIdle()
    {
        fakeNow = 1000000;
        setIndexCacheClock(fakeClock);
        QVERIFY(m_folder->storeRawMessage(simpleMessage("f@x"), false, nullptr, 0, 0) > 0);
        QVERIFY(m_folder->closeIdleFiles(true));
        QVERIFY(m_folder->cachedBin());
        fakeNow += 5;
        QVERIFY(m_folder->closeIdleFiles(true));
        QVERIFY(m_folder->cachedBin());
        fakeNow += 1;
        QVERIFY(m_folder->closeIdleFiles(true));
        QVERIFY(!m_folder->cachedBin());
        QVERIFY(!m_folder->closeOverviewFile());
    }

    // Storing one message at a time with FlushMail costs the same in a
    // folder of 20,000 messages as in an empty one. The process's write
    // counters, less the message's own record, are compared between the
    // second thousand messages and the last thousand: rewriting the index
    // for every message (80 bytes per message in the folder) would make the
    // last thousand cost about 1.5 MB each.
    void bytesWrittenPerMessageStayFlatAsTheFolderGrows()
    {
        QVERIFY(configBool(Cfg::FlushMail));
        NoSyncOperations noSync;
        FileOperations::setCurrent(&noSync);
        constexpr int Total = 20000;
        constexpr int Window = 1000;
        // The second thousand messages and the last thousand.
        struct Span
        {
            WriteCounters start;
            qint64 records = 0; // the records' own bytes in the bin
            double handed = 0;
            double toDisk = 0;
        };
        Span early;
        Span late;
        const auto measureFrom = [](Span &window) { window.start = writeCounters(); };
        const auto measureTo = [](Span &window) {
            const WriteCounters end = writeCounters();
            window.handed = double(end.handed - window.start.handed - window.records) / Window;
            window.toDisk = double(end.toDisk - window.start.toDisk - window.records) / Window;
        };
        for (int n = 0; n < Total; ++n) {
            if (n == Window)
                measureFrom(early);
            if (n == Total - Window)
                measureFrom(late);
            const int article = m_folder->storeRawMessage(growingMessage(n), false, nullptr, 0, 0);
            QVERIFY(article > 0);
            QVERIFY(m_folder->closeIdleFiles(true));
            Span *window = nullptr;
            if (n >= Total - Window)
                window = &late;
            else if (n >= Window && n < 2 * Window)
                window = &early;
            if (window) {
                const auto entry = m_folder->findEntry(article, false);
                QVERIFY(entry);
                window->records += BinFormat::HeaderSize + entry->storedSize;
            }
            if (n == 2 * Window - 1)
                measureTo(early);
        }
        measureTo(late);
        FileOperations::setCurrent(nullptr);
        QCOMPARE(m_folder->messageCount(), Total);
        qInfo("bytes per message beside the record: handed to write %.0f then %.0f, "
              "to the disk %.0f then %.0f",
              early.handed, late.handed, early.toDisk, late.toDisk);

        // Handed to write: the overview line, the index entry and the
        // Message-ID line, the same for every message.
        QVERIFY2(late.handed <= early.handed * 1.1 + 64,
                 qPrintable(QStringLiteral("%1 then %2").arg(early.handed).arg(late.handed)));
        QVERIFY(late.handed < 1024);
        // To the disk: whole pages as they are dirtied; at most a few pages
        // per message whatever the folder's size (16 KB is four pages).
        QVERIFY2(late.toDisk <= qMax(early.toDisk * 2, 4096.0) + 4096,
                 qPrintable(QStringLiteral("%1 then %2").arg(early.toDisk).arg(late.toDisk)));
        QVERIFY(late.toDisk < 16384);
    }

    // A burst of stores keeps the handles open; the flush closes them only
    // 6 seconds after they were last opened for appending.
    void flushClosesIdleHandles()
    {
        fakeNow = 1000000;
        setIndexCacheClock(fakeClock);
        QVERIFY(m_folder->storeRawMessage(simpleMessage("h@x"), false, nullptr, 0, 0) > 0);
        QVERIFY(m_folder->cachedBin());
        fakeNow += 2;
        QVERIFY(flushAllGroups(false));
        QVERIFY(m_folder->cachedBin());
        fakeNow += 5;
        QVERIFY(flushAllGroups(false));
        QVERIFY(!m_folder->cachedBin());
        // Idle for more than 5 seconds: the index was written and freed.
        QVERIFY(!loadedIndexSlot(m_folder));
    }

    void headerOnlyFetchWhileOffline()
    {
        Account pop(5, Account::Pop3);
        const QByteArray headers = simpleMessage("ho@x", {}, {});
        const int article = m_folder->storeRawMessage(headers, true, &pop, 3, 0);
        QSignalSpy fetched(m_folder, &Group::messageFetched);
        setOnline(false);
        // Offline: the stored headers are delivered at once.
        QVERIFY(m_folder->fetchMessage(article));
        setOnline(true);
        QCOMPARE(fetched.count(), 1);
        QCOMPARE(fetched.at(0).at(0).value<Group *>(), m_folder);
        // Online, bodies fetched automatically, but the account has no
        // engine: nothing can be delivered.
        QVERIFY(!m_folder->fetchMessage(article));
        QCOMPARE(fetched.count(), 1);
    }

    void replacingTheText()
    {
        const QByteArray headers = simpleMessage("r@x", {}, {});
        const int article = m_folder->storeRawMessage(headers, true, nullptr, 0, 0);
        const QByteArray full = simpleMessage("r@x", "Content-Type: multipart/mixed; boundary=q\n",
                                              "--q\n\nx\n--q--\n");
        QVERIFY(m_folder->replaceMessage(article, full, false));
        QCOMPARE(m_folder->messageData(article, true), full);
        const auto entry = m_folder->findEntry(article, true);
        QVERIFY(!entry->hasFlag(IndexEntry::HeadersOnly));
        QVERIFY(entry->hasFlag(IndexEntry::Attachments));
        reloadStore();
        QCOMPARE(m_folder->messageData(article, true), full);
    }

    // Mail from outside never keeps the program's private headers (they
    // would choose the recipients of the user's outgoing mail), whether it
    // arrives whole or as a body fetched later.
    void receivedMessagesLosePrivateHeaders_data()
    {
        QTest::addColumn<bool>("laterBody");
        QTest::newRow("a received message") << false;
        QTest::newRow("a body fetched after its headers") << true;
    }

    void receivedMessagesLosePrivateHeaders()
    {
        QFETCH(bool, laterBody);
        const QByteArray hostile = simpleMessage(
                "p@x", "X-TOVREL-RCPT-TO: mallory@example.net\nx-tovrel-mail-from: a@x\n"
                       " continued@x\nX-Tovrel-Sign: 1\n");
        const QByteArray clean = simpleMessage("p@x");
        int article = 0;
        if (laterBody) {
            article = m_folder->storeRawMessage(clean.left(clean.indexOf("\n\n") + 1), true,
                                                nullptr, 0, 0);
            QByteArray body = hostile;
            m_folder->slotMessageFetched(m_folder, article, body);
        } else {
            QVERIFY(Group::storeIncomingMessage(m_folder, hostile, false, nullptr, 0, 0,
                                                {.filterAsMail = true}));
            article = m_folder->allArticles().constLast();
        }
        QCOMPARE(m_folder->messageData(article, true), clean);
    }

    void fetchedBodyWithAnotherIdIsRefused()
    {
        const int article
                = m_folder->storeRawMessage(simpleMessage("mine@x", {}, {}), true, nullptr, 0, 0);
        QByteArray other = simpleMessage("other@x");
        m_folder->slotMessageFetched(m_folder, article, other);
        QCOMPARE(m_boxes.texts(),
                 QStringList{QStringLiteral(
                         "The ID of the message just fetched doesn't match the ID originally "
                         "fetched")});
        QCOMPARE(m_folder->messageData(article, true), simpleMessage("mine@x", {}, {}));
        m_boxes.clear();
    }

    void markerLivesUntilTheFlush()
    {
        QVERIFY(!storeNeedsRecovery());
        QVERIFY(m_folder->storeRawMessage(simpleMessage("m@x"), false, nullptr, 0, 0) > 0);
        QVERIFY(storeNeedsRecovery());
        QVERIFY(flushAllGroups(true));
        QVERIFY(!storeNeedsRecovery());
    }

    // The flush between the connections of one transfer writes the groups
    // but leaves the message-ID snapshot behind; the marker stays, so a kill
    // then loses no ID: the start rebuilds the tables from the journal. The
    // next full flush writes the snapshot and removes the marker.
    void flushBetweenConnectionsKeepsIdsRecoverable()
    {
        QVERIFY(m_folder->storeRawMessage(simpleMessage("one@x"), false, nullptr, 0, 0) == 1);
        QVERIFY(flushAllGroups(true));
        QVERIFY(!storeNeedsRecovery());
        QVERIFY(m_folder->storeRawMessage(simpleMessage("two@x"), false, nullptr, 0, 0) == 2);
        QVERIFY(flushAllGroupsBetweenConnections());
        QVERIFY(messageIdIndexChanged());
        QVERIFY(storeNeedsRecovery());

        // The snapshot alone does not know the second message yet.
        resetMessageIdDatabase();
        QVERIFY(loadMessageIdDatabase());
        QVERIFY(findMessagesById(QStringLiteral("two@x")).isEmpty());

        const int folderId = m_folder->id();
        QVERIFY(restartStoreAfterKill());
        QVERIFY(!storeNeedsRecovery());
        m_folder = Group::byId(folderId);
        QVERIFY(m_folder);
        QCOMPARE(m_folder->messageCount(), 2);
        for (const auto &[id, article] : {std::pair{"one@x", 1}, std::pair{"two@x", 2}})
            QCOMPARE(findMessagesById(QLatin1String(id)),
                     QList<MessageRef>{MessageRef(m_folder, article)});

        QVERIFY(m_folder->storeRawMessage(simpleMessage("three@x"), false, nullptr, 0, 0) == 3);
        QVERIFY(flushAllGroupsBetweenConnections());
        QVERIFY(flushAllGroups(true));
        QVERIFY(!messageIdIndexChanged());
        QVERIFY(!storeNeedsRecovery());
        // Nothing to recover: the snapshot alone has every ID now.
        QVERIFY(restartStoreAfterKill());
        m_folder = Group::byId(folderId);
        QVERIFY(m_folder);
        QCOMPARE(findMessagesById(QStringLiteral("three@x")),
                 QList<MessageRef>{MessageRef(m_folder, 3)});
    }

    // The snapshot a flush between connections leaves behind always has
    // the marker beside it, even when no store of this run made one.
    void flushBetweenConnectionsMakesTheMarkerItNeeds()
    {
        QVERIFY(addMessageId(QStringLiteral("<loose@x>"), m_folder, 7, true));
        QVERIFY(!storeNeedsRecovery());
        QVERIFY(flushAllGroupsBetweenConnections());
        QVERIFY(messageIdIndexChanged());
        QVERIFY(storeNeedsRecovery());
    }

    // A record appended after the last index write is put back when the
    // process ended without its flush, and a torn record at the end of the
    // bin is cut away so that the next record starts cleanly.
    void recoveryAfterLostFlush()
    {
        QVERIFY(m_folder->storeRawMessage(simpleMessage("one@x"), false, nullptr, 0, 0) == 1);
        QVERIFY(flushAllGroups(true));
        QVERIFY(m_folder->storeRawMessage(simpleMessage("two@x"), false, nullptr, 0, 0,
                                          {.read = true, .flagged = true})
                == 2);
        // Simulate the kill: nothing flushed, a torn record behind.
        appendToBin(QByteArray("MSGD").append(QByteArray(30, '\x01')));
        restartAfterKill();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_folder->messageCount(), 2);
        QCOMPARE(m_folder->flaggedCount(), 1);
        QCOMPARE(m_folder->highestArticle(), 2);
        QCOMPARE(m_folder->messageData(2, true), simpleMessage("two@x"));
        QCOMPARE(overviewLines(m_folder).size(), 2);
        QCOMPARE(findMessagesById(QStringLiteral("two@x")),
                 QList<MessageRef>{MessageRef(m_folder, 2)});
        QVERIFY(m_folder->storeRawMessage(simpleMessage("three@x"), false, nullptr, 0, 0) == 3);
        reloadStore();
        QCOMPARE(m_folder->messageData(3, true), simpleMessage("three@x"));
    }

    // Records the index never listed that recovery cannot list either go
    // to the repair at once: left as they are, every later compaction of
    // the folder would stop at them. The repair loses nothing it can read.
    void recoveryLeavesRecordsWithoutANumberOfTheirOwnToTheRepair_data()
    {
        QTest::addColumn<bool>("undecodable");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("data that does not decode")
                << true << QList<QByteArray>{simpleMessage("one@x")};
        QTest::newRow("two messages stored under one number")
                << false
                << QList<QByteArray>{simpleMessage("one@x"), simpleMessage("two@x"),
                                     simpleMessage("three@x")};
    }

    void recoveryLeavesRecordsWithoutANumberOfTheirOwnToTheRepair()
    {
        QFETCH(bool, undecodable);
        QFETCH(QList<QByteArray>, expected);
        QVERIFY(m_folder->storeRawMessage(simpleMessage("one@x"), false, nullptr, 0, 0) == 1);
        QVERIFY(flushAllGroups(true));
        QVERIFY(noteUnflushedStore());
        const auto record = [](quint32 storedTime, const QByteArray &text) {
            IndexEntry entry;
            entry.articleNumber = 2;
            entry.storedTime = storedTime;
            char bytes[IndexEntry::Size];
            entry.toBytes(bytes);
            return encodeBinRecord(text, bytes, 0);
        };
        if (undecodable) {
            // Flagged compressed, with the right length prefix, but no
            // zlib stream behind it.
            const QByteArray data = QByteArray::fromHex("000001f4") + "not a zlib stream";
            IndexEntry entry;
            entry.articleNumber = 2;
            entry.flags = IndexEntry::Compressed;
            entry.storedSize = quint32(data.size());
            entry.originalSize = 500;
            appendToBin("MSGD" + entry.toByteArray() + data);
        } else {
            appendToBin(record(100, simpleMessage("two@x")) + record(200, simpleMessage("three@x")));
        }
        restartAfterKill();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_folder->hasFlag(Group::NeedsRepair));

        QVERIFY(checkGroupConsistency());
        QVERIFY(!m_folder->hasFlag(Group::NeedsRepair));
        QVERIFY(m_folder->compactAllBins());
        QList<QByteArray> texts;
        for (const int article : m_folder->allArticles())
            texts.append(m_folder->messageData(article, true));
        std::sort(texts.begin(), texts.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(texts, expected);
        m_boxes.clear(); // the repair's own
    }
    // A message stored and moved on (its record removed) before any flush
    // leaves a number the catalogue never kept. After a kill that number
    // is not handed out again, and the removed record is no reason for a
    // repair. (A tidy moving messages back and forth met both.)
    void removedRecordKeepsItsNumberAfterAKill()
    {
        QVERIFY(m_folder->storeRawMessage(simpleMessage("one@x"), false, nullptr, 0, 0) == 1);
        QVERIFY(flushAllGroups(true));
        QVERIFY(noteUnflushedStore());
        IndexEntry gone;
        gone.articleNumber = 2;
        gone.storedTime = 100;
        gone.flags = IndexEntry::Removed;
        char bytes[IndexEntry::Size];
        gone.toBytes(bytes);
        appendToBin(encodeBinRecord(simpleMessage("moved@x"), bytes, 0));
        restartAfterKill();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_folder->hasFlag(Group::NeedsRepair));
        QCOMPARE(m_folder->allArticles(), QList<int>{1});

        const int next = m_folder->storeRawMessage(simpleMessage("next@x"), false, nullptr, 0, 0);
        QCOMPARE(next, 3);
        restartAfterKill();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_folder->hasFlag(Group::NeedsRepair));
        QCOMPARE(m_folder->allArticles(), (QList<int>{1, 3}));
        QCOMPARE(m_folder->messageData(3, true), simpleMessage("next@x"));
        QCOMPARE(m_boxes.texts(), QStringList());
    }

    // An arriving message that is nearly all header, folded over many
    // lines, is held at most three times (its received bytes included)
    // while it is parsed, filtered and stored, however many lines the
    // header has. Measured in a child process that counts only the storing.
    void hugeFoldedHeaderMemory()
    {
        constexpr int Megabytes = 24;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Under the address sanitizer freed memory would wait in quarantine,
        // still resident: the peak is meant to count the copies alive at once.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + QLatin1Char(':'))
                                   + QStringLiteral("quarantine_size_mb=0"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(QUILLOMAR_TEST_HELPERS "/store_huge_header"),
                    {QString::number(Megabytes)});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(words.size(), 6);
        const qint64 size = words.at(1).toLongLong();
        const qint64 before = words.at(3).toLongLong() * 1024;
        const qint64 peak = words.at(5).toLongLong() * 1024;
        QVERIFY(size >= qint64(Megabytes - 1) << 20);
        const double ratio = double(peak - before) / double(size);
        qInfo("peak while storing: %.2f times the message", ratio);
        QVERIFY2(ratio <= 3.0, qPrintable(QString::number(ratio)));
    }
};

QUILLOMAR_TEST_MAIN(tst_Storing)
#include "tst_Storing.moc"
