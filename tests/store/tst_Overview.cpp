/*
 * Checks how the overview lines of a group, one tab-separated line per message, are parsed, turned
 * into summary objects, loaded, looked up, refreshed and released. Tests build their lines with
 * line() and matching index entries with entryFor(), and groupWith() stores such pairs in a new
 * group. From there the lines go through addOverview() one at a time or through loadSummaries() as
 * a whole file, and the results are read back by article number, by Message-ID or through a
 * RecordingViewer. Qt Test runs init() before and cleanup() after every data row, so both config
 * switches start switched off and the group in m_group is let go at the end.
 */
#include "app/Config.h"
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

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

namespace {

// A message list that keeps what it is handed. Like a real list it owns
// the standalone summaries; the others belong to the group's loaded set and
// may be gone once the set is released.
class RecordingViewer : public MessageListSink
{
public:
    // Deletes from owned alone: by now the pointers in summaries may name objects that the group
    // has already freed.
    ~RecordingViewer() override { qDeleteAll(owned); }
    // Ownership is settled on arrival, while the summary is certain to be alive; asking
    // isStandalone() later could read a freed object. The null summary that ends a list is
    // recorded too, but owned by nobody.
    void addMessage(Overview *summary, int) override
    {
        summaries.append(summary);
        if (summary && summary->isStandalone())
            owned.append(summary);
    }
    // Turns the recorded summaries into article numbers, with 0 for a null one, so a finished list
    // of articles 1 and 3 reads {1, 3, 0}. It dereferences the summaries and must therefore run
    // before the group releases its loaded set.
    QList<int> articles() const
    {
        QList<int> result;
        for (const Overview *summary : summaries)
            result.append(summary ? summary->article() : 0);
        return result;
    }
    QList<Overview *> summaries;
    // The standalone part of summaries, which this viewer has to delete.
    QList<Overview *> owned;
};

// Builds a line of nine fields parted by eight tabs: number, subject, from, Message-ID,
// references, an empty field, to, another empty field and newsgroups. The doubled tabs hold the
// places of the two empty fields; without them the later fields would move forward. Text goes
// through escapeField() so that a tab or line feed inside it cannot split the line.
QString line(int article, const QString &subject, const QString &from = QString(),
             const QString &messageId = QString(), const QString &references = QString(),
             const QString &to = QString(), const QString &newsgroups = QString())
{
    const QChar tab = QLatin1Char('\t');
    return QString::number(article) + tab + escapeField(subject) + tab + escapeField(from) + tab
            + escapeField(messageId) + tab + escapeField(references) + tab + tab + escapeField(to)
            + tab + tab + escapeField(newsgroups);
}

// Makes an index entry whose size and date depend on the article number, so a value taken from the
// wrong entry shows up: article 3 gets size 1003 and date 0xF0000003. That date lies above the
// signed 32-bit range, so code that narrows it to a signed value fails the time checks.
IndexEntry entryFor(int article, quint32 flags = 0)
{
    IndexEntry entry;
    entry.articleNumber = article;
    entry.flags = flags;
    entry.bin = 1;
    entry.originalSize = 1000 + quint32(article);
    entry.date = 0xF0000000u + quint32(article);
    entry.storedTime = 1700000000u;
    entry.received = 1700000100u;
    return entry;
}

} // namespace

class TestOverview : public QObject
{
    Q_OBJECT

private:
    // A new group holding one index entry and one overview line per item.
    Group *groupWith(const QList<QPair<IndexEntry, QString>> &messages);
    // Set by groupWith() and let go by cleanup(). It holds one group, so a test should call
    // groupWith() once; a second call would replace the pointer and the first group would miss its
    // cleanup.
    Group *m_group = nullptr;
    // No test here expects a box; one shown fails the test instead of
    // waiting for a click.
    MessageBoxRecorder m_boxes;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // A function whose name ends in _data fills the table for the test of the same name, which
    // then runs once per row.
    void parsesLine_data();
    void parsesLine();
    void summaryFromLineMatchesParsedFields_data();
    void summaryFromLineMatchesParsedFields();
    void summaryTakesTimesFromEntry();

