// Synchronising by IMAP at mailbox scale: 10,000 messages of the
// SpamAssassin corpus (repeated, Message-IDs made unique) are put into a
// real Dovecot's INBOX on loopback, then each round
//   O  an offline IMAP account (new each round, so every message is new to
//      it) copies them all into a new folder: one transfer after another,
//      each connection taking at most 50, as the account does;
//   N  an online IMAP account (new each round) mirrors the INBOX for the
//      first time over one connection;
//   S  the same messages, as the engine receives them, are stored straight
//      into another new folder on the store's incoming path, with the
//      filters and the per-message flush the offline copy has;
//   S' the same messages stored straight the way the online mirror stores
//      them: into a new online IMAP folder under their UIDs, by the same
//      store call, without filters or a flush per message;
//   P  a minimal client, Python's imaplib, logs in, selects INBOX and runs
//      UID FETCH of BODY.PEEK[] in chunks of 500 over one connection (timed
//      inside Python, without its start-up);
//   C  a minimal client over raw sockets making the offline account's
//      connections, 50 messages each, and storing nothing.
// Each side's folders are deleted, untimed, after it, so every side stores
// into a store holding no copies of the messages.
// It prints messages per second of each and each engine's own cost, its
// time minus its straight store (O - S, N - S'), as a multiple of P (median
// of the rounds' ratios). Targets: online at most 1.5, offline at most 3
// (it reconnects every 50 messages). C / P shows what the server's own
// work for those connections costs a client that waits for each in turn;
// the account hides part of it by logging the next connection in while it
// stores the last messages of one.
//
// Usage: imap_sync [corpus-dir] [count] [rounds]   (corpus-dir defaults to
// $QUILLOMAR_CORPUS_DIR; at least 5 rounds)

#include "BenchServerSetup.h"
#include "protocols/imap/IMAPFetcher.h"

namespace {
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

// The floor of the offline conversation: a minimal client over raw sockets
// that does what the offline account does, connection by connection
// (LOGIN, SELECT, UID SEARCH of the range above the last UID, one UID FETCH
// of at most 50, LOGOUT sent behind it), without storing anything.
const char OfflineFloorScript[] = R"PY(
import re, socket, sys, time
port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def until(reader, tag):
    while True:
        line = reader.readline()
        if not line:
            raise SystemExit("connection closed")
        size = re.search(rb"\{(\d+)\}\r\n$", line)
        if size:
            reader.read(int(size.group(1)))
        elif line.startswith(tag + b" "):
            return
        yield line

def command(sock, reader, tag, text):
    sock.sendall(tag + b" " + text + b"\r\n")
    return list(until(reader, tag))

start = time.perf_counter()
last = 0
fetched = 0
while True:
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    reader = sock.makefile("rb")
    reader.readline()
    command(sock, reader, b"1", b'LOGIN "%s" "%s"' % (user.encode(), password.encode()))
    selected = command(sock, reader, b"2", b'SELECT "INBOX"')
    nexts = [int(m.group(1)) for line in selected
             for m in [re.search(rb"\[UIDNEXT (\d+)\]", line)] if m]
    # The engine's ranges: one wider than the connection takes, widened
    # where UIDs are missing, open-ended once it reaches the next UID.
    uids = []
    first, width, tag = last + 1, 51, 3
    while True:
        end = first + width - 1
        final = not nexts or end + 1 >= nexts[0]
        text = b"%d:*" % first if final else b"%d:%d" % (first, end)
        found = command(sock, reader, b"%d" % tag, b"UID SEARCH UID " + text)
        uids += [int(word) for line in found if line.startswith(b"* SEARCH")
                 for word in line.split()[2:]]
        if final or len([uid for uid in uids if uid > last]) >= 51:
            break
        first, width, tag = end + 1, min(width * 2, 32768), tag + 1
    uids = sorted(uid for uid in uids if uid > last)
    more = len(uids) > 50
    uids = uids[:50]
    if uids:
        sock.sendall(b"4 UID FETCH %s (FLAGS BODY.PEEK[])\r\n5 LOGOUT\r\n"
                     % b",".join(b"%d" % uid for uid in uids))
        fetched += sum(1 for line in until(reader, b"4") if b"FETCH" in line)
        list(until(reader, b"5"))
        last = uids[-1]
    else:
        command(sock, reader, b"5", b"LOGOUT")
    sock.close()
    if not more:
        break
print(fetched, time.perf_counter() - start)
)PY";

