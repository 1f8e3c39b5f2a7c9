/*
 * Stores every corpus file as a message in one new folder and keeps, in memory, a record of what
 * each should read back as. One checking lambda compares that list with the folder twice: straight
 * after storing, and again once the groups are flushed, the in-memory state is dropped and the
 * index and Message-ID database are loaded anew. Since the list outlives the reload, both passes
 * are held to the same expectations.
 */
#include "app/Config.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageRef.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"

#include "support/Corpora.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QDirIterator>
#include <QTest>

// Acceptance on real mail: the whole SpamAssassin corpus stored into one
// folder, read back, some messages flagged and read, found by Message-ID,
// and after reloading the store from disk every message byte-identical,
// the counts and flags as before, and every Message-ID known (so a second
// delivery would be refused). QUILLOMAR_CORPUS_DIR names the corpora
// (scripts/fetch-corpora.sh).

class tst_StoreCorpus : public QObject
{
    Q_OBJECT

private slots:
    void wholeCorpusRoundTrip()
    {
        QString dir;
        QUILLOMAR_REQUIRE_CORPUS(QStringLiteral("spamassassin"), dir);
        QStringList files;
        QDirIterator it(dir, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        // Directory iteration has no fixed order, and the position in this list decides which
        // messages are read or flagged below. Sorting gives a file the same flags on each run.
        files.sort();
        QCOMPARE(files.size(), 6046);

        MessageBoxRecorder boxes;
        QVERIFY(loadConfig(false));
        QVERIFY(readGroupsIndex(false));
        QVERIFY(loadMessageIdDatabase());
        Group *folder = new Group(QStringLiteral("Corpus"), Group::FolderType, nullptr);
        // The id is what carries over the reload: the folder is looked up by it afterwards and the
        // pointer replaced.
        const int folderId = folder->id();

        struct Stored
        {
            int article;
            QByteArray text;
            QString messageId;
            bool read;
            bool flagged;
        };
        QList<Stored> stored;
        stored.reserve(files.size());
        for (int i = 0; i < files.size(); ++i) {
            QFile file(files.at(i));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray raw = file.readAll();
            // Steps of 3 and 7 give all four combinations: index 0 is read and flagged, 3 only
            // read, 7 only flagged, 1 neither.
            const bool read = i % 3 == 0;
            const bool flagged = i % 7 == 0;
            const int article = folder->storeRawMessage(raw, false, nullptr, 0, 0,
                                                        {.read = read, .flagged = flagged});
            QVERIFY2(article > 0, qPrintable(files.at(i)));
            // The expected text is what Message returns for these bytes, not the file's bytes
            // themselves.
            const Message message(raw);
            stored.append({article, message.rawData(), message.messageId(false, true, false), read,
                           flagged});
        }
        QCOMPARE(folder->messageCount(), 6046);
        const int unread = folder->unreadCount();
        const int flaggedCount = folder->flaggedCount();
        // Rounds up, because index 0 is flagged too: 6052 / 7 gives 864, for indexes 0, 7, up to
        // 6041.
        QCOMPARE(flaggedCount, int((6046 + 6) / 7));

        // Returns the first mismatch as text, or an empty string if all match. QVERIFY and
        // QCOMPARE return without a value on failure, so they can't be used in a lambda that
        // returns QString.
        const auto checkAll = [&](Group *group) {
            for (const Stored &s : std::as_const(stored)) {
                if (group->messageData(s.article, true) != s.text)
                    return QStringLiteral("article %1 differs").arg(s.article);
                const auto entry = group->findEntry(s.article, true);
                if (!entry || entry->hasFlag(IndexEntry::Read) != s.read
                    || entry->hasFlag(IndexEntry::Flagged) != s.flagged)
                    return QStringLiteral("article %1 has other flags").arg(s.article);
                // A message without Message-ID is recorded under none.
                if (!s.messageId.isEmpty()
                    && !findMessagesById(s.messageId.section(QLatin1Char(' '), 0, 0))
                                .contains(MessageRef(group, s.article)))
                    return QStringLiteral("article %1 not found by its Message-ID %2")
                            .arg(s.article)
                            .arg(s.messageId);
                // Takes the whole messageId string, where the lookup above uses only the part
                // before the first space.
                if (!messageIdKnown(s.messageId, true, false))
                    return QStringLiteral("article %1 would be stored twice").arg(s.article);
            }
            return QString();
        };
        QCOMPARE(checkAll(folder), QString());

        // Restart: everything from disk.
        QVERIFY(flushAllGroups(true));
        for (int i = 0; i < IndexCacheSlot::SlotCount; ++i)
            QVERIFY(indexCacheSlot(i)->isFree());
        // Must follow the flush, as everything checked from here on has to come from disk.
        Group::clearRegistry();
        resetStoreSession();
        QVERIFY(readGroupsIndex(false));
        QVERIFY(loadMessageIdDatabase());
        QVERIFY(!storeNeedsRecovery());
        folder = Group::byId(folderId);
        QVERIFY(folder);
        QCOMPARE(folder->messageCount(), 6046);
        QCOMPARE(folder->unreadCount(), unread);
        QCOMPARE(folder->flaggedCount(), flaggedCount);
        QCOMPARE(checkAll(folder), QString());
        // Covers both phases: no message box text may be recorded while storing, flushing or
        // reloading.
        QCOMPARE(boxes.texts(), QStringList());
    }
};

QUILLOMAR_TEST_MAIN(tst_StoreCorpus)
#include "tst_StoreCorpus.moc"