    void lineWithoutEntryAddsNothing();
    void subjectRules_data();
    void subjectRules();
    void duplicatesAreHiddenAndMarkedSeen();
    void ownMessageIdLeavesReferences();
    void standaloneSummaryOfOneArticle();
    void viewerModeOneShowsUnreadAndFlagged();
    void releasingTwiceFreesOnSecondRelease();
    void refreshKeepsMessageIdLookup();
    void sharedMessageIdSurvivesTheFirstSummary();
    void appendAfterTornLineStartsNewLine();
    void loadReadsLinesAcrossChunks();
    void loadsHundredThousandSummariesInLinearTime();
};

// The defaults come first, so that the tests don't depend on settings left from elsewhere, and the
// groups index is read before a test creates its group.
void TestOverview::initTestCase()
{
    resetConfigDefaults();
    QVERIFY(readGroupsIndex(false));
}

// Both switches change what addOverview() makes of a line, so a test that turns one on must not
// pass it on to the next.
void TestOverview::init()
{
    setConfigBool(Cfg::StripRe, false);
    setConfigBool(Cfg::HideDuplicates, false);
}

// Runs after a failed test as well, so it copes with a test that stopped halfway or made no group
// at all.
void TestOverview::cleanup()
{
    if (m_group) {
        // The groups are thrown away: their entries name bins that were never
        // written, so the index is dropped rather than flushed.
        if (IndexCacheSlot *slot = loadedIndexSlot(m_group))
            slot->clear();
        m_group->closeOverviewFile();
    }
    m_group = nullptr;
    // The texts are copied and the recorder emptied before the check, because a failing QVERIFY2
    // returns at once and would leave the boxes to be blamed on the next test.
    const QStringList boxes = m_boxes.texts();
    m_boxes.clear();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
}

Group *TestOverview::groupWith(const QList<QPair<IndexEntry, QString>> &messages)
{
    // Counts on across all tests of the run, which gives each group a name of its own.
    static int counter = 0;
    m_group = new Group(QStringLiteral("Overview %1").arg(++counter), Group::FolderType, nullptr);
    // The entry goes in before its line, as a line without an entry yields no summary. On a failed
    // append the caller gets null, but m_group is already set and cleanup() still closes the
    // group's files.
    for (const auto &[entry, text] : messages) {
        if (!m_group->appendEntry(entry) || !m_group->appendOverviewLine(text))
            return nullptr;
    }
    return m_group;
}

