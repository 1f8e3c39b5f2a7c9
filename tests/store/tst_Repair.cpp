#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/LogFile.h"
#include "store/BinRecord.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupRepair.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>

// Repair of a group from its bins (lost records counted and named, nothing
// readable dropped, flags and numbers restored), the overview rebuild with
// renumbering, emptying a group's store, the consistency check and the
// rebuild of the message-ID database.

namespace {

struct Stored
{
    int article = 0;
    QByteArray text;
};

QByteArray plainMessage(int n)
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: message "
            + QByteArray::number(n) + "\nDate: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <m"
            + QByteArray::number(n) + "@example.org>\n\nBody of message " + QByteArray::number(n)
            + ".\n";
}

// Long and repetitive: stored compressed.
QByteArray compressibleMessage(int n)
{
    QByteArray text = plainMessage(n);
    for (int i = 0; i < 200; ++i)
        text += "The same line of text again and again, " + QByteArray::number(i % 7) + "\n";
    return text;
}

QStringList overviewLines(Group *group)
{
    QStringList lines;
    group->readOverviewLines(lines);
    return lines;
}

// The 84-byte header of the record at offset in a bin's bytes.
BinHeader headerAt(const QByteArray &bin, quint32 offset)
{
    BinHeader header;
    std::memcpy(header.bytes.data(), bin.constData() + offset, BinFormat::HeaderSize);
    return header;
}

} // namespace

class tst_Repair : public QObject
{
    Q_OBJECT

private:
    Group *m_folder = nullptr;
    MessageBoxRecorder m_boxes;

    void freshStore()
    {
        m_folder = startFreshStoreWithFolder();
        QVERIFY(m_folder);
    }

    void reloadStore()
    {
        m_folder = reloadStoreKeeping(m_folder);
        QVERIFY(m_folder);
    }

    Stored store(Group *group, const QByteArray &text, bool read = false, bool replied = false,
                 bool flagged = false)
    {
        const int article = group->storeRawMessage(
                text, false, nullptr, 0, 0, {.read = read, .replied = replied, .flagged = flagged});
        return {article, text};
    }

    // Writes everything, then deletes the index and overview files so that
    // only the bins are left.
    void loseIndexAndOverview(Group *group)
    {
        QVERIFY(flushAllGroups(true));
        QVERIFY(QFile::remove(group->indexPath()));
        QVERIFY(QFile::remove(group->overviewPath()));
    }

    // Changes the record header of article inside its bin file directly.
    void patchHeader(Group *group, int article, const std::function<void(BinHeader &)> &change)
    {
        const auto entry = group->findEntry(article, false);
        QVERIFY(entry);
        QVERIFY(flushAllGroups(true));
        const QString path = group->binPath(entry->bin);
        QByteArray bin = readFileBytes(path);
        BinHeader header = headerAt(bin, entry->recordOffset);
        change(header);
        bin.replace(entry->recordOffset, BinFormat::HeaderSize,
                    QByteArray(header.bytes.data(), BinFormat::HeaderSize));
        QVERIFY(writeFileBytes(path, bin));
    }

    // Sets entry fields in memory and lets the flush write them to the bin.
    void changeEntry(Group *group, int article, const std::function<void(IndexEntry &)> &change)
    {
        IndexCacheSlot *slot = group->indexSlot();
        QVERIFY(slot);
        const qsizetype position = slot->find(article);
        QVERIFY(position >= 0);
        IndexEntry entry = slot->entryAt(position);
        change(entry);
        entry.flags |= IndexEntry::Modified;
        slot->replaceEntry(position, entry);
        QVERIFY(flushAllGroups(true));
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
        setConfigBool(Cfg::AutoRepairs, true);
        freshStore();
    }

    void cleanup() { FileOperations::setCurrent(nullptr); }

