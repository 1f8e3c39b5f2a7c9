#include "app/Config.h"
#include "app/TextUtils.h"
#include "message/Message.h"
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
#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>

namespace {

// A message list that keeps what it is handed.
class RecordingViewer : public MessageListSink
{
public:
    void addMessage(Overview *summary, int) override { summaries.append(summary); }
    QList<Overview *> summaries;
};

QString overviewLine(int article, const QString &subject, const QString &messageId,
                     const QString &references)
{
    const QChar tab = QLatin1Char('\t');
    return QString::number(article) + tab + escapeField(subject) + tab
            + QStringLiteral("someone@example.org") + tab + escapeField(messageId) + tab
            + escapeField(references) + tab + tab + tab + tab;
}

IndexEntry entryFor(int article, quint32 date = 0, quint32 flags = 0, int threadParent = 0)
{
    IndexEntry entry;
    entry.articleNumber = article;
    entry.flags = flags;
    entry.bin = 1;
    entry.date = date ? date : 1000000000u + quint32(article);
    entry.storedTime = 1700000000u;
    entry.threadParent = threadParent;
    return entry;
}

// One message of a test group: its entry and its overview line.
struct Stored
{
    IndexEntry entry;
    QString line;
};

// The real messages of a fixture folder, in order of their Date headers,
// numbered from 1 as they would be when stored in that order. The file
// name stays with each message so a test can name it.
struct FixtureMessage
{
    QString name;
    Message message;
};

QList<FixtureMessage> readFixture(const QString &folder)
{
    QList<FixtureMessage> messages;
    const QDir dir(QStringLiteral(QUILLOMAR_TEST_DATA "/store/data/threading/") + folder);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names)
        messages.append({name, Message(readFileBytes(dir.filePath(name)))});
    std::stable_sort(messages.begin(), messages.end(),
                     [](const FixtureMessage &a, const FixtureMessage &b) {
                         return a.message.sentTime() < b.message.sentTime();
                     });
    return messages;
}

QList<Stored> storedFixture(const QList<FixtureMessage> &messages)
{
    QList<Stored> stored;
    int article = 0;
    for (const FixtureMessage &fixture : messages) {
        ++article;
        stored.append({entryFor(article, quint32(fixture.message.sentTime())),
                       fixture.message.overviewLine(article)});
    }
    return stored;
}

// The articles from a summary up to its root; fails the test when the
// walk meets a summary twice (a loop) instead of ending.
bool chainEnds(const Overview *summary, int limit)
{
    for (int steps = 0; summary; ++steps) {
        if (steps > limit)
            return false;
        summary = summary->parent();
    }
    return true;
}

QString fileOf(const QList<FixtureMessage> &messages, const Overview *summary)
{
    return summary ? messages.at(summary->article() - 1).name.left(5) : QStringLiteral("-");
}

} // namespace

class TestThreading : public QObject
{
    Q_OBJECT

private:
    Group *newGroup(const QList<Stored> &messages, quint32 groupFlags = 0);
    // Loads the group's summaries for one list; the list is released at
    // cleanup.
    bool load(Group *group);
    QList<Group *> m_groups;
    // Answers any box a failing file operation might show.
    MessageBoxRecorder m_boxes;
    RecordingViewer m_viewer;

private slots:
    void initTestCase();
    void cleanup();

    void realThreadFollowsReferences();
    void storedParentsSurviveRewrittenReferences();
    void referenceLoopsThreadWithoutHanging();
    void storedParentCircleFallsBackToReferences();
    void storedParentCases_data();
    void storedParentCases();
    void hiddenParentPassesWalkOn();
    void rootsSortBySubjectThenDate();
    void rootsOfOneSubjectJoin();
    void collectThreadIsDepthFirst();
    void relatedArticlesForNavigation();
    void threadsHundredThousandSummariesQuickly_data();
    void threadsHundredThousandSummariesQuickly();
};

void TestThreading::initTestCase()
{
    QVERIFY(readGroupsIndex(false));
}

void TestThreading::cleanup()
{
    for (Group *group : std::as_const(m_groups)) {
        group->discardOverviews();
        group->closeOverviewFile();
        // Freed without writing: the test bins do not exist, so the header
        // rewrites of a flush would fail.
        if (IndexCacheSlot *slot = loadedIndexSlot(group))
            slot->clear();
    }
    m_groups.clear();
    m_viewer.summaries.clear();
}

