// Fetching news by NNTP at group scale: 10,000 messages of the SpamAssassin
// corpus (repeated, Message-IDs made unique) are fed as articles of one
// group into a real INN on loopback, then each round
//   E  the news engine fetches the whole group (NewNewsgroupArticles set to
//      cover it) into the store, one command at a time: XHDR, then ARTICLE
//      for each;
//   S  the same articles, as the engine receives them, are stored straight
//      into the same newsgroup on the store's news path.
// Both start from an emptied newsgroup. It prints articles per second of
// each and the engine's own cost per article, (E - S) / count (median of the
// rounds). Target: under 1 ms per article.
//
// Usage: nntp_fetch [corpus-dir] [count] [rounds]   (corpus-dir defaults to
// $QUILLOMAR_CORPUS_DIR; at least 5 rounds)

#include "BenchServerSetup.h"
#include "protocols/nntp/NNTPFetcher.h"
#include "store/GroupRegistry.h"
#include "support/InnServer.h"

#include <QRegularExpression>

namespace {
const QString GroupName = QStringLiteral("bench.news");

// A corpus message as an article of the group: its own Newsgroups and Path
// headers (any it had are renamed), everything else as it was.
QByteArray asArticle(const QByteArray &message)
{
    static const QRegularExpression newsHeaders(QStringLiteral("^(newsgroups|path|xref):"),
                                                QRegularExpression::CaseInsensitiveOption
                                                        | QRegularExpression::MultilineOption);
    const qsizetype headerEnd = message.indexOf("\n\n");
    QString head = QString::fromLatin1(message.left(headerEnd < 0 ? message.size() : headerEnd));
    head.replace(newsHeaders, QStringLiteral("X-Old-\\1:"));
    // The mbox separator ("From sender date") is no header field.
    QStringList lines = head.split(QLatin1Char('\n'));
    static const QRegularExpression fieldName(QStringLiteral("^[^\\s:]+:"));
    lines.removeIf([](const QString &line) {
        return !line.startsWith(QLatin1Char(' ')) && !line.startsWith(QLatin1Char('\t'))
                && !fieldName.match(line).hasMatch();
    });
    head = lines.join(QLatin1Char('\n'));
    return "Newsgroups: " + GroupName.toLatin1() + "\nPath: feeder.example.org!not-for-mail\n"
            + head.toLatin1() + message.mid(headerEnd < 0 ? message.size() : headerEnd);
}

Group *emptiedGroup()
{
    Group *group = Group::findOrCreate(GroupName, Group::NewsgroupType, nullptr, true, false);
    if (group && !group->clearStore(false))
        return nullptr;
    return group;
}

// One transfer of a new account that fetches group.
bool fetchInto(Group *group, const QString &accountName, quint16 port)
{
    auto *account = new Account(benchAccountSettings(accountName, Account::Nntp, port));
    account->setPendingGroups({group});
    NNTPFetcher fetcher(account, nullptr, true);
    FetcherRecorder recorder(&fetcher);
    fetcher.startTransfer();
    const bool completed = benchTransferCompleted(recorder, 1800000, "fetch");
    if (completed)
        delete account;
    return completed;
}

bool engineFetch(int round, quint16 port, int expected)
{
    Group *group = emptiedGroup();
    if (!group || !fetchInto(group, QStringLiteral("bench %1").arg(round), port))
        return false;
    if (group->messageCount() != expected) {
        std::fprintf(stderr, "fetched %d of %d articles\n", group->messageCount(), expected);
        return false;
    }
    return flushAllGroups(true);
}

bool storeArticlesStraight(const QList<QByteArray> &texts)
{
    if (!emptiedGroup())
        return false;
    const bool closeEach = configBool(Cfg::FlushNews);
    Group *group = Group::find(GroupName, Group::NewsgroupType);
    for (const QByteArray &text : texts) {
        if (!Group::storeNewsArticle(text, false, nullptr, 0, {.filterAsNews = true}))
            return false;
        if (closeEach)
            group->closeIdleFiles(true);
    }
    return flushAllGroups(true);
}
} // namespace

int main(int argc, char **argv)
{
    BenchServerProgram program(argc, argv, "nntp_fetch", 10000);
    if (!program.ok())
        return program.exitCode();
    const QList<QByteArray> &messages = program.messages();
    QList<QByteArray> articles;
    articles.reserve(messages.size());
    for (const QByteArray &message : messages)
        articles.append(asArticle(message));

    InnServer inn;
    inn.addGroup(GroupName, QStringLiteral("The benchmark's group"));
    if (!inn.start() || !inn.feed(articles)) {
        std::fprintf(stderr, "%s\n", qPrintable(inn.errorString()));
        return 1;
    }

    if (!BenchServerProgram::openStore())
        return 1;
    setConfigInt(Cfg::NewNewsgroupArticles, int(messages.size()) + 1000);

    // A first fetch finds how many articles INN took (it refuses a few
    // corpus messages that lack a header it requires) and gives the texts
    // the straight store stores.
    Group *probe = emptiedGroup();
    if (!probe || !fetchInto(probe, QStringLiteral("probe"), inn.port()))
        return 1;
    const QList<QByteArray> received = groupMessageTexts(probe);
    const int expected = int(received.size());
    std::printf("%d articles of %lld fed, %.1f MB, %d rounds\n", expected,
                static_cast<long long>(articles.size()), totalBytes(received) / 1e6,
                program.shownRounds());
    if (expected == 0)
        return 1;

    BenchRounds bench(program.rounds(), BenchRounds::Order::Rotating);
    const quint16 port = inn.port();
    const int fetch
            = bench.addTimedSide(QStringLiteral("E  NNTP engine fetch into the store"),
                                 [&](int round) { return engineFetch(round + 1, port, expected); });
    const int store = bench.addTimedSide(QStringLiteral("S  straight store"),
                                         [&](int) { return storeArticlesStraight(received); });
    if (!bench.run())
        return 1;
    const auto rate = [&](int side) {
        return benchRate(bench, side, expected, QStringLiteral("articles/s"));
    };
    bench.print(fetch, rate(fetch));
    bench.print(store, rate(store));

    QList<double> perArticle;
    for (qsizetype i = 0; i < bench.values(fetch).size(); ++i)
        perArticle.append((bench.values(fetch).at(i) - bench.values(store).at(i)) * 1000.0
                          / expected);
    const auto [lowest, highest] = std::minmax_element(perArticle.cbegin(), perArticle.cend());
    std::printf("%-46s median %10.3f ms  (min %.3f, max %.3f; target under 1 ms)\n",
                "(E - S) per article", BenchRounds::medianOf(perArticle), *lowest, *highest);
    return 0;
}
