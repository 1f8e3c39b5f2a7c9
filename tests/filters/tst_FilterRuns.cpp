/*
 * Runs filters against a real store and reads the outcome back from it. Most tests build filters
 * with filterWith(), push raw message text through arrive() into the inbox, then compare folder
 * counts, scores, colours and headers; the rest call the search, the group runs or applyFilters()
 * directly. A filter takes effect simply by being constructed, because construction puts it in the
 * program-wide filter list, and the same holds for mailing lists. That shared state is why init()
 * has to start a new store and empty both lists before each test.
 */
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageListSink.h"
#include "store/Overview.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

#include <memory>
#include <vector>

// The roads filters run on: a message arriving (through the store's
// arrival call, as a fetch or a batch import makes it), a search in steps,
// and the group runs of tidying, opening and "Use Now".

namespace {

// Builds a complete raw message. The extra text lands at the end of the header, so it must end
// with its own newline: the "\n" in front of "Body." is what makes the blank line that closes the
// header, also when extra is empty.
QByteArray arriving(const QByteArray &id, const QByteArray &subject, const QByteArray &extra = {})
{
    return "From: Ann <ann@example.org>\nTo: me@example.net\nSubject: " + subject
            + "\nDate: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <" + id + ">\n" + extra
            + "\nBody.\n";
}

// Collects what a search or an overview call reports. The sink owns each summary it is handed and
// deletes it when the sink goes out of scope, so a caller must not pass one that something else
// will delete.
class RecordingSink : public MessageListSink
{
public:
    void addMessage(Overview *summary, int) override
    {
        // A null summary is dropped here, so subjects() can dereference each entry without a
        // check.
        if (summary)
            summaries.emplace_back(summary);
    }
    QStringList subjects() const
    {
        QStringList list;
        for (const auto &summary : summaries)
            list.append(summary->subject());
        return list;
    }
    std::vector<std::unique_ptr<Overview>> summaries;
};

// The callers mostly ignore the returned pointer: the new filter is already in the filter list,
// and deleteAllFilters() in init() removes it. All filters made here have id 0 and ordering 0, so
// tests with two of them rely on the one made first running first.
Filter *filterWith(quint32 flags, const QList<FilterClause> &clauses,
                   const QList<FilterAction> &actions, const QString &name = QStringLiteral("f"))
{
    return new Filter(0, name, 0, 0, 0, 0, 0, 0, clauses, actions, {}, flags, QString());
}

// The first 1 is the conjunction and the second the operator, the pair that the Filters file
// writes as And and ><. The clause holds when the subject contains the text, as "report" does in
// "Monthly report".
FilterClause subjectHas(const QString &text)
{
    return FilterClause{1, QStringLiteral("Subject"), 1, text};
}

// Takes the path of a real arrival into the inbox, with the mail filters switched on. The result
// tells whether the message counts as delivered, not whether it is still in the inbox.
bool arrive(const QByteArray &text)
{
    return Group::storeIncomingMessage(Group::inbox(), text, false, nullptr, 0, 0,
                                       {.filterAsMail = true});
}

} // namespace