Group *TestThreading::newGroup(const QList<Stored> &messages, quint32 groupFlags)
{
    static int counter = 0;
    auto *group
            = new Group(QStringLiteral("Threads %1").arg(++counter), Group::FolderType, nullptr);
    m_groups.append(group);
    if (groupFlags)
        group->setFlag(groupFlags, true);
    for (const Stored &message : messages) {
        if (!group->appendEntry(message.entry) || !group->appendOverviewLine(message.line))
            return nullptr;
    }
    return group;
}

bool TestThreading::load(Group *group)
{
    m_viewer.summaries.clear();
    return Group::loadSummaries(group, &m_viewer, 0);
}

void TestThreading::realThreadFollowsReferences()
{
    // Sixteen messages of one mailing-list thread. Two of them (01270 and
    // 01272) answer messages that are not in the set and hang below the
    // nearest ancestor their References name; 00284 names its parent only
    // in In-Reply-To.
    const QList<FixtureMessage> messages = readFixture(QStringLiteral("rh8-dma"));
    QCOMPARE(messages.size(), 16);
    Group *group = newGroup(storedFixture(messages));
    QVERIFY(group);
    QVERIFY(load(group));

    const QMap<QString, QString> expectedParent{
            {QStringLiteral("01264"), QStringLiteral("-")},
            {QStringLiteral("01265"), QStringLiteral("01264")},
            {QStringLiteral("01266"), QStringLiteral("01265")},
            {QStringLiteral("01270"), QStringLiteral("01266")},
            {QStringLiteral("01272"), QStringLiteral("01266")},
            {QStringLiteral("01271"), QStringLiteral("01270")},
            {QStringLiteral("01273"), QStringLiteral("01272")},
            {QStringLiteral("01274"), QStringLiteral("01271")},
            {QStringLiteral("01275"), QStringLiteral("01274")},
            {QStringLiteral("01277"), QStringLiteral("01275")},
            {QStringLiteral("01276"), QStringLiteral("01273")},
            {QStringLiteral("01278"), QStringLiteral("01277")},
            {QStringLiteral("01279"), QStringLiteral("01275")},
            {QStringLiteral("01299"), QStringLiteral("01277")},
            {QStringLiteral("00283"), QStringLiteral("01275")},
            {QStringLiteral("00284"), QStringLiteral("01299")},
    };
    for (int article = 1; article <= messages.size(); ++article) {
        const Overview *summary = group->loadedOverview(article);
        QVERIFY(summary);
        const QString name = fileOf(messages, summary);
        QCOMPARE(fileOf(messages, summary->parent()), expectedParent.value(name));
        // The direct parent is remembered in the index, a more distant
        // one is not, and the root is recorded as having none.
        int stored = 0;
        if (!summary->parent())
            stored = -1;
        else if (name != QLatin1String("01270") && name != QLatin1String("01272"))
            stored = summary->parent()->article();
        QCOMPARE(group->threadParent(article), stored);
    }

    // One thread, each reply below its parent in the order they arrived.
    QStringList shown;
    for (const Overview *summary : std::as_const(m_viewer.summaries)) {
        if (summary)
            shown.append(fileOf(messages, summary));
    }
    QCOMPARE(shown.join(QLatin1Char(' ')),
             QStringLiteral("01264 01265 01266 01270 01271 01274 01275 01277 01278 01299 00284 "
                            "01279 00283 01272 01273 01276"));
    QVERIFY(!m_viewer.summaries.isEmpty() && m_viewer.summaries.constLast() == nullptr);
}