Account *makeAccount(int type, const QString &name, quint16 port)
{
    return new Account(benchAccountSettings(name, type, port, BenchUser, BenchPassword));
}

// Every side starts from the same store: the folders a side filled are
// deleted, untimed, once it has been timed. Otherwise each side would find
// the copies earlier sides and rounds left of every message (the store
// looks at each stored copy of an arriving Message-ID), which made every
// round slower than the one before and the sides uneven.
QList<int> g_filledFolders;

void noteFilled(const Group *folder)
{
    if (folder)
        g_filledFolders.append(folder->id());
}

void emptyFilledFolders()
{
    for (const int id : std::as_const(g_filledFolders)) {
        if (Group *group = Group::byId(id))
            (void)Group::deleteGroup(group, false, true);
    }
    g_filledFolders.clear();
    (void)flushAllGroups(true);
}

std::function<std::optional<double>(int)> timedThenEmptied(std::function<bool(int)> work)
{
    return [work = std::move(work)](int round) -> std::optional<double> {
        QElapsedTimer timer;
        timer.start();
        const bool ok = work(round);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        emptyFilledFolders();
        return ok ? std::optional<double>(seconds) : std::nullopt;
    };
}

bool runEngine(IMAPFetcher &engine, bool *again)
{
    FetcherRecorder recorder(&engine);
    bool more = false;
    QObject::connect(&engine, &Fetcher::fetchComplete, &engine,
                     [&more](Fetcher *, bool value) { more = value; });
    if (!engine.start() || !benchTransferCompleted(recorder, 600000, "transfer"))
        return false;
    *again = more;
    return true;
}