void TestOverview::parsesLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("truncate");
    // The two empty fields of a line have no column here; the order is the one in which
    // parsesLine() lists the parsed fields.
    QTest::addColumn<QStringList>("expected"); // number, subject, from, id, refs, to, groups

    QTest::newRow("all fields") << line(5, QStringLiteral("Hi"), QStringLiteral("a@b"),
                                        QStringLiteral("<1@x>"), QStringLiteral("<0@x>"),
                                        QStringLiteral("c@d"), QStringLiteral("comp.lang"))
                                << false
                                << QStringList{QStringLiteral("5"),        QStringLiteral("Hi"),
                                               QStringLiteral("a@b"),      QStringLiteral("<1@x>"),
                                               QStringLiteral("<0@x>"),    QStringLiteral("c@d"),
                                               QStringLiteral("comp.lang")};
    QTest::newRow("number and subject only")
            << QStringLiteral("7\tOnly subject") << false
            << QStringList{QStringLiteral("7"), QStringLiteral("Only subject"),
                           QStringLiteral(""),  QStringLiteral(""),
                           QStringLiteral(""),  QStringLiteral(""),
                           QStringLiteral("")};
    // A round trip: escapeField() hides the tab, the backslash and the line feed, and the parser
    // has to bring back all three.
    QTest::newRow("escaped characters")
            << line(8, QStringLiteral("tab\there\\back\nline")) << false
            << QStringList{QStringLiteral("8"), QStringLiteral("tab\there\\back\nline"),
                           QStringLiteral(""),  QStringLiteral(""),
                           QStringLiteral(""),  QStringLiteral(""),
                           QStringLiteral("")};
    // The text holds a backslash and the letter t where the tabs should be. With no real tab in
    // the line, these pairs count as separators and not as escaped text.
    QTest::newRow("escaped separators, no real TAB")
            << QStringLiteral("9\\tsubject\\tfrom@x") << false
            << QStringList{QStringLiteral("9"), QStringLiteral("subject"), QStringLiteral("from@x"),
                           QStringLiteral(""),  QStringLiteral(""),        QStringLiteral(""),
                           QStringLiteral("")};
    // line() already writes nine fields, so the added tab starts a tenth, which must not end up in
    // newsgroups.
    QTest::newRow("fields after the ninth ignored")
            << line(3, QStringLiteral("s")) + QStringLiteral("\textra") << false
            << QStringList{QStringLiteral("3"), QStringLiteral("s"), QStringLiteral(""),
                           QStringLiteral(""),  QStringLiteral(""),  QStringLiteral(""),
                           QStringLiteral("")};
    // A lone backslash at the end has no character to escape, so "end" is what remains.
    QTest::newRow("trailing backslash dropped")
            << QStringLiteral("4\tend\\") << false
            << QStringList{QStringLiteral("4"), QStringLiteral("end"), QStringLiteral(""),
                           QStringLiteral(""),  QStringLiteral(""),    QStringLiteral(""),
                           QStringLiteral("")};
    const QString longSubject(300, QLatin1Char('s'));
    // 253 characters and three dots make 256, the longest subject that truncation lets through.
    // The Message-ID of 300 characters stays whole in the same row, since a shortened one would no
    // longer match in lookups.
    QTest::newRow("300 characters cut to 253 and dots")
            << line(2, longSubject, QString(), QString(300, QLatin1Char('i'))) << true
            << QStringList{QStringLiteral("2"),
                           QString(253, QLatin1Char('s')) + QStringLiteral("..."),
                           QString(),
                           QString(300, QLatin1Char('i')),
                           QString(),
                           QString(),
                           QString()};
    QTest::newRow("300 characters kept without truncate")
            << line(2, longSubject) << false
            << QStringList{QStringLiteral("2"), longSubject,        QStringLiteral(""),
                           QStringLiteral(""),  QStringLiteral(""), QStringLiteral(""),
                           QStringLiteral("")};
    // The limit itself: 256 characters are left alone, and no dots replace the last three.
    QTest::newRow("exactly 256 characters kept")
            << line(2, QString(256, QLatin1Char('s'))) << true
            << QStringList{QStringLiteral("2"), QString(256, QLatin1Char('s')),
                           QStringLiteral(""),  QStringLiteral(""),
                           QStringLiteral(""),  QStringLiteral(""),
                           QStringLiteral("")};
}

void TestOverview::parsesLine()
{
    QFETCH(QString, line);
    QFETCH(bool, truncate);
    QFETCH(QStringList, expected);
    const OverviewFields fields = parseOverviewLine(line, truncate);
    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    QCOMPARE((QStringList{fields.number, fields.subject, fields.from, fields.messageId,
                          fields.references, fields.to, fields.newsgroups}),
             expected);
}

// Shares the table of parsesLine(), so a row added there tests both parsers.
void TestOverview::summaryFromLineMatchesParsedFields_data()
{
    parsesLine_data();
}

void TestOverview::summaryFromLineMatchesParsedFields()
{
    // The loader's in-place parse must read every line as the reference
    // parser does.
    QFETCH(QString, line);
    QFETCH(bool, truncate);
    const OverviewFields fields = parseOverviewLine(line, truncate);
    // The entry is for article 1, a number that no row uses, so the article checked below must
    // come from the line and not from the entry. The summary belongs to no group, and the test
    // deletes it through the pointer.
    std::unique_ptr<Overview> summary(Overview::fromLine(
            nullptr, overviewLineArticle(line), line, entryFor(1), truncate, true, nullptr, false));
    QCOMPARE(summary->article(), fields.number.toInt());
    QCOMPARE(summary->subject(), fields.subject);
    QCOMPARE(summary->from(), fields.from);
    QCOMPARE(summary->messageId(), fields.messageId);
    QCOMPARE(summary->references(), fields.references);
    QCOMPARE(summary->to(), fields.to);
    QCOMPARE(summary->newsgroups(), fields.newsgroups);
}