    // The acceptance case: with only the bins left, every message comes back
    // with its flags, readable, in order, counted, and survives a reload.
    void repairRestoresEveryMessageFromTheBins()
    {
        QList<Stored> stored;
        stored << store(m_folder, plainMessage(1), true, false, false);
        stored << store(m_folder, compressibleMessage(2), false, true, true);
        stored << store(m_folder, plainMessage(3), true, true, false);
        stored << store(m_folder, compressibleMessage(4));
        QVERIFY(m_folder->setEntryLocked(stored[3].article, true));
        QVERIFY(m_folder->setEntryJunk(stored[0].article, true));
        for (const Stored &s : std::as_const(stored))
            QVERIFY(s.article > 0);
        const int highest = m_folder->highestArticle();
        loseIndexAndOverview(m_folder);
        m_folder->setFlag(Group::NeedsRepair, true);
        m_boxes.clear();

        Group::RepairResult result;
        QSignalSpy updated(m_folder, &Group::groupUpdated);
        QVERIFY(m_folder->repair(true, false, &result));
        QCOMPARE(result.recovered, 4);
        QCOMPARE(result.lost, 0);
        QVERIFY(result.lostPlaces.isEmpty());
        QVERIFY(m_boxes.texts().isEmpty());
        QVERIFY(!m_folder->hasFlag(Group::NeedsRepair));
        QVERIFY(!updated.isEmpty());

        const auto check = [&]() {
            QCOMPARE(m_folder->messageCount(), 4);
            QCOMPARE(m_folder->unreadCount(), 2);
            QCOMPARE(m_folder->flaggedCount(), 1);
            QCOMPARE(m_folder->lowestArticle(), stored[0].article);
            QCOMPARE(m_folder->highestArticle(), highest);
            for (const Stored &s : std::as_const(stored))
                QCOMPARE(m_folder->messageData(s.article, true), s.text);
            QVERIFY(m_folder->isRead(stored[0].article));
            QVERIFY(m_folder->isJunk(stored[0].article));
            QVERIFY(!m_folder->isRead(stored[1].article));
            QVERIFY(m_folder->isReplied(stored[1].article));
            QVERIFY(m_folder->isFlagged(stored[1].article));
            QVERIFY(m_folder->isRead(stored[2].article) && m_folder->isReplied(stored[2].article));
            QVERIFY(m_folder->isLocked(stored[3].article));
            const QStringList lines = overviewLines(m_folder);
            QCOMPARE(lines.size(), 4);
            for (int i = 0; i < 4; ++i) {
                QVERIFY(lines.at(i).startsWith(QString::number(stored[i].article)
                                               + QStringLiteral("\tmessage ")
                                               + QString::number(i + 1)));
            }
        };
        check();
        reloadStore();
        check();
        QVERIFY(!m_folder->hasFlag(Group::NeedsRepair));
    }

    // Not quiet: the two boxes of a repair that found nothing amiss.
    void repairAnnouncesStartAndSuccess()
    {
        store(m_folder, plainMessage(1));
        QVERIFY(m_folder->repair(false, false));
        QCOMPARE(m_boxes.texts(),
                 QStringList({QStringLiteral("Repair initiated for group 'Folder'"),
                              QStringLiteral("Repair of group 'Folder' completed successfully")}));
    }