void TestThreading::storedParentsSurviveRewrittenReferences()
{
    const QList<FixtureMessage> messages = readFixture(QStringLiteral("rh8-dma"));
    const QList<Stored> stored = storedFixture(messages);
    Group *group = newGroup(stored);
    QVERIFY(group);
    QVERIFY(load(group));
    QMap<int, int> parents;
    for (int article = 1; article <= stored.size(); ++article) {
        const Overview *parent = group->loadedOverview(article)->parent();
        parents.insert(article, parent ? parent->article() : 0);
    }
    group->releaseOverviews();

    // The references of every reply now name only a message that is not
    // there. The stored parents still give the same threads, except for the
    // two replies whose parent was found further up and never stored: they
    // become roots (and join the thread of the same subject as roots do).
    QByteArray overview;
    for (const Stored &message : stored) {
        QString line = message.line;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (!fields.value(4).isEmpty()) {
            QStringList changed = fields;
            changed[4] = QStringLiteral("<gone@example.org>");
            line = changed.join(QLatin1Char('\t'));
        }
        overview += line.toUtf8() + '\n';
    }
    QVERIFY(writeFileBytes(group->overviewPath(), overview));
    QVERIFY(load(group));
    for (int article = 1; article <= stored.size(); ++article) {
        const Overview *summary = group->loadedOverview(article);
        const QString name = fileOf(messages, summary);
        if (name == QLatin1String("01270") || name == QLatin1String("01272"))
            continue;
        const Overview *parent = summary->parent();
        QCOMPARE(parent ? parent->article() : 0, parents.value(article));
    }
}

void TestThreading::referenceLoopsThreadWithoutHanging()
{
    // a, b and c name each other in a circle; x and y name each other; z
    // names itself and y.
    const QList<FixtureMessage> messages = readFixture(QStringLiteral("loop"));
    QCOMPARE(messages.size(), 6);
    Group *group = newGroup(storedFixture(messages));
    QVERIFY(group);
    for (int round = 0; round < 2; ++round) {
        // The second round threads through the stored parents, which now
        // form the same circles.
        QVERIFY(load(group));
        QStringList roots;
        QList<Overview *> shown;
        for (Overview *summary : std::as_const(m_viewer.summaries)) {
            if (!summary)
                continue;
            shown.append(summary);
            QVERIFY(chainEnds(summary, 6));
            if (!summary->parent())
                roots.append(fileOf(messages, summary));
        }
        QCOMPARE(roots, (QStringList{QStringLiteral("2-b.e"), QStringLiteral("5-y.e")}));
        QCOMPARE(shown.size(), 6);
        QCOMPARE(QSet<Overview *>(shown.begin(), shown.end()).size(), 6);
        QCOMPARE(fileOf(messages, group->loadedOverview(6)->parent()), QStringLiteral("5-y.e"));

        QList<Overview *> thread;
        group->loadedOverview(2)->collectThread(thread);
        QCOMPARE(thread.size(), 3);
        group->releaseOverviews();
    }
    // The stored parents of the circle name each other; the index walk
    // stops where it started.
    QList<int> list;
    QVERIFY(group->ancestors(1, list));
    QCOMPARE(list, (QList<int>{3, 2}));
}

void TestThreading::storedParentCircleFallsBackToReferences()
{
    // 2 and 3 are hidden (marked for deletion) and their stored parents name
    // each other; 4's stored parent leads into that circle. The walk must
    // end and let the references decide.
    constexpr quint32 Marked = IndexEntry::MarkedDeleted;
    const QList<Stored> messages{
            {entryFor(1, 0, 0, -1),
             overviewLine(1, QStringLiteral("Root"), QStringLiteral("<r@t>"), {})},
            {entryFor(2, 0, Marked, 3),
             overviewLine(2, QStringLiteral("Re: Root"), QStringLiteral("<h2@t>"),
                          QStringLiteral("<r@t>"))},
            {entryFor(3, 0, Marked, 2),
             overviewLine(3, QStringLiteral("Re: Root"), QStringLiteral("<h3@t>"),
                          QStringLiteral("<r@t>"))},
            {entryFor(4, 0, 0, 2),
             overviewLine(4, QStringLiteral("Re: Root"), QStringLiteral("<m4@t>"),
                          QStringLiteral("<r@t> <h3@t>"))},
    };
    Group *group = newGroup(messages, Group::HideMarkedForDeletion);
    QVERIFY(group);
    QVERIFY(load(group));
    QVERIFY(!group->loadedOverview(2));
    const Overview *summary = group->loadedOverview(4);
    QVERIFY(summary && summary->parent());
    QCOMPARE(summary->parent()->article(), 1);
    // Found further up the references, so the stored value stays.
    QCOMPARE(group->threadParent(4), 2);
}