void TestOverview::summaryTakesTimesFromEntry()
{
    const IndexEntry entry = entryFor(3);
    std::unique_ptr<Overview> summary(Overview::fromLine(nullptr, 3, line(3, QStringLiteral("s")),
                                                         entry, true, true, nullptr, false));
    QCOMPARE(summary->dateSeconds(), 0xF0000003u);
    // Widened to 64 bits without a sign: the same bits read as a signed 32-bit number would give a
    // date before 1970.
    QCOMPARE(summary->date().toSecsSinceEpoch(), qint64(0xF0000003u)); // beyond 2038
    QCOMPARE(summary->storedSeconds(), 1700000000u);
    QCOMPARE(summary->receivedSeconds(), 1700000100u);
    QCOMPARE(summary->size(), 1003u);
    // entryFor() sets no junk value, and that has to read as -1 so that it differs from a
    // probability of 0.
    QCOMPARE(summary->cachedJunkProbability(), -1);

    // Built without an entry or a line. The sender comes before the subject in the arguments, and
    // with no entry to take a time from, the date is invalid.
    const Overview bare(nullptr, 0, QStringLiteral("from"), QStringLiteral("subject"));
    QCOMPARE(bare.subject(), QStringLiteral("subject"));
    QCOMPARE(bare.from(), QStringLiteral("from"));
    QVERIFY(bare.messageId().isEmpty());
    QVERIFY(!bare.date().isValid());
}

void TestOverview::lineWithoutEntryAddsNothing()
{
    Group *group = groupWith({{entryFor(1), line(1, QStringLiteral("one"))}});
    QVERIFY(group);
    // A line whose article is not in the index is passed over and still reported as success, so
    // one stray line does not stop a load.
    QVERIFY(group->addOverview(line(2, QStringLiteral("no entry")), false));
    QVERIFY(!group->loadedOverview(2));
    QVERIFY(group->addOverview(line(1, QStringLiteral("one")), false));
    QVERIFY(group->loadedOverview(1));
}

void TestOverview::subjectRules_data()
{
    QTest::addColumn<bool>("stripRe");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("expected");
    QTest::newRow("off") << false << QStringLiteral("Re: RE: word")
                         << QStringLiteral("Re: RE: word");
    // The first prefix is followed by a space and the second is not; both go, whatever their case.
    QTest::newRow("two prefixes") << true << QStringLiteral("Re: RE:word")
                                  << QStringLiteral("word");
    // The prefix is removed wherever it stands, even inside a word: taking "re: " out of "Score:
    // 5" leaves "Sco5".
    QTest::newRow("inside a word") << true << QStringLiteral("Score: 5") << QStringLiteral("Sco5");
}

void TestOverview::subjectRules()
{
    QFETCH(bool, stripRe);
    QFETCH(QString, subject);
    QFETCH(QString, expected);
    // Must be set before addOverview(), which applies the rule while it builds the summary.
    setConfigBool(Cfg::StripRe, stripRe);
    Group *group = groupWith({{entryFor(1), line(1, subject)}});
    QVERIFY(group->addOverview(line(1, subject), false));
    QCOMPARE(group->loadedOverview(1)->subject(), expected);
}

void TestOverview::duplicatesAreHiddenAndMarkedSeen()
{
    setConfigBool(Cfg::HideDuplicates, true);
    Group *group = groupWith(
            {{entryFor(1), line(1, QStringLiteral("a"), {}, QStringLiteral("<same@x>"))},
             {entryFor(2, IndexEntry::Flagged),
              line(2, QStringLiteral("b"), {}, QStringLiteral("<same@x>"))},
             {entryFor(3), line(3, QStringLiteral("c"))},
             {entryFor(4), line(4, QStringLiteral("d"))}});
    // The order decides which copy stays: article 1 is added first and is kept, and article 2 with
    // the same Message-ID is hidden, marked read and loses its flag.
    for (int article = 1; article <= 4; ++article)
        QVERIFY(group->addOverview(group->cachedOverviewLine(article, true), false));
    QVERIFY(group->loadedOverview(1));
    QVERIFY(!group->loadedOverview(2));
    QVERIFY(group->isRead(2));
    QVERIFY(!group->isFlagged(2));
    QVERIFY(!group->isRead(1));
    // An empty Message-ID is no duplicate.
    QVERIFY(group->loadedOverview(3));
    QVERIFY(group->loadedOverview(4));
    QCOMPARE(group->loadedOverviewByMessageId(u"<same@x>"), group->loadedOverview(1));
}

