// Filters run on demand over one large folder: 50 filters of mixed kinds
// (header texts, regular expressions, line counts, date, flags, group and account,
// an address-book action) over N stored messages (100,000 by default),
// once with 50 filters that the stored summaries answer and once with a
// mix of which half need the message bytes. Each run is set beside its
// yardstick in the same round: loading the folder's summaries as a message
// list does (for the summary run) and reading every message's bytes (for
// the full run). Figures: messages per second and the run's time as a
// multiple of its yardstick (median of the per-round ratios).
//
// Usage: filter_run [count] [rounds]

#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "contacts/Contact.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/MessageListSink.h"
#include "store/StoreMaintenance.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>

namespace {

// Takes each overview and does nothing with it, so the loading yardstick includes no work on the
// list side.
class NullList : public MessageListSink
{
public:
    void addMessage(Overview *, int) override { }
};

// The length 12 is written out as % 12 wherever this table is indexed, so adding or removing a
// word means changing those places too. The order matters as well: the subject pattern in
// summaryFilters looks for "urgent", index 10, as the second word.
const char *const words[] = {"report", "meeting", "invoice", "holiday", "release", "build",
                             "question", "lunch", "review", "update", "urgent", "notes"};

QByteArray syntheticMessage(int n)
{
    const QByteArray sender = "user" + QByteArray::number(n % 997) + "@host"
            + QByteArray::number(n % 31) + ".example.org";
    // The first word changes with each message and the second after every twelve, so a pair
    // returns after 144 messages. Message 10 gets "urgent report #10".
    QByteArray subject = QByteArray(words[n % 12]) + ' ' + words[(n / 12) % 12] + " #"
            + QByteArray::number(n);
    QByteArray text = "Return-Path: <" + sender + ">\nReceived: from relay" + QByteArray::number(n % 7)
            + ".example.net by mx.example.com; Tue, 4 Jun 2024 08:00:00 +0000\nFrom: User "
            + QByteArray::number(n % 997) + " <" + sender + ">\nTo: team" + QByteArray::number(n % 13)
            + "@example.com\nSubject: " + subject + "\nDate: "
            + QDateTime::fromSecsSinceEpoch(1700000000 + qint64(n) * 60, QTimeZone::utc())
                      .toString(QStringLiteral("ddd, d MMM yyyy hh:mm:ss +0000"))
                      .toLatin1()
            + "\nMessage-ID: <" + QByteArray::number(n) + ".bench@example.org>\n";
    // Only list0 to list2 occur, while the List-Id filters in mixedFilters start at list5, so
    // their text is in no message.
    if (n % 5 == 0)
        text += "List-Id: <list" + QByteArray::number(n % 3) + ".example.org>\n";
    if (n % 9 == 0)
        text += "X-Mailer: Mailer " + QByteArray::number(n % 4) + "\n";
    // The empty line ends the headers, so optional headers have to be appended before this point.
    text += "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\n";
    // Gives 8 to 27 body lines, far from the 100000 in the Lines filter.
    for (int line = 0; line < 8 + n % 20; ++line) {
        text += "Line " + QByteArray::number(line) + " about the " + words[(n + line) % 12]
                + " and the " + words[(n * 7 + line) % 12] + " of this week.\n";
    }
    return text;
}

FilterClause clause(const char *field, int op, const QString &value)
{
    return FilterClause{1, QString::fromLatin1(field), op, value};
}

// Rarely matching filters with cheap actions, so the run measures the
// evaluation rather than the writes.
QList<Filter *> summaryFilters(const Group *folder)
{
    // The filters are allocated here and the caller has to delete them.
    QList<Filter *> filters;
    const QList<FilterAction> mark{FilterAction{5, {QStringLiteral("1")}}};
    // Ten kinds, five filters of each. The number n also varies the values within a kind.
    for (int n = 0; n < 50; ++n) {
        QList<FilterClause> clauses;
        switch (n % 10) {
        // 997 and 31 share no factor, so a given user and host pair comes once in 30907 messages.
        // For n = 0 the first sender that fits is in message 19940.
        case 0: clauses = {clause("From", 1, QStringLiteral("user%1@host7.").arg(n))}; break;
        // Fits a subject whose second word is "urgent" and whose number ends in 99 after at least
        // one more digit. With n = 11 the first word may be "notes", and message 3299, "notes
        // urgent #3299", fits.
        case 1: clauses = {clause("Subject", 9, QStringLiteral("^(%1|%2) urgent #\\d+99$").arg(QLatin1StringView(words[n % 12]), QLatin1StringView(words[(n + 3) % 12])))}; break;
        // Messages are 60 seconds apart, so the default 100,000 end at 1705999940. The earliest
        // value here, for n = 2, is 1706000000, just past the last one. The largest, for n = 42,
        // still fits in an int.
        case 2: clauses = {clause("Date", 8, QString::number(1700000000 + n * 3000000))}; break;
        case 3: clauses = {clause("X-Tovrel-Flags", 3, QStringLiteral("RF"))}; break;
        case 4: clauses = {clause("Group", 4, QString::number(folder->id())), clause("Subject", 1, QStringLiteral("never"))}; break;
        case 5: clauses = {clause("Account", 3, QStringLiteral("77")), clause("Subject", 1, QStringLiteral("x"))}; break;
        // The pattern fits only messages 12340 to 12349. For n = 16 the recipient is team3, which
        // is message 12340.
        case 6: clauses = {clause("To", 3, QStringLiteral("team%1@example.com").arg(n % 13)), clause("Subject", 9, QStringLiteral("#1234\\d$"))}; break;
        // The leading "<" keeps 7007 from being found inside 17007. Each value names a single
        // message, provided the count is high enough to reach it.
        case 7: clauses = {clause("Message-ID", 1, QStringLiteral("<%1.bench").arg(n * 1000 + 7))}; break;
        case 8: clauses = {clause("Subject", 10, QStringLiteral("[a-z]")), clause("From", 1, QStringLiteral("user1@"))}; break;
        // syntheticMessage writes no References header, so this looks for a field that is absent.
        default: clauses = {clause("References", 1, QStringLiteral("<none@x>"))}; break;
        }
        filters.append(new Filter(-1, QStringLiteral("summary %1").arg(n), 0, 0, 0, 0, 0, 0,
                                  clauses, mark, {}, 0, QString()));
    }
    return filters;
}

// Half the summary kinds, half that need the bytes: other headers, the
// body, size and lines, and an address-book action.
QList<Filter *> mixedFilters(const Group *folder)
{
    const QList<Filter *> summaryKinds = summaryFilters(folder);
    QList<Filter *> filters = summaryKinds.mid(0, 25);
    // Only the first 25 filters are handed on, so the others must be deleted here, while their
    // pointers are still at hand.
    qDeleteAll(summaryKinds.mid(25));
    const QList<FilterAction> mark{FilterAction{5, {QStringLiteral("1")}}};
    for (int n = 0; n < 25; ++n) {
        QList<FilterClause> clauses;
        QList<FilterAction> actions = mark;
        switch (n % 6) {
        case 0: clauses = {clause("List-Id", 1, QStringLiteral("list%1.example.org").arg(n + 5))}; break;
        case 1: clauses = {clause("Received", 9, QStringLiteral("relay%1\\.example\\.net by nowhere").arg(n % 7))}; break;
        // Both %1 marks take the same word. Messages with an even n repeat one word within a line,
        // as in "the report and the report of this week", so the text agrees up to "of" and fails
        // only at "next".
        case 2: clauses = {clause("Body", 1, QStringLiteral("the %1 and the %1 of next").arg(QLatin1StringView(words[n % 12])))}; break;
        case 3: clauses = {clause("Lines", 7, QStringLiteral("100000"))}; break;
        case 4: clauses = {clause("X-Mailer", 3, QStringLiteral("Mailer %1x").arg(n))}; break;
        default:
            // The host is 1 in each case, since n * 31 + 1 leaves 1 when divided by 31. For n = 5
            // this is user156@host1, the sender of message 156, so these filters do match and
            // their action runs.
            clauses = {clause("Return-Path", 1, QStringLiteral("<user%1@host%2.").arg(n * 31 + 1).arg((n * 31 + 1) % 31))};
            actions = {FilterAction{21, {QStringLiteral("From")}}};
            break;
        }
        filters.append(new Filter(-1, QStringLiteral("full %1").arg(n), 0, 0, 0, 0, 0, 0,
                                  clauses, actions, {}, 0, QString()));
    }
    return filters;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this when the application object is built, so it must be set earlier. The benchmark
    // then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so it is destroyed after it. The directory is removed on
    // the early returns as well.
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/filter_run-XXXXXX"));
    usePrivateHome(work.path());
    QApplication app(argc, argv);
    installStoreServices();
    printMessageBoxes();
    // Text that is not a number becomes 0, which stores no messages and makes the reading
    // yardstick return false.
    const int count = argc >= 2 ? QByteArray(argv[1]).toInt() : 100000;
    const int rounds = argc >= 3 ? QByteArray(argv[2]).toInt() : BenchRounds::MinimumRounds;
    // The steps run from left to right and stop at the first that fails.
    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
        return 1;
    installAddressBookServices();

    auto *folder = new Group(QStringLiteral("Bench"), Group::FolderType, nullptr);
    for (int n = 0; n < count; ++n) {
        if (folder->storeRawMessage(syntheticMessage(n), false, nullptr, 0, 0,
                                    {.read = n % 3 == 0, .flagged = n % 50 == 0})
            <= 0) {
            std::fprintf(stderr, "store failed\n");
            return 1;
        }
    }
    // Done before the rounds begin, so this flush is in none of the timings.
    if (!flushAllGroups(true))
        return 1;
    std::printf("%d messages stored in one folder; 50 filters per run\n", count);

    // Built once, after the folder exists, because one kind of clause holds its id. The rounds
    // reuse both sets, so building filters is not timed.
    const QList<Filter *> bySummary = summaryFilters(folder);
    const QList<Filter *> mixed = mixedFilters(folder);
    int summaryOnly = 0;
    for (const Filter *filter : mixed)
        summaryOnly += filter->usesSummaryFieldsOnly() ? 1 : 0;
    std::printf("mixed run: %d of 50 filters answerable from summaries\n", summaryOnly);

    BenchRounds bench(rounds);
    const int loadSide = bench.addTimedSide(QStringLiteral("load summaries (yardstick)"), [&](int) {
        NullList list;
        const bool ok = Group::loadSummaries(folder, &list, 0);
        // Releasing the overviews lies inside the timed side and counts towards the yardstick.
        folder->releaseOverviews();
        return ok;
    });
    const int summarySide = bench.addTimedSide(QStringLiteral("summary run, 50 filters"), [&](int) {
        return applyFiltersToGroup(bySummary, folder, 0, 0);
    });
    const int readSide = bench.addTimedSide(QStringLiteral("read every message (yardstick)"), [&](int) {
        qint64 bytes = 0;
        for (const int article : folder->allArticles())
            bytes += folder->messageData(article, true).size();
        // The sum makes the result depend on the bytes read, and a folder that yields none counts
        // as a failure.
        return bytes > 0;
    });
    const int fullSide = bench.addTimedSide(QStringLiteral("full run, 50 mixed filters"), [&](int) {
        return applyFiltersToGroup(mixed, folder, 0, 0);
    });
    if (!bench.run())
        return 1;
    // Call this only after the rounds have run, as it needs the median. A median of 0.5 with
    // 100,000 messages gives 200000 msg/s.
    const auto rate = [&](int side) {
        return QStringLiteral("%1 msg/s").arg(count / bench.median(side), 0, 'f', 0);
    };
    bench.print(loadSide, rate(loadSide));
    bench.print(summarySide, rate(summarySide));
    bench.print(readSide, rate(readSide));
    bench.print(fullSide, rate(fullSide));
    // The limits are only part of the printed label. Exceeding them does not change the exit code.
    bench.printRatio(summarySide, loadSide, QStringLiteral("summary run / loading summaries (<= 3)"));
    bench.printRatio(fullSide, readSide, QStringLiteral("full run / reading the bytes (<= 2)"));
    std::printf("address-book entries made: %lld\n", static_cast<long long>(Contact::all().size()));
    // mixedFilters built its own summary filters, so the two lists share no pointer and nothing is
    // deleted twice.
    qDeleteAll(bySummary);
    qDeleteAll(mixed);
    return 0;
}