void TestThreading::storedParentCases_data()
{
    QTest::addColumn<int>("storedParent");
    QTest::addColumn<QString>("references");
    QTest::addColumn<int>("expectedParent");
    QTest::addColumn<int>("expectedStored");

    const QString direct = QStringLiteral("<m1@t> <m2@t>");
    QTest::newRow("unknown, direct parent by references: stored") << 0 << direct << 2 << 2;
    QTest::newRow("stored parent wins over references") << 1 << direct << 1 << 1;
    QTest::newRow("stored -1: a root without looking at references") << -1 << direct << 0 << -1;
    QTest::newRow("stored as its own parent: references decide") << 3 << direct << 2 << 2;
    QTest::newRow("stored parent missing: references decide") << 9 << direct << 2 << 2;
    QTest::newRow("direct parent absent, grandparent found: nothing stored")
            << 0 << QStringLiteral("<m1@t> <absent@t>") << 1 << 0;
    QTest::newRow("ids separated by TAB and runs of blanks")
            << 0 << QStringLiteral("<m1@t>\t  <m2@t>  ") << 2 << 2;
    QTest::newRow("no references: root, -1 stored") << 0 << QString() << 0 << -1;
}

void TestThreading::storedParentCases()
{
    QFETCH(int, storedParent);
    QFETCH(QString, references);
    QFETCH(int, expectedParent);
    QFETCH(int, expectedStored);

    const QList<Stored> messages{
            {entryFor(1, 0, 0, -1),
             overviewLine(1, QStringLiteral("Start"), QStringLiteral("<m1@t>"), {})},
            {entryFor(2, 0, 0, 1),
             overviewLine(2, QStringLiteral("Re: Start"), QStringLiteral("<m2@t>"),
                          QStringLiteral("<m1@t>"))},
            // A subject of its own, so that as a root it joins no thread.
            {entryFor(3, 0, 0, storedParent),
             overviewLine(3, QStringLiteral("Elsewhere"), QStringLiteral("<m3@t>"), references)},
    };
    Group *group = newGroup(messages);
    QVERIFY(group);
    QVERIFY(load(group));
    const Overview *summary = group->loadedOverview(3);
    QVERIFY(summary);
    QCOMPARE(summary->parent() ? summary->parent()->article() : 0, expectedParent);
    QCOMPARE(group->threadParent(3), expectedStored);
    QVERIFY(chainEnds(summary, 3));
}

void TestThreading::hiddenParentPassesWalkOn()
{
    // 2 is marked for deletion in a group that hides such messages: 3,
    // whose stored parent is 2, hangs below 2's own stored parent.
    const QList<Stored> messages{
            {entryFor(1, 0, 0, -1),
             overviewLine(1, QStringLiteral("One"), QStringLiteral("<m1@t>"), {})},
            {entryFor(2, 0, IndexEntry::MarkedDeleted, 1),
             overviewLine(2, QStringLiteral("Two"), QStringLiteral("<m2@t>"),
                          QStringLiteral("<m1@t>"))},
            {entryFor(3, 0, 0, 2),
             overviewLine(3, QStringLiteral("Three"), QStringLiteral("<m3@t>"),
                          QStringLiteral("<m2@t>"))},
    };
    Group *group = newGroup(messages, Group::HideMarkedForDeletion);
    QVERIFY(group);
    QVERIFY(load(group));
    QVERIFY(!group->loadedOverview(2));
    QCOMPARE(group->loadedOverview(3)->parent(), group->loadedOverview(1));
    QCOMPARE(group->threadParent(3), 2);
}

void TestThreading::rootsSortBySubjectThenDate()
{
    // Roots only (no references). The display order must be the order of
    // compareThreadRoots, ties kept in article order.
    const QStringList subjects{
            QStringLiteral("beta"),
            QStringLiteral("Alpha"),
            QStringLiteral("re: beta"),
            QStringLiteral("  alpha  "),
            QStringLiteral("Gamma"),
            QStringLiteral("RE:alpha"),
            QStringLiteral("beta"),
            QStringLiteral("delta  x"),
            QStringLiteral("Delta x"),
            QStringLiteral("re: re: beta"),
            QString(),
            QStringLiteral("Ärger"),
    };
    const QList<quint32> dates{50, 40, 10, 40, 30, 20, 5, 7, 7, 1, 3, 2};
    QList<Stored> messages;
    for (int i = 0; i < subjects.size(); ++i) {
        const int article = i + 1;
        messages.append({entryFor(article, dates.at(i), 0, -1),
                         overviewLine(article, subjects.at(i),
                                      QStringLiteral("<s%1@t>").arg(article), {})});
    }
    Group *group = newGroup(messages);
    QVERIFY(group);
    QVERIFY(load(group));

    QList<Overview *> expected;
    for (int article = 1; article <= subjects.size(); ++article)
        expected.append(group->loadedOverview(article));
    std::stable_sort(expected.begin(), expected.end(), compareThreadRoots);
    QList<Overview *> shown = m_viewer.summaries;
    shown.removeAll(nullptr);
    QCOMPARE(shown, expected);
}