void TestOverview::ownMessageIdLeavesReferences()
{
    const QString text = line(1, QStringLiteral("s"), {}, QStringLiteral("<me@x>"),
                              QStringLiteral("<a@x> <me@x> <b@x><me@x>"));
    Group *group = groupWith({{entryFor(1), text}});
    QVERIFY(group->addOverview(text, false));
    // Both copies of the message's own ID are cut out, also the one directly behind another ID.
    // The spaces round the first copy stay, hence two between the IDs that are left.
    QCOMPARE(group->loadedOverview(1)->references(), QStringLiteral("<a@x>  <b@x>"));
    QCOMPARE(group->loadedOverview(1)->messageId(), QStringLiteral("<me@x>"));
}

void TestOverview::standaloneSummaryOfOneArticle()
{
    const QString longSubject(300, QLatin1Char('x'));
    Group *group = groupWith(
            {{entryFor(1), line(1, QStringLiteral("first"))},
             {entryFor(2),
              line(2, longSubject, {}, QStringLiteral("<2@x>"), QStringLiteral("<2@x>"))}});
    // overview() returns a new object that the caller has to delete, independent of the group's
    // loaded set. Here nothing has been loaded.
    std::unique_ptr<Overview> whole(group->overview(2, false));
    QVERIFY(whole);
    QCOMPARE(whole->subject(), longSubject);
    QVERIFY(whole->isStandalone());
    QCOMPARE(whole->references(), QStringLiteral("<2@x>")); // no cleaning here
    std::unique_ptr<Overview> cut(group->overview(2, true));
    // The same limit as in the parser: 253 characters and three dots.
    QCOMPARE(cut->subject().size(), 256);
    QVERIFY(cut->subject().endsWith(QLatin1String("...")));
    // Article 3 has neither an entry nor a line yet, so the result is null. Both are added next,
    // the entry first.
    QVERIFY(!group->overview(3, true));

    // A line appended through the open handle is seen at once.
    QVERIFY(group->appendEntry(entryFor(3)));
    QVERIFY(group->appendOverviewLine(line(3, QStringLiteral("third"))));
    std::unique_ptr<Overview> third(group->overview(3, true));
    QVERIFY(third);
    QCOMPARE(third->subject(), QStringLiteral("third"));
}

void TestOverview::viewerModeOneShowsUnreadAndFlagged()
{
    // Subjects in article order, so that the display order (threads sorted
    // by subject) is the article order.
    Group *group = groupWith(
            {{entryFor(1), line(1, QStringLiteral("a unread"))},
             {entryFor(2, IndexEntry::Read), line(2, QStringLiteral("b read"))},
             {entryFor(3, IndexEntry::Read | IndexEntry::Flagged),
              line(3, QStringLiteral("c read, flagged"))},
             {entryFor(4, IndexEntry::MarkedDeleted), line(4, QStringLiteral("d marked"))}});
    RecordingViewer viewer;
    QVERIFY(Group::loadSummaries(group, &viewer, 1));
    // Article 2 is read and unflagged and drops out, 3 stays for its flag, and 4 is shown because
    // a deletion mark alone does not hide it. The final 0 is the null summary that closes the
    // list.
    QCOMPARE(viewer.articles(), (QList<int>{1, 3, 4, 0}));

    group->setFlag(Group::HideMarkedForDeletion, true);
    RecordingViewer all;
    // Fills a second list from the set that is already loaded. Mode 0 brings back the read article
    // 2, while the new group flag now hides article 4.
    group->fillViewer(&all, 0);
    QCOMPARE(all.articles(), (QList<int>{1, 2, 3, 0}));

    // With a list given, addOverview hands over a standalone summary.
    RecordingViewer search;
    QVERIFY(group->addOverview(line(2, QStringLiteral("b read")), false, &search));
    QCOMPARE(search.articles(), QList<int>{2});
    QVERIFY(search.summaries[0]->isStandalone());
    // Comes after the last use of the recorded articles, since it frees the summaries that the
    // first two viewers still point to. Their destructors do not touch those.
    group->releaseOverviews();
}