class tst_FilterRuns : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        setFilterServices(FilterServices());
        installMailingListFilters();
        MailingList::installMessageLookups();
    }

    // Runs before each test function and before each data row, so no score, message or filter
    // carries over from one row of arrivalWalk() to the next.
    void init()
    {
        QVERIFY(startFreshStore());
        MailingList::deleteAll();
        deleteAllFilters();
        setJunkDecision(nullptr);
    }

    // What a POP3 fetch or a batch import hands the store: the MoveTo filter
    // and the mailing list's filter put each message in its folder, and the
    // list folder shows subjects without the list's prefix.
    void arrivalRoutesIntoFolders()
    {
        Group *reports = new Group(QStringLiteral("Reports"), Group::FolderType, nullptr);
        // Action 4 is the MoveTo of the Filters file, and its argument is the target folder's id
        // written as text.
        filterWith(FilterSettings::FilterReceivingMail, {subjectHas(QStringLiteral("report"))},
                   {FilterAction{4, {QString::number(reports->id())}}});
        Group *listFolder = Group::findOrCreate(QStringLiteral("Dev"), Group::MailingListType,
                                                nullptr, true, false);
        // The order follows the arguments: the filter needs the folder, and the list then needs
        // both the folder and the id of the filter.
        const int filterId = mailingListServices().createListFilter(
                QStringLiteral("Dev"), QStringLiteral("dev@lists.example.org"), listFolder);
        new MailingList(0, QStringLiteral("Dev"), QStringLiteral("dev@lists.example.org"),
                        QString(), QString(), listFolder, filterId, MailingList::StripPrefix,
                        QStringLiteral("[dev]"));

        // The inbox is measured as a difference, so whatever a fresh store already holds there
        // does not disturb the count.
        const int inboxBefore = Group::inbox()->messageCount();
        QVERIFY(arrive(arriving("r1@example.org", "Monthly report")));
        // The prefix stands in the subject twice, before and after the "Re:", and both must go to
        // give "Re: build broken". The extra header is the only place with the list's address, so
        // the list's filter has to go by it.
        QVERIFY(arrive(arriving("l1@example.org", "[dev] Re: [dev] build broken",
                                "Mailing-List: list dev@lists.example.org\n")));
        // Matches neither filter and stays where it arrived, which makes the inbox difference 1
        // although three messages came in.
        QVERIFY(arrive(arriving("p1@example.org", "Lunch?")));

        QCOMPARE(reports->messageCount(), 1);
        QCOMPARE(listFolder->messageCount(), 1);
        QCOMPARE(Group::inbox()->messageCount() - inboxBefore, 1);
        const int article = listFolder->highestArticle();
        // The subject is checked on two paths, first from the full message and then from the
        // overview, since each must drop the prefix.
        QCOMPARE(Message(listFolder->messageData(article, true), listFolder, article).subject(),
                 QStringLiteral("Re: build broken"));
        RecordingSink sink;
        std::unique_ptr<Overview> summary(listFolder->overview(article, false));
        // The local pointer keeps the overview it passes in, while the sink takes ownership of
        // what it receives, so the two have to be different objects.
        QVERIFY(listFolder->addOverview(QString(), false, &sink, summary.get()));
        QCOMPARE(sink.subjects(), QStringList{QStringLiteral("Re: build broken")});
    }

    void arrivalKeepsWhatActionsDid()
    {
        // One filter with four actions, each leaving a different trace: 18 adds a header line, 16
        // sets the colour, 14 the flag and 5 the score. All four are read back from the stored
        // article, so a change made only to the message in memory would fail.
        filterWith(FilterSettings::FilterReceivingMail | FilterSettings::FilterAllowOthers,
                   {subjectHas(QStringLiteral("tagged"))},
                   {FilterAction{18, {QStringLiteral("X-Tagged: yes")}},
                    FilterAction{16, {QStringLiteral("255")}}, FilterAction{14, {}},
                    FilterAction{5, {QStringLiteral("7")}}});
        QVERIFY(arrive(arriving("t1@example.org", "tagged message")));
        Group *inbox = Group::inbox();
        const int article = inbox->highestArticle();
        QCOMPARE(Message(inbox->messageData(article, true)).header("X-Tagged", false, true, true),
                 QStringLiteral("yes"));
        QCOMPARE(inbox->messageColour(article), 255u);
        QVERIFY(inbox->isFlagged(article));
        QCOMPARE(inbox->messageScore(article), 7);
    }

    // The filters of one arrival share what they read of the message; a
    // header line one filter adds must still be seen by the filters after it.
    void headerAddedByOneFilterIsSeenByTheNext()
    {
        // The first filter reads the header before it exists.
        filterWith(FilterSettings::FilterReceivingMail | FilterSettings::FilterAllowOthers,
                   {FilterClause{1, QStringLiteral("X-Stage"), 2, QStringLiteral("second")}},
                   {FilterAction{18, {QStringLiteral("X-Stage: Second")}}});
        // This clause can only hold if the line added a moment ago is visible. It also compares
        // "SECOND" with "Second", so the match must ignore case. The score of 3 is the proof that
        // the second filter ran.
        filterWith(FilterSettings::FilterReceivingMail,
                   {FilterClause{1, QStringLiteral("X-Stage"), 1, QStringLiteral("SECOND")}},
                   {FilterAction{5, {QStringLiteral("3")}}});
        QVERIFY(arrive(arriving("c1@example.org", "chain")));
        QCOMPARE(Group::inbox()->messageScore(Group::inbox()->highestArticle()), 3);
    }

    // A message a filter deleted counts as delivered: the engine must not
    // abort or fetch it again.
    void deletedOnArrivalReportsSuccess()
    {
        filterWith(FilterSettings::FilterReceivingMail, {subjectHas(QStringLiteral("spam"))},
                   {FilterAction{2, {}}});
        const int before = Group::inbox()->messageCount();
        QVERIFY(arrive(arriving("s1@example.org", "spam spam")));
        QCOMPARE(Group::inbox()->messageCount(), before);
    }

    // The two filters add 1 and 10, so the score alone tells which of them ran: 1 for the first,
    // 10 for the second, 11 for both, 0 for neither.
    void arrivalWalk_data()
    {
        QTest::addColumn<quint32>("firstFlags");
        QTest::addColumn<bool>("firstMatches");
        QTest::addColumn<int>("expectedScore");
        const quint32 receive = FilterSettings::FilterReceivingMail;
        QTest::newRow("first matches without allow-others: only it runs") << receive << true << 1;
        QTest::newRow("first matches with allow-others: both run")
                << (receive | FilterSettings::FilterAllowOthers) << true << 11;
        QTest::newRow("first does not match: second runs") << receive << false << 10;
        // The first filter would match and lacks allow-others, yet the second still runs: a
        // skipped filter does not end the walk, only one that ran does. The sending-only row below
        // shows the same.
        QTest::newRow("disabled first is skipped")
                << (receive | FilterSettings::FilterDisabled) << true << 10;
        // The column is declared as quint32 and a row's value must have exactly that type, hence
        // the cast. The other rows get the type from the constant above.
        QTest::newRow("sending-only first is skipped")
                << quint32(FilterSettings::FilterSendingMail) << true << 10;
    }

    void arrivalWalk()
    {
        QFETCH(quint32, firstFlags);
        QFETCH(bool, firstMatches);
        QFETCH(int, expectedScore);
        filterWith(firstFlags, {subjectHas(firstMatches ? QStringLiteral("walk") : QStringLiteral("nope"))},
                   {FilterAction{5, {QStringLiteral("1")}}});
        filterWith(FilterSettings::FilterReceivingMail, {subjectHas(QStringLiteral("walk"))},
                   {FilterAction{5, {QStringLiteral("10")}}});
        QVERIFY(arrive(arriving("w1@example.org", "walk")));
        QCOMPARE(Group::inbox()->messageScore(Group::inbox()->highestArticle()), expectedScore);
    }

    void junkDecisionAfterFilters()
    {
        QVERIFY(Group::junkFolder());
        // Counts the calls, so the test can tell "not asked" from "asked and answered no".
        int asked = 0;
        setJunkDecision([&asked](Message &) {
            ++asked;
            return true;
        });
        // Without allow-junk a matching filter switches the decision off.
        filterWith(FilterSettings::FilterReceivingMail, {subjectHas(QStringLiteral("trusted"))},
                   {FilterAction{10, {}}});
        QVERIFY(arrive(arriving("j1@example.org", "trusted news")));
        QCOMPARE(asked, 0);
        const int junkBefore = Group::junkFolder()->messageCount();
        // No filter matches this one, so the decision is asked exactly once, and its answer of
        // true sends the message to the junk folder.
        QVERIFY(arrive(arriving("j2@example.org", "cheap pills")));
        QCOMPARE(asked, 1);
        QCOMPARE(Group::junkFolder()->messageCount(), junkBefore + 1);
        // The decision holds a reference to the local counter and must be gone before that counter
        // is.
        setJunkDecision(nullptr);
    }

    void sendingAndUntouchedMessages()
    {
        // A filter without clauses matches every message, so only the flags decide whether it runs
        // in the two calls below.
        filterWith(FilterSettings::FilterSendingMail, {}, {FilterAction{9, {QStringLiteral("5")}}});
        Message outgoing(arriving("o1@example.org", "out"));
        Group *target = Group::outbox();
        // Starts as true so that the check for false further down proves that applyFilters() wrote
        // to it.
        bool tested = true;
        QVERIFY(applyFilters(outgoing, target, true, true, false, &tested));
        QCOMPARE(outgoing.score(), 5);
        QVERIFY(!tested);
        // Neither mail nor news, no account: nothing runs.
        Message neither(arriving("o2@example.org", "neither"));
        // The same call as before except that the fourth argument is now false. The filter would
        // still match by its clauses, so the score of 0 comes from the kind of message alone.
        QVERIFY(applyFilters(neither, target, true, false, false, &tested));
        QCOMPARE(neither.score(), 0);
    }

    void searchRunsInStepsOfFive()
    {
        Group *folder = new Group(QStringLiteral("Search"), Group::FolderType, nullptr);
        // Six even and six odd subjects in turn, starting with an even one. The counts of hits
        // below depend on this order.
        for (int n = 0; n < 12; ++n) {
            folder->storeRawMessage(arriving("s" + QByteArray::number(n) + "@example.org",
                                             n % 2 ? "odd one" : "even one"),
                                    false, nullptr, 0, 0);
        }
        Filter search(QString(), QString(), QStringLiteral("even"), QString(), 0, 0, 1, 1, 1, 1);
        RecordingSink results;
        int progress = 0;
        QList<int> pending;
        // With an empty pending list the first call only lists the folder's articles and looks at
        // none of them, so progress stays at 0 while all 12 are waiting.
        QVERIFY(search.searchStep(folder, &results, progress, pending));
        QCOMPARE(pending.size(), 12);
        QCOMPARE(progress, 0);
        QList<int> steps;
        // Each further call takes up to five articles off the pending list and adds their number
        // to progress: 12 falls to 7, then 2, then 0, which gives the steps 5, 5 and 2.
        while (!pending.isEmpty()) {
            const int before = progress;
            QVERIFY(search.searchStep(folder, &results, progress, pending));
            steps.append(progress - before);
        }
        QCOMPARE(steps, (QList<int>{5, 5, 2}));
        QCOMPARE(progress, 12);
        QCOMPARE(results.summaries.size(), std::size_t(6));

        // Cancelled after the first step: only its five were looked at.
        RecordingSink cancelled;
        // Both must be reset together, since an empty pending list is what makes the next call
        // begin a new search.
        progress = 0;
        pending.clear();
        QVERIFY(search.searchStep(folder, &cancelled, progress, pending));
        QVERIFY(search.searchStep(folder, &cancelled, progress, pending));
        QCOMPARE(progress, 5);
        QCOMPARE(pending.size(), 7);
        // The five are the oldest, numbers 0 to 4, with hits at 0, 2 and 4. Taken from the newest
        // end they would be 11 to 7 and give only two.
        QCOMPARE(cancelled.summaries.size(), std::size_t(3));
    }

    void searchFilterClauses()
    {
        Filter words(QString(), QString(), QString(),
                     QStringLiteral("alpha \"beta gamma\" delta"), 0, 0, 1, 1, 1, 1);
        // Quoted phrases come out first and single words after them, each group in the order
        // typed. That is why "beta gamma" is ahead of "alpha".
        QCOMPARE(words.criteria().size(), 3);
        QCOMPARE(words.criteria().at(0).value, QStringLiteral("beta gamma"));
        QCOMPARE(words.criteria().at(1).value, QStringLiteral("alpha"));
        QCOMPARE(words.criteria().at(2).value, QStringLiteral("delta"));
        Filter spans(QString(), QString(), QString(), QStringLiteral("\"a\" b \"c\""), 0, 0, 1, 1, 1, 1);
        // Quotes pair up: two phrases and a word, never the text between
        // the outer quotes.
        QCOMPARE(spans.criteria().size(), 3);
        QCOMPARE(spans.criteria().at(0).value, QStringLiteral("a"));
        QCOMPARE(spans.criteria().at(1).value, QStringLiteral("c"));
        QCOMPARE(spans.criteria().at(2).value, QStringLiteral("b"));
        // An empty pair of quotes yields no clause.
        Filter empty(QString(), QString(), QString(), QStringLiteral("\"\" x"), 0, 0, 1, 1, 1, 1);
        QCOMPARE(empty.criteria().size(), 1);
        QCOMPARE(empty.criteria().at(0).value, QStringLiteral("x"));
        // The last four numbers are states, and a 1 asks for nothing. The 2 and the 0 are joined
        // into a single clause on one header, not made into two clauses.
        Filter states(QString(), QString(), QString(), QString(), 0, 0, 2, 1, 0, 1);
        QCOMPARE(states.criteria(), (QList<FilterClause>{FilterClause{
                                            1, QStringLiteral("X-Tovrel-Flags"), 3, QStringLiteral("Rf")}}));
        // With each text empty and each state at 1 there is no clause at all.
        Filter nothing(QString(), QString(), QString(), QString(), 0, 0, 1, 1, 1, 1);
        QVERIFY(nothing.criteria().isEmpty());
    }

    void tidyAndOpenRuns()
    {
        Group *folder = new Group(QStringLiteral("Runs"), Group::FolderType, nullptr);
        const int article = folder->storeRawMessage(arriving("run@example.org", "run me"), false,
                                                    nullptr, 0, 0);
        // The scores 1 and 100 keep the two filters apart: had the opening filter run, the result
        // would be 101. Neither has clauses, so both would match the message.
        filterWith(FilterSettings::FilterTidying | FilterSettings::FilterDisabled, {},
                   {FilterAction{5, {QStringLiteral("1")}}});
        filterWith(FilterSettings::FilterOpeningGroups | FilterSettings::FilterDisabled, {},
                   {FilterAction{5, {QStringLiteral("100")}}});
        // A disabled tidying filter still runs on a tidy; a disabled opening
        // filter does not run on opening.
        QVERIFY(applyTidyFilters(folder, 0));
        QCOMPARE(folder->messageScore(article), 1);
        QVERIFY(applyOpenGroupFilters(folder, 0));
        QCOMPARE(folder->messageScore(article), 1);
        // A cutoff before the message was stored skips it.
        QVERIFY(applyTidyFilters(folder, 1000));
        // A second run of the tidying filter would have made this 2.
        QCOMPARE(folder->messageScore(article), 1);
    }

    // Two filters that move messages back and forth file each message once
    // on one occasion, so the run ends.
    void movingChainsEnd()
    {
        Group *a = new Group(QStringLiteral("A"), Group::FolderType, nullptr);
        Group *b = new Group(QStringLiteral("B"), Group::FolderType, nullptr);
        a->storeRawMessage(arriving("ping@example.org", "ping"), false, nullptr, 0, 0);
        // Flags of 0 tie the filter to no occasion; it runs only because the test calls
        // applyToGroup() itself.
        Filter *toB = filterWith(0, {FilterClause{1, QStringLiteral("Group"), 3, QString::number(a->id())}},
                                 {FilterAction{4, {QString::number(b->id())}}});
        Filter *toA = filterWith(0, {FilterClause{1, QStringLiteral("Group"), 3, QString::number(b->id())}},
                                 {FilterAction{4, {QString::number(a->id())}}});
        {
            // The scope spans all three rounds, which makes them one occasion. The inner braces
            // end it before the counts are taken.
            FilterRunScope occasion;
            for (int round = 0; round < 3; ++round) {
                QVERIFY(toB->applyToGroup(a, 0, 0));
                QVERIFY(toA->applyToGroup(b, 0, 0));
            }
        }
        // The first call moves the message to B. It has then been filed on this occasion, so toA
        // leaves it there in each round. If toA could move it too, it would end up back in A and
        // the counts would be the other way round.
        QCOMPARE(a->messageCount(), 0);
        QCOMPARE(b->messageCount(), 1);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so its moc output has to be included here,
// after the class.
QUILLOMAR_TEST_MAIN(tst_FilterRuns)
#include "tst_FilterRuns.moc"
