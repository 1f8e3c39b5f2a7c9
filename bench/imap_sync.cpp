// Synchronising by IMAP at mailbox scale: 10,000 messages of the
// SpamAssassin corpus (repeated, Message-IDs made unique) are put into a
// real Dovecot's INBOX on loopback, then each round
//   O  an offline IMAP account (new each round, so every message is new to
//      it) copies them all into a new folder: one transfer after another,
//      each connection taking at most 50, as the account does;
//   N  an online IMAP account (new each round) mirrors the INBOX for the
//      first time over one connection;
//   S  the same messages, as the engine receives them, are stored straight
//      into another new folder on the store's incoming path;
//   P  a minimal client, Python's imaplib, logs in, selects INBOX and runs
//      UID FETCH of BODY.PEEK[] in chunks of 500 over one connection (timed
//      inside Python, without its start-up).
// It prints messages per second of each and each engine's own cost, its
// time minus S, as a multiple of P (median of the rounds' ratios). Targets:
// online at most 1.5, offline at most 3 (it reconnects every 50 messages).
//
// Usage: imap_sync [corpus-dir] [count] [rounds]   (corpus-dir defaults to
// $QUILLOMAR_CORPUS_DIR; at least 5 rounds)

#include "BenchCorpus.h"
#include "BenchRounds.h"
#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "protocols/imap/IMAPFetcher.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {
const QString User = QStringLiteral("bench");
const QString Password = QStringLiteral("bench-pw");

const char ImaplibScript[] = R"PY(
import imaplib, sys, time
port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
start = time.perf_counter()
imap = imaplib.IMAP4("127.0.0.1", port)
imap.login(user, password)
typ, data = imap.select("INBOX")
count = int(data[0])
typ, data = imap.uid("SEARCH", None, "ALL")
uids = data[0].split()
fetched = 0
for first in range(0, len(uids), 500):
    chunk = uids[first:first + 500]
    typ, data = imap.uid("FETCH", chunk[0] + b":" + chunk[-1], "(BODY.PEEK[])")
    fetched += sum(1 for item in data if isinstance(item, tuple))
imap.logout()
print(fetched, time.perf_counter() - start)
)PY";

Account *makeAccount(int type, const QString &name, quint16 port)
{
    AccountSettings settings;
    settings.name = name;
    settings.type = type;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.user = User;
    settings.password = Password;
    return new Account(settings);
}

bool runEngine(IMAPFetcher &engine, bool *again)
{
    FetcherRecorder recorder(&engine);
    bool more = false;
    QObject::connect(&engine, &Fetcher::fetchComplete, &engine,
                     [&more](Fetcher *, bool value) { more = value; });
    if (!engine.start())
        return false;
    if (!recorder.waitForEnd(600000) || !recorder.completed()) {
        std::fprintf(stderr, "transfer failed: reason %d, %s\n", int(recorder.fatalReason()),
                     qPrintable(recorder.fatalText()));
        return false;
    }
    *again = more;
    return true;
}

// The offline account's transfers until it asks for no more.
bool offlineCopy(int round, quint16 port, int expected, QList<QByteArray> *texts)
{
    Account *account = makeAccount(Account::OfflineImap, QStringLiteral("offline %1").arg(round),
                                   port);
    auto *folder = new Group(QStringLiteral("Copied %1").arg(round), Group::FolderType, nullptr);
    bool again = true;
    while (again) {
        IMAPFetcher engine(account, folder);
        if (!runEngine(engine, &again))
            return false;
    }
    if (folder->messageCount() != expected) {
        std::fprintf(stderr, "copied %d of %d messages\n", folder->messageCount(), expected);
        return false;
    }
    if (texts)
        *texts = groupMessageTexts(folder);
    return true;
}

bool onlineMirror(int round, quint16 port, int expected)
{
    Account *account = makeAccount(Account::OnlineImap, QStringLiteral("online %1").arg(round),
                                   port);
    Group *inbox = Group::findOrCreate(QStringLiteral("INBOX"), Group::ImapMailboxType, account,
                                       true, false);
    if (!inbox)
        return false;
    account->setPendingGroups({inbox});
    IMAPFetcher engine(account, nullptr);
    bool again = false;
    if (!runEngine(engine, &again))
        return false;
    if (inbox->messageCount() != expected) {
        std::fprintf(stderr, "mirrored %d of %d messages\n", inbox->messageCount(), expected);
        return false;
    }
    return flushAllGroups(true);
}

bool storeStraight(int round, const QList<QByteArray> &texts)
{
    auto *folder = new Group(QStringLiteral("Stored %1").arg(round), Group::FolderType, nullptr);
    const bool closeEach = configBool(Cfg::FlushMail);
    for (const QByteArray &text : texts) {
        if (!Group::storeIncomingMessage(folder, text, false, nullptr, 0, 0, false, false, false,
                                         true, false, false))
            return false;
        if (closeEach)
            folder->closeIdleFiles(true);
    }
    return flushAllGroups(true);
}