void TestOverview::releasingTwiceFreesOnSecondRelease()
{
    Group *group = groupWith({{entryFor(1), line(1, QStringLiteral("one"))},
                              {entryFor(2), line(2, QStringLiteral("two"))}});
    // Each successful load counts as one user of the summaries and needs its own release. After
    // two loads the first release must leave everything in place, as another list may still be
    // showing it.
    QVERIFY(Group::loadSummaries(group, nullptr, 0));
    QVERIFY(Group::loadSummaries(group, nullptr, 0));
    group->releaseOverviews();
    QVERIFY(group->summariesLoaded());
    QVERIFY(group->loadedOverview(1));
    group->releaseOverviews();
    QVERIFY(!group->summariesLoaded());
    QVERIFY(!group->loadedOverview(1));
}

void TestOverview::refreshKeepsMessageIdLookup()
{
    Group *group = groupWith(
            {{entryFor(1), line(1, QStringLiteral("old"), {}, QStringLiteral("<old@x>"))}});
    QVERIFY(group->addOverview(line(1, QStringLiteral("old"), {}, QStringLiteral("<old@x>")),
                               false));
    OverviewFields fields = parseOverviewLine(
            line(1, QStringLiteral("new"), {}, QStringLiteral("<new@x>")), true);
    // Replaces the contents of the loaded summary for article 1. The Message-ID changes with them,
    // so the old key has to leave the lookup and the new one has to enter it.
    QVERIFY(group->refreshLoadedOverview(1, fields, entryFor(1)));
    QCOMPARE(group->loadedOverview(1)->subject(), QStringLiteral("new"));
    QVERIFY(!group->loadedOverviewByMessageId(u"<old@x>"));
    QCOMPARE(group->loadedOverviewByMessageId(u"<new@x>"), group->loadedOverview(1));
    group->discardOverviews();
}

void TestOverview::sharedMessageIdSurvivesTheFirstSummary()
{
    // Two loaded copies of one Message-ID: the map names the later one, and
    // its key must not view the earlier one's text, which a refresh
    // replaces and a deletion frees (the sanitizer build sees a stale view).
    const QString first = line(1, QStringLiteral("a"), {}, QStringLiteral("<same@x>"));
    const QString second = line(2, QStringLiteral("b"), {}, QStringLiteral("<same@x>"));
    // Duplicates are not hidden here, since init() switched that off, so both copies are loaded.
    Group *group = groupWith({{entryFor(1), first}, {entryFor(2), second}});
    QVERIFY(group->addOverview(first, false));
    QVERIFY(group->addOverview(second, false));
    Overview *later = group->loadedOverview(2);
    QCOMPARE(group->loadedOverviewByMessageId(u"<same@x>"), later);

    OverviewFields renamed = parseOverviewLine(
            line(1, QStringLiteral("a"), {}, QStringLiteral("<other@x>")), true);
    // Article 1 gives up the shared ID. Removing its old key without a look at the summary it
    // leads to would take away the entry of article 2.
    QVERIFY(group->refreshLoadedOverview(1, renamed, entryFor(1)));
    QCOMPARE(group->loadedOverviewByMessageId(u"<same@x>"), later);

    Overview *earlier = group->loadedOverview(1);
    // The group has to drop its pointers to the summary before the delete, or its lookups would
    // lead to freed memory.
    group->forgetOverview(earlier);
    delete earlier;
    QCOMPARE(group->loadedOverviewByMessageId(u"<same@x>"), later);
    QVERIFY(!group->loadedOverviewByMessageId(u"<other@x>"));
    group->discardOverviews();
}

void TestOverview::appendAfterTornLineStartsNewLine()
{
    // Nothing is appended here, so the test can write the overview file itself before the group's
    // first append.
    Group *group = groupWith({});
    QVERIFY(writeFileBytes(group->overviewPath(), "1\tcomplete\n2\tcut off in the mid"));
    QVERIFY(group->appendOverviewLine(QStringLiteral("3\tnext")));
    group->closeOverviewFile();
    // The append finds no line feed at the end of the file and puts one in first. Otherwise
    // article 3 would be glued to the torn line of article 2 and both would be lost.
    QCOMPARE(readFileBytes(group->overviewPath()),
             QByteArray("1\tcomplete\n2\tcut off in the mid\n3\tnext\n"));
    QStringList lines;
    QVERIFY(group->readOverviewLines(lines));
    QCOMPARE(lines.size(), 3);
}

