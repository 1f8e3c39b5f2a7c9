/*
 * Runs Group::loadSummaries against groups whose index and overview file are written separately,
 * so the two can agree, disagree or be damaged. A recording message list keeps what each load
 * hands over, in order, and the tests compare that with the group's loaded summaries, flags and
 * signals. Loaded summaries are shared between lists: each successful load takes one hold on the
 * set and releaseOverviews gives one back. The catalogue is read before the first test, and
 * cleanup drops summaries, file and index before it deletes the groups.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/TextUtils.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/IndexCache.h"
#include "store/IndexEntry.h"
#include "store/MessageListSink.h"
#include "store/Overview.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A message list that keeps what it is handed and how its progress moved.
class RecordingViewer : public MessageListSink
{
public:
    // The pointers are only borrowed from the group and must not be used after its summaries are
    // released. The second argument is ignored, so the tests check order but not depth.
    void addMessage(Overview *summary, int) override { summaries.append(summary); }
    void setProgressMaximum(int maximum) override { progressMaximum = maximum; }
    void setProgressValue(int value) override { progressValues.append(value); }
    void resetProgress() override { ++resets; }

    // A null pointer becomes 0. The expected lists end with 0 because a load closes its list with
    // a null summary.
    QList<int> articles() const
    {
        QList<int> result;
        for (const Overview *summary : summaries)
            result.append(summary ? summary->article() : 0);
        return result;
    }

    QList<Overview *> summaries;
    // Stays -1 until a load sets it, which lets a test see that no progress was shown at all.
    int progressMaximum = -1;
    QList<int> progressValues;
    int resets = 0;
};

// Gives one line of nine tab-separated fields, the last four empty, without the line break.
// Message ID and references are left empty unless given.
QString overviewLine(int article, const QString &subject, const QString &messageId = QString(),
                     const QString &references = QString())
{
    const QChar tab = QLatin1Char('\t');
    return QString::number(article) + tab + escapeField(subject) + tab
            + QStringLiteral("someone@example.org") + tab + escapeField(messageId) + tab
            + escapeField(references) + tab + tab + tab + tab;
}

// Gives an unread entry in bin 1 unless flags say otherwise.
IndexEntry entryFor(int article, quint32 flags = 0)
{
    IndexEntry entry;
    entry.articleNumber = article;
    entry.flags = flags;
    entry.bin = 1;
    // Dates rise with the article number (article 2 gets 1000000002), so order by date and order
    // by number agree.
    entry.date = 1000000000u + quint32(article);
    entry.storedTime = 1700000000u;
    return entry;
}

} // namespace

class TestLoadSummaries : public QObject
{
    Q_OBJECT

private:
    // A group whose index holds entries and whose overview file holds
    // exactly text.
    Group *newGroup(const QList<IndexEntry> &entries, const QStringList &lines,
                    quint32 groupFlags = 0);
    // Owned by the test: cleanup deletes them after each test or data row.
    QList<Group *> m_groups;
    // Answers any box a failing file operation might show.
    MessageBoxRecorder m_boxes;

private slots:
    void initTestCase();
    void cleanup();

    void loadsThreadsAndFills();
    void damagedOverviewFlagsRepair_data();
    void damagedOverviewFlagsRepair();
    void hiddenMarkedMessageCountsButIsNotShown();
    void secondListSharesLoadedSummaries();
    void unseenArrivalsAreCleared();
    void viewModeOneShowsUnreadAndFlagged();
    void unreadableOverviewLoadsNothing();
    void summariesLiveAndDieWithTheirSet();
};

void TestLoadSummaries::initTestCase()
{
    QVERIFY(readGroupsIndex(false));
}

void TestLoadSummaries::cleanup()
{
    for (Group *group : std::as_const(m_groups)) {
        // Summaries, overview file and index are let go while the group still exists; the groups
        // are deleted last.
        group->discardOverviews();
        group->closeOverviewFile();
        // Freed without writing: the test bins do not exist, so the header
        // rewrites of a flush would fail.
        if (IndexCacheSlot *slot = loadedIndexSlot(group))
            slot->clear();
    }
    qDeleteAll(m_groups);
    m_groups.clear();
}

Group *TestLoadSummaries::newGroup(const QList<IndexEntry> &entries, const QStringList &lines,
                                   quint32 groupFlags)
{
    static int counter = 0;
    auto *group = new Group(QStringLiteral("Load %1").arg(++counter), Group::FolderType, nullptr);
    // Listed at once, so a group is still freed when a later step here returns null.
    m_groups.append(group);
    if (groupFlags)
        group->setFlag(groupFlags, true);
    // Fills the index only. The overview file is written on its own below, so a test can make the
    // two contradict each other.
    for (const IndexEntry &entry : entries) {
        if (!group->appendEntry(entry))
            return nullptr;
    }
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + '\n';
    // Without lines this writes an empty file, which a test can then replace.
    if (!writeFileBytes(group->overviewPath(), text))
        return nullptr;
    return group;
}

void TestLoadSummaries::loadsThreadsAndFills()
{
    // A removed entry's line is passed over (the index flush drops it
    // later); the rest loads, threads and fills the list, roots by subject.
    Group *group = newGroup(
            {entryFor(1), entryFor(2), entryFor(3, IndexEntry::Removed), entryFor(4), entryFor(5)},
            {overviewLine(1, QStringLiteral("Zebra"), QStringLiteral("<1@t>")),
             overviewLine(2, QStringLiteral("Apple"), QStringLiteral("<2@t>")),
             overviewLine(3, QStringLiteral("Gone"), QStringLiteral("<3@t>")),
             overviewLine(4, QStringLiteral("Re: Zebra"), QStringLiteral("<4@t>"),
                          QStringLiteral("<1@t>")),
             overviewLine(5, QStringLiteral("Re: Apple"), QStringLiteral("<5@t>"),
                          QStringLiteral("<2@t>"))});
    QVERIFY(group);
    RecordingViewer viewer;
    QVERIFY(Group::loadSummaries(group, &viewer, 0));
    // Roots sort as Apple, Zebra, each followed by its reply: 2 with 5, then 1 with 4. The 0 is
    // the closing null.
    QCOMPARE(viewer.articles(), (QList<int>{2, 5, 1, 4, 0}));
    // The removed entry still counts towards the maximum, though only four messages are shown.
    QCOMPARE(viewer.progressMaximum, 5);
    QCOMPARE(viewer.resets, 1);
    QVERIFY(!group->loadedOverview(3));
    QVERIFY(!group->hasFlag(Group::NeedsRepair));
    // One load was made, so one release frees the set.
    group->releaseOverviews();
    QVERIFY(!group->loadedOverview(1));
}

void TestLoadSummaries::damagedOverviewFlagsRepair_data()
{
    QTest::addColumn<QList<int>>("indexArticles");
    QTest::addColumn<QList<int>>("lineArticles");

    // Article numbers must rise from line to line; here 2 repeats, and in the next row 2 follows
    // 3.
    QTest::newRow("two lines with one number") << QList<int>{1, 2, 3} << QList<int>{1, 2, 2, 3};
    QTest::newRow("decreasing number") << QList<int>{1, 2, 3} << QList<int>{1, 3, 2};
    // The 0 stands for a line whose first field is not a number.
    QTest::newRow("line without a number") << QList<int>{1, 2} << QList<int>{1, 0, 2};
    // Every line is sound by itself; the damage is that article 3 has none.
    QTest::newRow("index holds a message without line") << QList<int>{1, 2, 3} << QList<int>{1, 2};
}

void TestLoadSummaries::damagedOverviewFlagsRepair()
{
    QFETCH(QList<int>, indexArticles);
    QFETCH(QList<int>, lineArticles);

    QList<IndexEntry> entries;
    for (int article : indexArticles)
        entries.append(entryFor(article));
    QStringList lines;
    for (int article : lineArticles) {
        lines.append(article ? overviewLine(article, QStringLiteral("S"))
                             : QStringLiteral("garbage\tS"));
    }
    Group *group = newGroup(entries, lines);
    QVERIFY(group);
    // Set up before the load, since a spy records only signals sent after its creation.
    QSignalSpy updated(group, &Group::groupUpdated);
    RecordingViewer viewer;
    QVERIFY(!Group::loadSummaries(group, &viewer, 0));
    // Even the lines before the damage must not reach the list, nor stay loaded in the group.
    QVERIFY(viewer.summaries.isEmpty());
    QVERIFY(!group->loadedOverview(1));
    QVERIFY(group->hasFlag(Group::NeedsRepair));
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.first().at(1).toInt(), 0);
    // The mark is in the catalogue on disk at once.
    const QByteArray catalogue
            = readFileBytes(QDir(configDirectory()).filePath(QStringLiteral("Groups/Index")));
    // The expected line is built from the group as it is now, so finding it in the file shows that
    // the new flag was written too.
    QVERIFY(catalogue.contains(catalogueLine(group).toUtf8()));

    // A second failing load of a group already marked tells nobody again.
    QVERIFY(!Group::loadSummaries(group, &viewer, 0));
    QCOMPARE(updated.size(), 1);
}

void TestLoadSummaries::hiddenMarkedMessageCountsButIsNotShown()
{
    const QList<IndexEntry> entries{entryFor(1), entryFor(2, IndexEntry::MarkedDeleted),
                                    entryFor(3)};
    const QStringList lines{overviewLine(1, QStringLiteral("A")),
                            overviewLine(2, QStringLiteral("B")),
                            overviewLine(3, QStringLiteral("C"))};
    Group *hiding = newGroup(entries, lines, Group::HideMarkedForDeletion);
    QVERIFY(hiding);
    RecordingViewer viewer;
    // Article 2 is left out on purpose, so its absence must not count as damage: the load still
    // succeeds.
    QVERIFY(Group::loadSummaries(hiding, &viewer, 0));
    QCOMPARE(viewer.articles(), (QList<int>{1, 3, 0}));
    QVERIFY(!hiding->loadedOverview(2));

    // The same entries and lines without the group flag: now the marked message gets its summary.
    Group *showing = newGroup(entries, lines);
    QVERIFY(showing);
    RecordingViewer other;
    QVERIFY(Group::loadSummaries(showing, &other, 0));
    QVERIFY(showing->loadedOverview(2));
}

void TestLoadSummaries::secondListSharesLoadedSummaries()
{
    Group *group = newGroup(
            {entryFor(1), entryFor(2)},
            {overviewLine(1, QStringLiteral("A")), overviewLine(2, QStringLiteral("B"))});
    QVERIFY(group);
    RecordingViewer first;
    QVERIFY(Group::loadSummaries(group, &first, 0));
    // Were the file read again, this damage would fail the second load.
    QVERIFY(writeFileBytes(group->overviewPath(), QByteArrayLiteral("2\tB\n1\tA\n")));
    RecordingViewer second;
    QVERIFY(Group::loadSummaries(group, &second, 0));
    // Compares pointers, so the second list must receive the very same summaries, not equal
    // copies.
    QCOMPARE(second.summaries, first.summaries);
    // Nothing is read for the second list, so its progress is never set up.
    QCOMPARE(second.progressMaximum, -1);

    // Two lists hold the set: after the first release the summaries must still be there, after the
    // second they are gone.
    group->releaseOverviews();
    QVERIFY(group->loadedOverview(1));
    group->releaseOverviews();
    QVERIFY(!group->loadedOverview(1));
}

void TestLoadSummaries::unseenArrivalsAreCleared()
{
    Group *group = newGroup({entryFor(1)}, {overviewLine(1, QStringLiteral("A"))},
                            Group::UnseenArrivals);
    QVERIFY(group);
    // Making the group may already have marked the catalogue as changed; resetting the mark ties
    // the last check to the load.
    Group::setCatalogueDirty(false);
    QSignalSpy updated(group, &Group::groupUpdated);
    RecordingViewer viewer;
    QVERIFY(Group::loadSummaries(group, &viewer, 0));
    QVERIFY(!group->hasFlag(Group::UnseenArrivals));
    QVERIFY(!updated.isEmpty());
    QCOMPARE(updated.last().at(1).toInt(), 0);
    QVERIFY(Group::isCatalogueDirty());
}

void TestLoadSummaries::viewModeOneShowsUnreadAndFlagged()
{
    Group *group
            = newGroup({entryFor(1, IndexEntry::Read), entryFor(2),
                        entryFor(3, IndexEntry::Read | IndexEntry::Flagged)},
                       {overviewLine(1, QStringLiteral("A")), overviewLine(2, QStringLiteral("B")),
                        overviewLine(3, QStringLiteral("C"))});
    QVERIFY(group);
    RecordingViewer unreadOnly;
    // Mode 1 keeps 2, which is unread, and 3, which is read but flagged; 1 is read and unflagged.
    QVERIFY(Group::loadSummaries(group, &unreadOnly, 1));
    QCOMPARE(unreadOnly.articles(), (QList<int>{2, 3, 0}));
    RecordingViewer all;
    // The first list has not released its set, and still mode 0 must show article 1: an earlier
    // list's mode does not limit a later one.
    QVERIFY(Group::loadSummaries(group, &all, 0));
    QCOMPARE(all.articles(), (QList<int>{1, 2, 3, 0}));
}

void TestLoadSummaries::unreadableOverviewLoadsNothing()
{
    Group *group = newGroup({entryFor(1)}, {});
    QVERIFY(group);
    // A directory where the overview file should be cannot be read.
    QFile::remove(group->overviewPath());
    QVERIFY(QDir().mkpath(group->overviewPath()));
    RecordingViewer viewer;
    QVERIFY(!Group::loadSummaries(group, &viewer, 0));
    QVERIFY(viewer.summaries.isEmpty());
    // A file that cannot be read is not taken for a damaged one, so no repair is asked for.
    QVERIFY(!group->hasFlag(Group::NeedsRepair));
    QVERIFY(QDir().rmdir(group->overviewPath()));
}

void TestLoadSummaries::summariesLiveAndDieWithTheirSet()
{
    // A load keeps its summaries together; one dropped as a duplicate during
    // the load, one that arrives after it and the rest must each be freed
    // once, and a reload after the release must not see the old texts.
    setConfigBool(Cfg::HideDuplicates, true);
    // Articles 1 and 2 share a message ID, which makes 2 the duplicate to be dropped.
    Group *group = newGroup({entryFor(1), entryFor(2), entryFor(3)},
                            {overviewLine(1, QStringLiteral("First"), QStringLiteral("<a@t>")),
                             overviewLine(2, QStringLiteral("Copy"), QStringLiteral("<a@t>")),
                             overviewLine(3, QStringLiteral("Third"), QStringLiteral("<c@t>"))});
    QVERIFY(group);
    {
        // The viewer's pointers are stale once the set is released, so its block ends right there.
        RecordingViewer viewer;
        QVERIFY(Group::loadSummaries(group, &viewer, 0));
        QCOMPARE(viewer.articles(), (QList<int>{1, 3, 0}));
        // The index entry goes in before the overview line for the same article. Article 4 thus
        // joins the set after the load.
        QVERIFY(group->appendEntry(entryFor(4)));
        QVERIFY(group->addOverview(
                overviewLine(4, QStringLiteral("Later"), QStringLiteral("<d@t>")), true));
        QCOMPARE(group->loadedOverview(4)->subject(), QStringLiteral("Later"));
        // The lookup by message ID must work for a summary from the load as well.
        QCOMPARE(group->loadedOverviewByMessageId(u"<c@t>")->subject(), QStringLiteral("Third"));
        group->releaseOverviews();
    }
    // The setting outlives this test, so it is put back before the second load.
    setConfigBool(Cfg::HideDuplicates, false);
    // All four indexed articles need a line, the dropped duplicate included, or the load would
    // report damage. Every subject is new, so a text left from the first set would show.
    QVERIFY(writeFileBytes(group->overviewPath(),
                           (overviewLine(1, QStringLiteral("New first")) + u'\n'
                            + overviewLine(2, QStringLiteral("New copy")) + u'\n'
                            + overviewLine(3, QStringLiteral("New third")) + u'\n'
                            + overviewLine(4, QStringLiteral("New later")) + u'\n')
                                   .toUtf8()));
    RecordingViewer viewer;
    QVERIFY(Group::loadSummaries(group, &viewer, 0));
    QStringList subjects;
    // Skips the null summary that closes the list.
    for (const Overview *summary : std::as_const(viewer.summaries)) {
        if (summary)
            subjects.append(summary->subject());
    }
    // Sorting makes the comparison independent of the order in which the list was filled.
    subjects.sort();
    QCOMPARE(subjects,
             (QStringList{QStringLiteral("New copy"), QStringLiteral("New first"),
                          QStringLiteral("New later"), QStringLiteral("New third")}));
}

QUILLOMAR_TEST_MAIN(TestLoadSummaries)
#include "tst_LoadSummaries.moc"