std::optional<double> imaplibFetch(const QString &script, quint16 port, int expected)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {script, QString::number(port), User, Password});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "imaplib failed: %s\n", python.readAllStandardError().constData());
        return std::nullopt;
    }
    const QList<QByteArray> words = python.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2 || words.at(0).toInt() != expected) {
        std::fprintf(stderr, "imaplib saw another mailbox\n");
        return std::nullopt;
    }
    return words.at(1).toDouble();
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    qputenv("HOME", work.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (work.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    setMessageBoxHandler([](const MessageBoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return MessageBoxAnswer{};
    });
    MemoryPasswordStore keyring;

    const QString corpusDir = argc >= 2 ? QString::fromLocal8Bit(argv[1])
                                        : QString::fromLocal8Bit(qgetenv("QUILLOMAR_CORPUS_DIR"));
    if (corpusDir.isEmpty()) {
        std::fprintf(stderr, "usage: imap_sync [corpus-dir] [count] [rounds] (or QUILLOMAR_CORPUS_DIR)\n");
        return 2;
    }
    const int count = argc >= 3 ? QByteArray(argv[2]).toInt() : 10000;
    const int rounds = argc >= 4 ? QByteArray(argv[3]).toInt() : BenchRounds::MinimumRounds;
    const QList<QByteArray> messages = buildMessages(spamAssassinFolder(corpusDir), count);
    if (messages.isEmpty()) {
        std::fprintf(stderr, "no messages in %s\n", qPrintable(corpusDir));
        return 2;
    }

    DovecotServer dovecot;
    dovecot.addUser(User, Password);
    if (!dovecot.start() || !dovecot.fillInbox(User, messages)) {
        std::fprintf(stderr, "%s\n", qPrintable(dovecot.errorString()));
        return 1;
    }
    const QString script = work.path() + QStringLiteral("/fetch.py");
    QFile scriptFile(script);
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(ImaplibScript) < 0)
        return 1;
    scriptFile.close();

    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
        return 1;

    const quint16 port = dovecot.imapPort();
    const int expected = int(messages.size());
    // One copy first: Dovecot indexes the new maildir, and the texts the
    // engine receives become the straight store's input.
    QList<QByteArray> received;
    if (!imaplibFetch(script, port, expected) || !offlineCopy(0, port, expected, &received))
        return 1;
    qint64 bytes = 0;
    for (const QByteArray &text : std::as_const(received))
        bytes += text.size();
    std::printf("%d messages, %.1f MB, %d rounds\n", expected, bytes / 1e6,
                std::max(rounds, BenchRounds::MinimumRounds));

    BenchRounds bench(rounds, BenchRounds::Order::Rotating);
    const int offline = bench.addTimedSide(QStringLiteral("O  offline copy, 50 per connection"),
                                           [&](int round) {
                                               return offlineCopy(round + 1, port, expected, nullptr);
                                           });
    const int online = bench.addTimedSide(QStringLiteral("N  online first synchronisation"),
                                          [&](int round) {
                                              return onlineMirror(round + 1, port, expected);
                                          });
    const int store = bench.addTimedSide(QStringLiteral("S  straight store"), [&](int round) {
        return storeStraight(round + 1, received);
    });
    const int imaplib = bench.addSide(QStringLiteral("P  Python imaplib, chunks of 500"),
                                      QStringLiteral("s"),
                                      [&](int) { return imaplibFetch(script, port, expected); });
    if (!bench.run())
        return 1;
    const auto rate = [&](int side) {
        return QStringLiteral("%1 msg/s").arg(expected / bench.median(side), 0, 'f', 0);
    };
    bench.print(offline, rate(offline));
    bench.print(online, rate(online));
    bench.print(store, rate(store));
    bench.print(imaplib, rate(imaplib));

    // Each engine's own cost per round, against the minimal client's time.
    const auto ratio = [&](int side, const char *label, double target) {
        QList<double> ratios;
        for (qsizetype i = 0; i < bench.values(side).size(); ++i) {
            const double own = bench.values(side).at(i) - bench.values(store).at(i);
            ratios.append(own / bench.values(imaplib).at(i));
        }
        const auto [lowest, highest] = std::minmax_element(ratios.cbegin(), ratios.cend());
        std::printf("%-46s median %10.2fx    (min %.2fx, max %.2fx; target at most %.2fx)\n",
                    label, BenchRounds::medianOf(ratios), *lowest, *highest, target);
    };
    ratio(offline, "(O - S) / P", 3.0);
    ratio(online, "(N - S) / P", 1.5);
    return 0;
}