void TestThreading::rootsOfOneSubjectJoin()
{
    // Unrelated messages whose subjects differ by case and a reply prefix
    // become one thread under the older; another subject stays apart.
    const QList<Stored> messages{
            {entryFor(1, 200, 0, -1),
             overviewLine(1, QStringLiteral("Re: lunch"), QStringLiteral("<a@t>"), {})},
            {entryFor(2, 100, 0, -1),
             overviewLine(2, QStringLiteral("Lunch"), QStringLiteral("<b@t>"), {})},
            {entryFor(3, 300, 0, -1),
             overviewLine(3, QStringLiteral("LUNCH"), QStringLiteral("<c@t>"), {})},
            {entryFor(4, 50, 0, -1),
             overviewLine(4, QStringLiteral("Dinner"), QStringLiteral("<d@t>"), {})},
    };
    Group *group = newGroup(messages);
    QVERIFY(group);
    QVERIFY(load(group));
    QList<int> shown;
    for (const Overview *summary : std::as_const(m_viewer.summaries)) {
        if (summary)
            shown.append(summary->article());
    }
    QCOMPARE(shown, (QList<int>{4, 2, 3, 1}));
    QVERIFY(!group->loadedOverview(4)->parent());
    QVERIFY(!group->loadedOverview(2)->parent());
    QCOMPARE(group->loadedOverview(3)->parent(), group->loadedOverview(2));
    QCOMPARE(group->loadedOverview(1)->parent(), group->loadedOverview(2));
    // Joining by subject is for display only: nothing is stored.
    QCOMPARE(group->threadParent(1), -1);
    QCOMPARE(group->threadParent(3), -1);
}

void TestThreading::collectThreadIsDepthFirst()
{
    // 1 <- 2 <- 4, 1 <- 3, 2 <- 5: replies in the order they arrived.
    const QList<Stored> messages{
            {entryFor(1), overviewLine(1, QStringLiteral("T"), QStringLiteral("<1@t>"), {})},
            {entryFor(2),
             overviewLine(2, QStringLiteral("T"), QStringLiteral("<2@t>"),
                          QStringLiteral("<1@t>"))},
            {entryFor(3),
             overviewLine(3, QStringLiteral("T"), QStringLiteral("<3@t>"),
                          QStringLiteral("<1@t>"))},
            {entryFor(4),
             overviewLine(4, QStringLiteral("T"), QStringLiteral("<4@t>"),
                          QStringLiteral("<1@t> <2@t>"))},
            {entryFor(5),
             overviewLine(5, QStringLiteral("T"), QStringLiteral("<5@t>"),
                          QStringLiteral("<2@t>"))},
    };
    Group *group = newGroup(messages);
    QVERIFY(group);
    QVERIFY(load(group));
    QList<Overview *> thread;
    group->loadedOverview(1)->collectThread(thread);
    QList<int> articles;
    for (const Overview *summary : std::as_const(thread))
        articles.append(summary->article());
    QCOMPARE(articles, (QList<int>{1, 2, 4, 5, 3}));
    thread.clear();
    group->loadedOverview(2)->collectThread(thread);
    QCOMPARE(thread.size(), 3);
}