    void damagedRecordCountsAsOneLost_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("size field out of range") << 0;
        QTest::newRow("magic overwritten") << 1;
        QTest::newRow("compressed data damaged") << 2;
        QTest::newRow("stored size pointing past the file") << 3;
    }

    // A record that cannot be read counts as one lost message and is named
    // by its bin and offset; every record before and behind it comes back.
    void damagedRecordCountsAsOneLost()
    {
        QFETCH(int, damage);
        QList<Stored> stored;
        for (int n = 1; n <= 4; ++n)
            stored << store(m_folder, compressibleMessage(n));
        const Stored victim = stored.takeAt(1);
        const auto entry = m_folder->findEntry(victim.article, false);
        QVERIFY(entry && entry->hasFlag(IndexEntry::Compressed));
        const int bin = entry->bin;
        const quint32 offset = entry->recordOffset;

        QVERIFY(flushAllGroups(true));
        const QString path = m_folder->binPath(bin);
        QByteArray bytes = readFileBytes(path);
        switch (damage) {
        case 0: // stored size 0 is never valid
            std::memset(bytes.data() + offset + 4 + BinFormat::StoredSizeField, 0, 4);
            break;
        case 1:
            bytes[offset + 1] = 'X';
            break;
        case 2: // inside the zlib stream, after the 4-byte length prefix
            for (int i = 0; i < 16; ++i)
                bytes[offset + BinFormat::HeaderSize + 8 + i] = char(0xA5);
            break;
        case 3: {
            BinHeader header = headerAt(bytes, offset);
            header.setField(BinFormat::StoredSizeField, quint32(bytes.size()));
            bytes.replace(offset, BinFormat::HeaderSize,
                          QByteArray(header.bytes.data(), BinFormat::HeaderSize));
            break;
        }
        }
        QVERIFY(writeFileBytes(path, bytes));
        QVERIFY(QFile::remove(m_folder->indexPath()));
        m_boxes.clear();

        Group::RepairResult result;
        QVERIFY(m_folder->repair(true, false, &result));
        QCOMPARE(result.lost, 1);
        QCOMPARE(result.recovered, 3);
        QCOMPARE(result.lostPlaces,
                 QStringList(QStringLiteral("Bin%1 at %2").arg(bin).arg(offset)));
        // Shown even though the repair was quiet.
        QCOMPARE(m_boxes.texts(),
                 QStringList(QStringLiteral(
                         "Repair of group 'Folder' completed - 1 messages may have been lost")));
        QCOMPARE(m_folder->messageCount(), 3);
        for (const Stored &s : std::as_const(stored))
            QCOMPARE(m_folder->messageData(s.article, true), s.text);
        QVERIFY(!m_folder->hasMessage(victim.article));
        QCOMPARE(overviewLines(m_folder).size(), 3);
    }

    // A bin cut off in the middle of a record, nine records reaching past
    // its end (a disk that filled, a copy cut short). Whoever first fails to
    // read one of them (the list reading every message for a column, or the
    // quit flush rewriting headers after the list threaded the folder)
    // flags the folder; the consistency check repairs it from what the bins
    // still hold, with one warning that names the folder and the number of
    // messages lost; the quit's flush does not fail; nothing else goes.
    void cutOffBinIsRepairedFromWhatItHolds_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::newRow("found by reading the messages") << true;
        QTest::newRow("found by the quit flush") << false;
    }

    void cutOffBinIsRepairedFromWhatItHolds()
    {
        QFETCH(bool, readFirst);
        QList<Stored> stored;
        for (int n = 1; n <= 30; ++n)
            stored << store(m_folder, n % 4 == 0 ? compressibleMessage(n) : plainMessage(n),
                            n % 3 == 0, false, n % 5 == 0);
        // Held messages live in bin 0, which the cut spares.
        QList<int> locked;
        for (int n = 2; n <= 30; n += 7) {
            QVERIFY(m_folder->setLocked(stored[n - 1].article, true));
            locked << stored[n - 1].article;
        }
        QVERIFY(flushAllGroups(true));

        // The day's bin, cut in the middle of its ninth record from the end.
        QList<IndexEntry> inBin;
        for (const Stored &s : std::as_const(stored)) {
            const auto entry = m_folder->findEntry(s.article, false);
            QVERIFY(entry);
            if (entry->bin != 0)
                inBin << *entry;
        }
        const int bin = inBin.first().bin;
        QVERIFY(bin > 0);
        std::sort(inBin.begin(), inBin.end(), [](const IndexEntry &a, const IndexEntry &b) {
            return a.recordOffset < b.recordOffset;
        });
        const IndexEntry cut = inBin.at(inBin.size() - 9);
        QSet<int> lost;
        for (qsizetype i = inBin.size() - 9; i < inBin.size(); ++i)
            lost.insert(inBin.at(i).articleNumber);
        {
            QFile file(m_folder->binPath(bin));
            QVERIFY(file.resize(qint64(cut.recordOffset) + BinFormat::HeaderSize
                                + cut.storedSize / 2));
        }
        reloadStore();
        m_boxes.clear();
        // A log of its own, written through at once.
        setConfigBool(Cfg::EnableLogging, true);
        setConfigBool(Cfg::FlushLogs, true);
        setConfigInt(Cfg::MainLogSize, 100000);
        globalLog.reset();
        QFile::remove(globalLogPath());

        // What opening the folder does to it: the list threads the messages
        // (their thread parents change) and, with the junk column shown,
        // reads every one of them.
        for (const Stored &s : std::as_const(stored))
            QVERIFY(m_folder->setThreadParent(s.article, -1));
        if (readFirst) {
            for (const Stored &s : std::as_const(stored)) {
                QCOMPARE(m_folder->messageData(s.article, false).isEmpty(),
                         lost.contains(s.article));
            }
            QVERIFY(m_folder->hasFlag(Group::NeedsRepair));
            QVERIFY(checkGroupConsistency());
            // The quit's flush.
            QVERIFY(flushAllGroups(true));
        } else {
            // The quit's flush does not fail on the records it cannot read.
            QVERIFY(flushAllGroups(true));
            QVERIFY(m_folder->hasFlag(Group::NeedsRepair));
            QCOMPARE(m_boxes.texts(), QStringList());
            // The next start repairs the folder.
            reloadStore();
            QVERIFY(checkGroupConsistency());
            QVERIFY(flushAllGroups(true));
        }
        // The check says that it repairs, then the one warning.
        QCOMPARE(m_boxes.texts(),
                 (QStringList{QStringLiteral("Repair initiated for group 'Folder'"),
                              QStringLiteral("Repair of group 'Folder' completed - 9 messages "
                                             "may have been lost")}));
        QCOMPARE(m_boxes.requests().last().icon, BoxIcon::Warning);
        QVERIFY(!m_folder->hasFlag(Group::NeedsRepair));
        // The log names each lost message by what its overview line said.
        const QByteArray log = readFileBytes(globalLogPath());
        for (const int article : std::as_const(lost)) {
            const QByteArray line = "Repair of group 'Folder': message "
                    + QByteArray::number(article) + " lost";
            QVERIFY2(log.contains(line), line.constData());
        }
        QCOMPARE(log.count("\"message "), 9);
        globalLog.reset();
        setConfigBool(Cfg::EnableLogging, false);

        // Every whole record is there, byte for byte, held ones still held
        // in bin 0, and every header agrees with the index.
        reloadStore();
        QCOMPARE(m_folder->messageCount(), 21);
        QSet<QByteArray> texts;
        for (const int article : m_folder->allArticles())
            texts.insert(m_folder->messageData(article, true));
        for (const Stored &s : std::as_const(stored)) {
            if (!lost.contains(s.article))
                QVERIFY2(texts.contains(s.text), qPrintable(QString::number(s.article)));
        }
        for (const int article : m_folder->allArticles()) {
            const auto entry = m_folder->findEntry(article, false);
            QVERIFY(entry);
            QCOMPARE(entry->bin == 0, entry->hasFlag(IndexEntry::Locked));
            const QByteArray bytes = readFileBytes(m_folder->binPath(entry->bin));
            IndexEntry header = IndexEntry::fromBytes(headerAt(bytes, entry->recordOffset).entry());
            header.flags &= ~quint32(IndexEntry::Modified);
            IndexEntry listed = *entry;
            listed.flags &= ~quint32(IndexEntry::Modified);
            QVERIFY2(header == listed, qPrintable(QString::number(article)));
        }
        int heldNow = 0;
        for (const int article : m_folder->allArticles())
            heldNow += m_folder->isLocked(article) ? 1 : 0;
        QCOMPARE(heldNow, int(locked.size()));
        QVERIFY(checkGroupConsistency());
        QCOMPARE(m_boxes.texts().size(), 2);
    }

    // A bin the disk cut 3000 bytes short (two records of 25 gone, the
    // second torn): after a clean quit the first reads of the folder find
    // it, after a crash start-up recovery finds it and must not drop the
    // entries in silence. Either way the repair names the folder and what
    // it lost, once.
    void cutBinNamesItsLossOnce_data()
    {
        QTest::addColumn<bool>("crashed");
        QTest::newRow("after a clean quit") << false;
        QTest::newRow("after a crash") << true;
    }

    void cutBinNamesItsLossOnce()
    {
        QFETCH(bool, crashed);
        auto *projects = new Group(QStringLiteral("Projects"), Group::FolderType, nullptr);
        // About 1,700 bytes a record, which compression does not shrink.
        QRandomGenerator random(76);
        for (int n = 1; n <= 25; ++n) {
            QByteArray text = plainMessage(n);
            for (int line = 0; line < 25; ++line) {
                QByteArray words(60, 'a');
                for (char &c : words)
                    c = char('a' + random.bounded(26));
                text += words + '\n';
            }
            QVERIFY(store(projects, text).article > 0);
        }
        QVERIFY(flushAllGroups(true));
        const auto last = projects->findEntry(projects->allArticles().constLast(), false);
        QVERIFY(last && last->bin > 0);
        const QString bin = projects->binPath(last->bin);
        const qint64 cutSize = QFileInfo(bin).size() - 3000;
        int lost = 0;
        for (const int article : projects->allArticles()) {
            const auto entry = projects->findEntry(article, false);
            QVERIFY(entry);
            if (qint64(entry->recordOffset) + BinFormat::HeaderSize + entry->storedSize > cutSize)
                ++lost;
        }
        QCOMPARE(lost, 2);
        QVERIFY(QFile::resize(bin, cutSize));
        if (crashed)
            QVERIFY(writeFileBytes(storeMarkerPath(), "unflushed\n"));

        m_boxes.clear();
        QVERIFY(restartStoreAfterKill());
        projects = Group::find(QStringLiteral("Projects"), Group::FolderType);
        QVERIFY(projects);
        // Opening the folder reads its messages; then the check of the
        // first tick repairs what was found.
        for (const int article : projects->allArticles())
            (void)projects->messageData(article, true);
        QVERIFY(checkGroupConsistency());
        QVERIFY(flushAllGroups(true));
        QCOMPARE(m_boxes.texts(),
                 (QStringList{QStringLiteral("Repair initiated for group 'Projects'"),
                              QStringLiteral("Repair of group 'Projects' completed - 2 messages "
                                             "may have been lost")}));
        QCOMPARE(m_boxes.requests().last().icon, BoxIcon::Warning);
        QCOMPARE(projects->messageCount(), 23);
        QVERIFY(!projects->hasFlag(Group::NeedsRepair));
        // Said once: the next start finds nothing more to say.
        QVERIFY(restartStoreAfterKill());
        QVERIFY(checkGroupConsistency());
        QCOMPARE(m_boxes.texts().size(), 2);
    }

    // A record whose data cannot be decoded is marked on disk and retried by
    // the next repair, which finds it once the damage is mended.
    void unreadableRecordIsRetriedByTheNextRepair()
    {
        const Stored first = store(m_folder, compressibleMessage(1));
        const Stored second = store(m_folder, compressibleMessage(2));
        const auto entry = m_folder->findEntry(second.article, false);
        QVERIFY(flushAllGroups(true));
        const QString path = m_folder->binPath(entry->bin);
        const QByteArray good = readFileBytes(path);
        QByteArray bad = good;
        bad[entry->recordOffset + BinFormat::HeaderSize + 10] = char(0xFF);
        bad[entry->recordOffset + BinFormat::HeaderSize + 11] = char(0xFF);
        QVERIFY(writeFileBytes(path, bad));

        Group::RepairResult result;
        QVERIFY(m_folder->repair(true, false, &result));
        QCOMPARE(result.lost, 1);
        QVERIFY(flushAllGroups(true));
        const QByteArray marked = readFileBytes(path);
        QVERIFY(headerAt(marked, entry->recordOffset).flags() & IndexEntry::Unreadable);

        // Mend the data but keep the unreadable mark in the header.
        QByteArray mended = good;
        mended.replace(entry->recordOffset, BinFormat::HeaderSize,
                       marked.mid(entry->recordOffset, BinFormat::HeaderSize));
        QVERIFY(writeFileBytes(path, mended));
        m_boxes.clear();
        QVERIFY(m_folder->repair(true, false, &result));
        QCOMPARE(result.lost, 0);
        QCOMPARE(m_folder->messageData(first.article, true), first.text);
        QCOMPARE(m_folder->messageData(second.article, true), second.text);
        QVERIFY(flushAllGroups(true));
        QVERIFY(!(headerAt(readFileBytes(path), entry->recordOffset).flags()
                  & IndexEntry::Unreadable));
    }

    void removedMessagesComeBackOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("includeRemoved");
        QTest::newRow("without removed") << false;
        QTest::newRow("with removed") << true;
    }

    void removedMessagesComeBackOnlyWhenAsked()
    {
        QFETCH(bool, includeRemoved);
        const Stored kept = store(m_folder, plainMessage(1));
        const Stored gone = store(m_folder, plainMessage(2));
        QVERIFY(m_folder->markRemoved(gone.article));
        QVERIFY(flushAllGroups(true));
        QVERIFY(!m_folder->hasMessage(gone.article));

        QVERIFY(m_folder->repair(true, includeRemoved));
        QCOMPARE(m_folder->hasMessage(gone.article), includeRemoved);
        QCOMPARE(m_folder->messageCount(), includeRemoved ? 2 : 1);
        QCOMPARE(m_folder->messageData(kept.article, true), kept.text);
        if (includeRemoved) {
            QCOMPARE(m_folder->messageData(gone.article, true), gone.text);
            // The header says "live" again, so compaction keeps the record.
            QVERIFY(m_folder->compactAllBins());
            QCOMPARE(m_folder->messageData(gone.article, true), gone.text);
        }
    }

    void lockedMessageMarkedForDeletionComesBackUnmarked()
    {
        const Stored s = store(m_folder, plainMessage(1));
        changeEntry(m_folder, s.article, [](IndexEntry &entry) {
            entry.flags |= IndexEntry::Locked | IndexEntry::MarkedDeleted;
        });
        QVERIFY(m_folder->repair(true, false));
        QVERIFY(m_folder->isLocked(s.article));
        QVERIFY(!m_folder->isDeleted(s.article, false));
        // The cleared mark reached the bin, so the next repair agrees.
        QVERIFY(m_folder->repair(true, false));
        QVERIFY(!m_folder->isDeleted(s.article, false));
    }

    // The overview rebuild's own example: numbers 4, 0 and 4 with the
    // highest article 10 become 11, 12 and 13; each message keeps its line
    // and its text, the bins carry the new numbers and the Message-IDs find
    // the messages under them.
    void repairRenumbersInvalidAndDuplicateArticles()
    {
        QList<Stored> stored;
        for (int n = 1; n <= 3; ++n)
            stored << store(m_folder, plainMessage(n));
        const int numbers[] = {4, 0, 4};
        for (int i = 0; i < 3; ++i) {
            patchHeader(m_folder, stored[i].article, [&](BinHeader &header) {
                header.setField(BinFormat::ArticleField, quint32(numbers[i]));
            });
        }
        QVERIFY(QFile::remove(m_folder->indexPath()));
        m_folder->setHighestArticle(10);

        QVERIFY(m_folder->repair(true, false));
        QCOMPARE(m_folder->highestArticle(), 13);
        const QStringList lines = overviewLines(m_folder);
        QCOMPARE(lines.size(), 3);
        // 0 became 11 first; the two 4s follow in bin order as 12 and 13.
        const int expected[] = {11, 12, 13};
        const int message[] = {2, 1, 3};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(lines.at(i).startsWith(QString::number(expected[i])
                                           + QStringLiteral("\tmessage ")
                                           + QString::number(message[i])));
            QCOMPARE(m_folder->messageData(expected[i], true), plainMessage(message[i]));
            QVERIFY(findMessagesById(QStringLiteral("<m%1@example.org>").arg(message[i]))
                            .contains(MessageRef(m_folder, expected[i])));
        }
        // A second repair reads the new numbers from the bins.
        QVERIFY(QFile::remove(m_folder->indexPath()));
        Group::RepairResult result;
        QVERIFY(m_folder->repair(true, false, &result));
        QCOMPARE(result.recovered, 3);
        QCOMPARE(m_folder->highestArticle(), 13);
        QCOMPARE(m_folder->nthArticle(1), 11);
        QCOMPARE(m_folder->nthArticle(3), 13);
    }

    // The recorded highest number may lag behind the bins (a catalogue not
    // written before a crash): new numbers must still be unused ones.
    void renumberingStaysUniqueWhenHighestLags()
    {
        QList<Stored> stored;
        for (int n = 1; n <= 3; ++n)
            stored << store(m_folder, plainMessage(n));
        const int numbers[] = {4, 4, 5};
        for (int i = 0; i < 3; ++i) {
            patchHeader(m_folder, stored[i].article, [&](BinHeader &header) {
                header.setField(BinFormat::ArticleField, quint32(numbers[i]));
            });
        }
        QVERIFY(QFile::remove(m_folder->indexPath()));
        m_folder->setHighestArticle(4);

        QVERIFY(m_folder->repair(true, false));
        const QList<int> articles = m_folder->allArticles();
        QCOMPARE(articles.size(), 3);
        QVERIFY(articles[0] < articles[1] && articles[1] < articles[2]);
        QCOMPARE(m_folder->highestArticle(), articles[2]);
        QSet<QByteArray> texts;
        for (const int article : articles)
            texts.insert(m_folder->messageData(article, true));
        QCOMPARE(texts.size(), 3);
    }

    void rebuildOverviewOfAnEmptyIndexLeavesTheFileAlone()
    {
        const QString path = m_folder->overviewPath();
        QVERIFY(writeFileBytes(path, "whatever\n"));
        QVERIFY(m_folder->rebuildOverview());
        QCOMPARE(readFileBytes(path), QByteArray("whatever\n"));
    }

    // An overview shorter than the index cannot be paired: neither file is
    // written.
    void rebuildOverviewRefusesAShortOverview()
    {
        store(m_folder, plainMessage(1));
        store(m_folder, plainMessage(2));
        QVERIFY(flushAllGroups(true));
        const QString overview = m_folder->overviewPath();
        const QByteArray lines = readFileBytes(overview);
        const QByteArray shortened = lines.left(lines.indexOf('\n') + 1);
        QVERIFY(writeFileBytes(overview, shortened));
        const QByteArray index = readFileBytes(m_folder->indexPath());
        QVERIFY(!m_folder->rebuildOverview());
        QCOMPARE(readFileBytes(overview), shortened);
        QVERIFY(flushAllGroups(true));
        QCOMPARE(readFileBytes(m_folder->indexPath()), index);
    }

    // A repair that cannot finish says so, keeps the group flagged and
    // leaves the last index in place, so no message is hidden by it.
    void failedRepairReportsFailureAndKeepsTheIndex()
    {
        const Stored s = store(m_folder, plainMessage(1));
        QVERIFY(flushAllGroups(true));
        const QByteArray index = readFileBytes(m_folder->indexPath());
        // A bin that cannot be opened: a directory in its place.
        QVERIFY(QDir().mkpath(m_folder->binPath(30)));
        m_boxes.clear();

        Group::RepairResult result;
        QVERIFY(!m_folder->repair(true, false, &result));
        QVERIFY(m_folder->hasFlag(Group::NeedsRepair));
        QVERIFY(m_boxes.texts().contains(QStringLiteral("Unable to open message bin file")));
        QVERIFY(!m_boxes.texts().join(QLatin1Char('\n')).contains(QLatin1String("completed")));
        QVERIFY(flushAllGroups(true));
        QCOMPARE(readFileBytes(m_folder->indexPath()), index);
        QCOMPARE(m_folder->messageData(s.article, true), s.text);

        QVERIFY(QDir().rmdir(m_folder->binPath(30)));
        QVERIFY(m_folder->repair(true, false));
        QVERIFY(!m_folder->hasFlag(Group::NeedsRepair));
    }

    void failedOverviewWriteFailsTheRepair()
    {
        const Stored s = store(m_folder, plainMessage(1));
        QVERIFY(flushAllGroups(true));
        FailingFileOperations failing(FailingFileOperations::Rename, EIO);
        failing.setPathFilter("/Overview");
        FileOperations::setCurrent(&failing);
        QVERIFY(!m_folder->repair(true, false));
        FileOperations::setCurrent(nullptr);
        QVERIFY(failing.failures() > 0);
        QVERIFY(m_folder->hasFlag(Group::NeedsRepair));
        QVERIFY(m_folder->repair(true, false));
        QCOMPARE(m_folder->messageData(s.article, true), s.text);
    }

    void consistencyCheckRepairsOnlyWithAutoRepairs_data()
    {
        QTest::addColumn<bool>("autoRepairs");
        QTest::newRow("AutoRepairs on") << true;
        QTest::newRow("AutoRepairs off") << false;
    }

    void consistencyCheckRepairsOnlyWithAutoRepairs()
    {
        QFETCH(bool, autoRepairs);
        const Stored s = store(m_folder, plainMessage(1));
        Group *other = new Group(QStringLiteral("Other"), Group::FolderType, nullptr);
        const Stored t = store(other, plainMessage(2));
        loseIndexAndOverview(m_folder);
        m_folder->setFlag(Group::NeedsRepair, true);
        setConfigBool(Cfg::AutoRepairs, autoRepairs);
        m_boxes.clear();

        QVERIFY(runConsistencyCheck());
        QCOMPARE(m_folder->hasFlag(Group::NeedsRepair), !autoRepairs);
        QCOMPARE(m_folder->hasMessage(s.article), autoRepairs);
        QVERIFY(other->hasMessage(t.article));
        if (autoRepairs) {
            QCOMPARE(m_boxes.texts(),
                     QStringList(
                             {QStringLiteral("Repair initiated for group 'Folder'"),
                              QStringLiteral("Repair of group 'Folder' completed successfully")}));
        } else {
            QVERIFY(m_boxes.texts().isEmpty());
        }
    }

    // A flagged IMAP folder is not repaired: its cached copy is thrown away
    // (to be fetched again) while its account is held.
    void consistencyCheckDiscardsFlaggedImapFolders()
    {
        Account account(42, Account::OnlineImap);
        account.setName(QStringLiteral("Work"));
        Group *imap = new Group(QStringLiteral("INBOX.Lists"), Group::ImapFolderType, nullptr);
        imap->setAccountId(42);
        imap->setImapUidValidity(77);
        imap->setImapCounter(500);
        store(imap, plainMessage(1));
        QVERIFY(flushAllGroups(true));
        QVERIFY(QFile::exists(imap->indexPath()));
        imap->setFlag(Group::NeedsRepair, true);
        QSignalSpy aborted(&account, &Account::abortFetch);
        m_boxes.clear();

        QVERIFY(runConsistencyCheck());
        QCOMPARE(aborted.count(), 1);
        QVERIFY(!account.isHeld());
        QVERIFY(!imap->hasFlag(Group::NeedsRepair));
        QCOMPARE(imap->imapUidValidity(), 0);
        QCOMPARE(imap->imapLastUid(), 0);
        QCOMPARE(imap->messageCount(), 0);
        QCOMPARE(imap->highestArticle(), 0);
        QVERIFY(!QFile::exists(imap->indexPath()));
        QVERIFY(!QFile::exists(imap->overviewPath()));
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(m_boxes.texts().at(0).startsWith(
                QStringLiteral("Inconsistencies detected in group Work:")));
        QVERIFY(m_boxes.texts().at(0).endsWith(QStringLiteral(" - discarding cached contents")));
    }

    void clearStoreDeletesTheFiles_data()
    {
        QTest::addColumn<bool>("removeGroupFiles");
        QTest::newRow("keep group files") << false;
        QTest::newRow("remove group files") << true;
    }

    void clearStoreDeletesTheFiles()
    {
        QFETCH(bool, removeGroupFiles);
        store(m_folder, plainMessage(1));
        store(m_folder, plainMessage(2), true);
        QVERIFY(m_folder->writeGroupFile());
        QVERIFY(flushAllGroups(true));
        // The IMAP state file of an IMAP folder lives in the same directory.
        QVERIFY(writeFileBytes(m_folder->imapPath(), "1\n2\n"));
        const QString directory = m_folder->directory();
        const int bin = m_folder->binOf(1);
        const QString binFile = m_folder->binPath(bin);
        m_folder->setFlag(Group::NeedsRepair, true);

        QVERIFY(m_folder->clearStore(removeGroupFiles));
        QCOMPARE(m_folder->messageCount(), 0);
        QCOMPARE(m_folder->unreadCount(), 0);
        QCOMPARE(m_folder->highestArticle(), 0);
        QVERIFY(!m_folder->hasFlag(Group::NeedsRepair));
        QVERIFY(!QFile::exists(binFile));
        QCOMPARE(QFileInfo::exists(directory), !removeGroupFiles);
        if (!removeGroupFiles) {
            QVERIFY(!QFile::exists(m_folder->indexPath()));
            QVERIFY(!QFile::exists(m_folder->overviewPath()));
            QVERIFY(QFile::exists(m_folder->groupFilePath()));
            // A store after emptying starts afresh.
            const Stored s = store(m_folder, plainMessage(3));
            QCOMPARE(s.article, 1);
            QCOMPARE(m_folder->messageData(1, true), s.text);
        }
    }

    void rebuiltMessageIdDatabaseOmitsDeletedMessages()
    {
        const Stored a = store(m_folder, plainMessage(1));
        const Stored b = store(m_folder, plainMessage(2));
        const Stored c = store(m_folder, plainMessage(3));
        // A write after a removal drops every deletion mark, so the mark
        // comes after it.
        QVERIFY(m_folder->markRemoved(c.article));
        QVERIFY(flushAllGroups(true));
        QVERIFY(m_folder->setEntryMarkedDeleted(b.article, true));
        QVERIFY(flushAllGroups(true));

        QVERIFY(rebuildMessageIdDatabase());
        QCOMPARE(findMessagesById(QStringLiteral("<m1@example.org>")),
                 QList<MessageRef>{MessageRef(m_folder, a.article)});
        QVERIFY(findMessagesById(QStringLiteral("<m2@example.org>")).isEmpty());
        QVERIFY(findMessagesById(QStringLiteral("<m3@example.org>")).isEmpty());
    }

    // A damaged overview line is left out and its group flagged for repair;
    // the other lines and groups are still recorded.
    void rebuildMessageIdDatabaseGoesOnPastADamagedLine()
    {
        store(m_folder, plainMessage(1));
        Group *other = new Group(QStringLiteral("Other"), Group::FolderType, nullptr);
        const Stored b = store(other, plainMessage(2));
        QVERIFY(flushAllGroups(true));
        const QString path = m_folder->overviewPath();
        QVERIFY(writeFileBytes(path, "garbage without number\n" + readFileBytes(path)));

        QVERIFY(!rebuildMessageIdDatabase());
        QVERIFY(m_folder->hasFlag(Group::NeedsRepair));
        QCOMPARE(findMessagesById(QStringLiteral("<m1@example.org>")),
                 QList<MessageRef>{MessageRef(m_folder, 1)});
        QCOMPARE(findMessagesById(QStringLiteral("<m2@example.org>")),
                 QList<MessageRef>{MessageRef(other, b.article)});
    }
};

QUILLOMAR_TEST_MAIN(tst_Repair)

#include "tst_Repair.moc"