void TestOverview::loadReadsLinesAcrossChunks()
{
    // The loader reads the file in pieces: a line far longer than a piece,
    // lines cut at every piece boundary, non-ASCII text, an empty line and a
    // last line without LF all read as they were written.
    const QString longReferences
            = QStringList(20000, QStringLiteral("<ref@example.org>")).join(QLatin1Char(' '));
    Group *group = groupWith({});
    QByteArray overview;
    QStringList subjects;
    constexpr int Count = 3000;
    for (int article = 1; article <= Count; ++article) {
        QVERIFY(group->appendEntry(entryFor(article)));
        // The subject gets 0 to 210 euro signs of three bytes each, so line lengths keep changing
        // and piece boundaries can fall inside a character as well as between lines.
        subjects.append(QStringLiteral("Gr\u00fc\u00dfe %1 ").arg(article)
                        + QString(article % 211, QChar(0x20AC)));
        overview += line(article, subjects.last(), QStringLiteral("a@b"),
                         QStringLiteral("<%1@x>").arg(article),
                         article == 7 ? longReferences : QString())
                            .toUtf8();
        // Article 10 is followed by the empty line, and the last article gets no line feed.
        if (article < Count)
            overview += article == 10 ? "\n\n" : "\n";
    }
    group->closeOverviewFile();
    QVERIFY(writeFileBytes(group->overviewPath(), overview));

    RecordingViewer viewer;
    QVERIFY(Group::loadSummaries(group, &viewer, 0));
    // One more than the messages, for the null summary at the end.
    QCOMPARE(viewer.summaries.size(), Count + 1);
    for (int article = 1; article <= Count; ++article)
        QCOMPARE(group->loadedOverview(article)->subject(), subjects.at(article - 1));
    QCOMPARE(group->loadedOverview(7)->references(), longReferences);
    QCOMPARE(group->loadedOverview(Count)->messageId(), QStringLiteral("<%1@x>").arg(Count));
    group->releaseOverviews();
}

void TestOverview::loadsHundredThousandSummariesInLinearTime()
{
    constexpr int Count = 100000;
    Group *group = groupWith({});
    QByteArray overview;
    // Room for 160 bytes a line, more than any line built below needs, so the buffer does not have
    // to grow and be copied.
    overview.reserve(Count * 160);
    IndexCacheSlot *slot = group->indexSlot();
    QVERIFY(slot);
    for (int article = 1; article <= Count; ++article) {
        slot->appendEntry(entryFor(article));
        overview += line(article, QStringLiteral("Subject of message %1 about things").arg(article),
                         QStringLiteral("Sender Name <sender%1@example.org>").arg(article % 500),
                         QStringLiteral("<%1.msg@example.org>").arg(article),
                         QStringLiteral("<%1.msg@example.org>").arg(article / 2),
                         QStringLiteral("list@example.org"))
                            .toUtf8()
                + '\n';
    }
    QVERIFY(writeFileBytes(group->overviewPath(), overview));
    // A failing QVERIFY leaves the function at once; the guard drops the summaries on that path
    // too.
    const auto discard = qScopeGuard([group] { group->discardOverviews(); });

    QElapsedTimer timer;
    // Started after the test data is written, so the time covers reading the file and building the
    // summaries.
    timer.start();
    QString text;
    QVERIFY(group->readOverviewText(text));
    // A view into text, which must stay alive and unchanged until the loop ends.
    QStringView rest(text);
    while (!rest.isEmpty()) {
        qsizetype end = rest.indexOf(QLatin1Char('\n'));
        if (end < 0)
            end = rest.size();
        QVERIFY(group->addOverview(rest.first(end), false));
        // Skips the line feed as well. For a last line without one, end equals the size, and
        // qMin() keeps the cut inside the view: with 2 characters left it cuts at 2, not 3, and
        // the loop ends.
        rest = rest.sliced(qMin(end + 1, rest.size()));
    }
    const qint64 elapsed = timer.elapsed();
    qInfo("read and built %d summaries in %lld ms", Count, elapsed);
    QVERIFY(group->loadedOverview(Count));
    QCOMPARE(group->loadedOverview(Count)->references(), QStringLiteral("<50000.msg@example.org>"));
    // A bound for any build (sanitizers, a busy machine): work that grows
    // faster than the line count takes minutes here. bench/store_bench
    // measures the real figure.
    QVERIFY2(elapsed < 20000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QUILLOMAR_TEST_MAIN(TestOverview)
#include "tst_Overview.moc"