void TestThreading::relatedArticlesForNavigation()
{
    // Stored parents: 1 root with replies 2 and 3; 4 answers 3; 6's
    // parent 5 is removed, 7 shares it.
    const QList<Stored> messages{
            {entryFor(1, 0, 0, -1), {}},
            {entryFor(2, 0, 0, 1), {}},
            {entryFor(3, 0, 0, 1), {}},
            {entryFor(4, 0, 0, 3), {}},
            {entryFor(5, 0, IndexEntry::Removed, -1), {}},
            {entryFor(6, 0, 0, 5), {}},
            {entryFor(7, 0, 0, 5), {}},
    };
    Group *group = newGroup({});
    QVERIFY(group);
    for (const Stored &message : messages)
        QVERIFY(group->appendEntry(message.entry));

    QList<int> list;
    QVERIFY(Group::relatedArticles(group, 1, list));
    QCOMPARE(list, (QList<int>{2, 3}));
    list.clear();
    QVERIFY(Group::relatedArticles(group, 4, list));
    QCOMPARE(list, (QList<int>{3, 1}));
    list.clear();
    QVERIFY(Group::relatedArticles(group, 6, list));
    QCOMPARE(list, (QList<int>{7}));
    // A list that already holds articles is left alone.
    list = {42};
    QVERIFY(Group::relatedArticles(group, 1, list));
    QCOMPARE(list, (QList<int>{42}));
    list.clear();
    QVERIFY(!Group::relatedArticles(nullptr, 1, list));
    QVERIFY(!Group::relatedArticles(group, 0, list));
    QVERIFY(!Group::relatedArticles(group, 99, list));
    QVERIFY(list.isEmpty());
}

void TestThreading::threadsHundredThousandSummariesQuickly_data()
{
    QTest::addColumn<int>("shape");
    QTest::newRow("each replies to the message at half its number") << 0;
    QTest::newRow("one chain, each replies to the one before") << 1;
    QTest::newRow("no references, every message a root") << 2;
}

void TestThreading::threadsHundredThousandSummariesQuickly()
{
    QFETCH(int, shape);
    constexpr int Count = 100000;
    Group *group = newGroup({});
    QVERIFY(group);
    IndexCacheSlot *slot = group->indexSlot();
    QVERIFY(slot);
    QByteArray overview;
    overview.reserve(Count * 120);
    for (int article = 1; article <= Count; ++article) {
        slot->appendEntry(entryFor(article));
        QString references;
        if (shape == 0 && article > 1)
            references = QStringLiteral("<%1.m@example.org> <%2.m@example.org>")
                                 .arg(article / 4 + 1)
                                 .arg(article / 2);
        else if (shape == 1 && article > 1)
            references = QStringLiteral("<%1.m@example.org>").arg(article - 1);
        overview += overviewLine(article, QStringLiteral("Subject %1").arg(article % 977),
                                 QStringLiteral("<%1.m@example.org>").arg(article), references)
                            .toUtf8()
                + '\n';
    }
    QVERIFY(writeFileBytes(group->overviewPath(), overview));

    // The summaries as a loader builds them, then threaded: the first time
    // every parent is found through the references and stored, the second
    // time through the stored values.
    QString text;
    QVERIFY(group->readOverviewText(text));
    QStringView rest(text);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(QLatin1Char('\n'));
        QVERIFY(end > 0);
        QVERIFY(group->addOverview(rest.first(end), false));
        rest = rest.sliced(end + 1);
    }
    QElapsedTimer timer;
    timer.start();
    group->buildThreads();
    const qint64 firstTime = timer.elapsed();
    timer.restart();
    group->buildThreads();
    const qint64 againTime = timer.elapsed();
    group->discardOverviews();

    timer.restart();
    QVERIFY(load(group));
    const qint64 loadTime = timer.elapsed();
    QCOMPARE(m_viewer.summaries.size(), Count + 1);
    qInfo("100000 summaries: threaded in %lld ms, again in %lld ms; whole load %lld ms", firstTime,
          againTime, loadTime);
    if (shape == 1) {
        QList<Overview *> thread;
        group->loadedOverview(1)->collectThread(thread);
        QCOMPARE(thread.size(), Count);
    }
    // The speed itself is measured by bench/store_bench; here only a walk
    // that turned quadratic (seconds, not milliseconds) fails, so a busy
    // test machine cannot make the suite flaky.
    constexpr qint64 Limit = 10000;
    qDebug("threading 100,000 summaries: %lld ms, again %lld ms", firstTime, againTime);
    QVERIFY2(firstTime < Limit, qPrintable(QStringLiteral("%1 ms").arg(firstTime)));
    QVERIFY2(againTime < Limit, qPrintable(QStringLiteral("%1 ms").arg(againTime)));
}

QUILLOMAR_TEST_MAIN(TestThreading)
#include "tst_Threading.moc"