// The offline account's transfers until it asks for no more.
bool offlineCopy(int round, quint16 port, int expected, QList<QByteArray> *texts)
{
    Account *account
            = makeAccount(Account::OfflineImap, QStringLiteral("offline %1").arg(round), port);
    auto *folder = new Group(QStringLiteral("Copied %1").arg(round), Group::FolderType, nullptr);
    noteFilled(folder);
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

// The online mirror's reference: the texts stored into a new online IMAP
// folder under UIDs 1, 2, ... with the store call the mirror makes (no
// filters, no flush per message), and one flush at the end as the mirror's
// end of transfer has.
bool storeOnlineStraight(int round, quint16 port, const QList<QByteArray> &texts)
{
    Account *account = makeAccount(Account::OnlineImap,
                                   QStringLiteral("straight online %1").arg(round), port);
    Group *folder = Group::findOrCreate(QStringLiteral("INBOX"), Group::ImapMailboxType, account,
                                        true, false);
    if (!folder)
        return false;
    noteFilled(folder);
    quint32 uid = 0;
    for (const QByteArray &text : texts) {
        ++uid;
        if (!Group::storeIncomingMessage(folder, text, false, account, uid, int(uid),
                                         {.filterAsMail = true}))
            return false;
        folder->setImapCounter(int(uid));
    }
    if (folder->messageCount() != int(texts.size())) {
        std::fprintf(stderr, "stored %d of %lld messages online\n", folder->messageCount(),
                     static_cast<long long>(texts.size()));
        return false;
    }
    return flushAllGroups(true);
}

bool onlineMirror(int round, quint16 port, int expected)
{
    Account *account
            = makeAccount(Account::OnlineImap, QStringLiteral("online %1").arg(round), port);
    Group *inbox = Group::findOrCreate(QStringLiteral("INBOX"), Group::ImapMailboxType, account,
                                       true, false);
    if (!inbox)
        return false;
    noteFilled(inbox);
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

} // namespace

int main(int argc, char **argv)
{
    BenchServerProgram program(argc, argv, "imap_sync", 10000);
    if (!program.ok())
        return program.exitCode();
    const QList<QByteArray> &messages = program.messages();

    DovecotServer dovecot;
    // The offline copy reconnects every 50 messages; a server that starts
    // new processes for each connection would be timed, not the engine.
    dovecot.setWarmProcesses(true);
    // A maildir session first reads the whole mailbox's file list, which
    // 200 reconnections of 10,000 messages would make the server's cost.
    dovecot.setIndexedMailboxes(true);
    const QString script = prepareDovecotBench(program, dovecot, ImaplibScript);
    const QString floorScript
            = program.writeFile(QStringLiteral("offline-floor.py"), OfflineFloorScript);
    if (script.isEmpty() || floorScript.isEmpty())
        return 1;

    const quint16 port = dovecot.imapPort();
    const int expected = int(messages.size());
    // One copy first: Dovecot indexes the new maildir, and the texts the
    // engine receives become the straight store's input.
    QList<QByteArray> received;
    if (!dovecotYardstick("imaplib", script, port, expected)
        || !offlineCopy(0, port, expected, &received))
        return 1;
    emptyFilledFolders();
    std::printf("%d messages, %.1f MB, %d rounds\n", expected, totalBytes(received) / 1e6,
                program.shownRounds());

    BenchRounds bench(program.rounds(), BenchRounds::Order::Rotating);
    const QString seconds = QStringLiteral("s");
    const int offline = bench.addSide(
            QStringLiteral("O  offline copy, 50 per connection"), seconds,
            timedThenEmptied([&](int round) { return offlineCopy(round + 1, port, expected, nullptr); }));
    const int online = bench.addSide(
            QStringLiteral("N  online first synchronisation"), seconds,
            timedThenEmptied([&](int round) { return onlineMirror(round + 1, port, expected); }));
    const int store = bench.addSide(
            QStringLiteral("S  straight store"), seconds, timedThenEmptied([&](int round) {
                const QString name = QStringLiteral("Stored %1").arg(round + 1);
                const bool ok = storeStraight(
                        name, received,
                        makeAccount(Account::OfflineImap,
                                    QStringLiteral("straight %1").arg(round + 1), port));
                noteFilled(Group::find(name, Group::FolderType));
                return ok;
            }));
    const int storeOnline = bench.addSide(
            QStringLiteral("S' straight store, online folder"), seconds,
            timedThenEmptied([&](int round) { return storeOnlineStraight(round + 1, port, received); }));
    const int imaplib = bench.addSide(
            QStringLiteral("P  Python imaplib, chunks of 500"), QStringLiteral("s"),
            [&](int) { return dovecotYardstick("imaplib", script, port, expected); });
    const int floor = bench.addSide(
            QStringLiteral("C  minimal client, the offline connections"), QStringLiteral("s"),
            [&](int) { return dovecotYardstick("offline floor", floorScript, port, expected); });
    if (!bench.run())
        return 1;
    const auto rate = [&](int side) { return benchRate(bench, side, expected); };
    bench.print(offline, rate(offline));
    bench.print(online, rate(online));
    bench.print(store, rate(store));
    bench.print(storeOnline, rate(storeOnline));
    bench.print(imaplib, rate(imaplib));
    bench.print(floor, rate(floor));

    // Each engine's own cost per round, against the minimal client's time.
    printRatios("(O - S) / P", roundRatios(bench, offline, store, imaplib), 3.0);
    printRatios("(N - S') / P", roundRatios(bench, online, storeOnline, imaplib), 1.5);
    // What 200 connections cost the server alone: the offline target
    // measured for a client that does nothing but talk.
    printRatios("C / P  (the offline conversation's floor)", roundRatios(bench, floor, -1, imaplib),
                3.0);
    return 0;
}
