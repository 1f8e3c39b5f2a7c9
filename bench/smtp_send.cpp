// Sending by SMTP: 1,000 messages of the SpamAssassin corpus (repeated,
// Message-IDs made unique) go from the outbox to a real exim on loopback
// that accepts them into its queue without delivering. Each round
//   E  the SMTP engine sends the outbox over one connection (the outbox is
//      filled again before the round, untimed; sent copies are not kept,
//      so each accepted message is deleted from the outbox);
//   P  a minimal client, Python's smtplib, sends the same bytes with the
//      same envelope over one connection, one sendmail each (timed inside
//      Python, without its start-up).
// It prints messages per second of both and E as a multiple of P (median
// of the rounds' ratios). Target: at most 1.2.
//
// Usage: smtp_send [corpus-dir] [count] [rounds]   (corpus-dir defaults to
// $QUILLOMAR_CORPUS_DIR; at least 5 rounds)

#include "BenchServerSetup.h"
#include "outgoing/OutboxEntry.h"
#include "message/HeaderRemoval.h"
#include "message/PrivateHeaders.h"
#include "protocols/smtp/SMTPSender.h"
#include "support/EximServer.h"

namespace {
const QString Sender = QStringLiteral("alice@example.org");
const QString Recipient = QStringLiteral("bench@example.net");

const char SmtplibScript[] = R"PY(
import smtplib, sys, time
port, path, sender, recipient = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
with open(path, "rb") as f:
    data = f.read()
messages = data.split(b"\0")[:-1]
start = time.perf_counter()
smtp = smtplib.SMTP("127.0.0.1", port)
smtp.ehlo("client.example.org")
for message in messages:
    smtp.sendmail(sender, [recipient], message)
smtp.quit()
print(len(messages), time.perf_counter() - start)
)PY";

bool fillOutbox(Account *account, const QList<QByteArray> &messages)
{
    for (const QByteArray &message : messages) {
        if (OutboxEntry::queue(message, account, false) <= 0)
            return false;
    }
    return flushAllGroups(true);
}

bool engineSend(Account *account, int expected)
{
    SMTPSender sender(account, Group::outbox());
    FetcherRecorder recorder(&sender);
    if (!sender.startTransfer() || !benchTransferCompleted(recorder, 600000, "send"))
        return false;
    int first, last, count, unread, flagged;
    if (!Group::outbox()->countEntries(first, last, count, unread, flagged) || count != 0) {
        std::fprintf(stderr, "%d of %d messages left in the outbox\n", count, expected);
        return false;
    }
    return true;
}

std::optional<double> smtplibSend(const QString &script, quint16 port, const QString &data,
                                  int expected)
{
    return runPythonYardstick("smtplib", {script, QString::number(port), data, Sender, Recipient},
                              expected);
}
} // namespace

int main(int argc, char **argv)
{
    BenchServerProgram program(argc, argv, "smtp_send", 1000);
    if (!program.ok())
        return program.exitCode();
    QList<QByteArray> &messages = program.messages();

    EximServer exim;
    EximServer::Options options;
    options.queueOnly = true;
    if (!exim.start(options)) {
        std::fprintf(stderr, "%s\n", qPrintable(exim.errorString()));
        return 1;
    }
    if (!BenchServerProgram::openStore())
        return 1;
    setConfigBool(Cfg::KeepSentMail, false);

    // Both sides send the same bytes to the same envelope: the outbox
    // entries carry it in the private headers, smtplib gets it as
    // arguments and the bytes the engine puts on the wire (without Bcc and
    // the private headers).
    QByteArray smtplibData;
    qint64 bytes = 0;
    for (QByteArray &message : messages) {
        removePrivateHeaders(message);
        message = removeHeader(message, QStringLiteral("bcc"), false);
        smtplibData += message + '\0';
        bytes += message.size();
        message = OutboxEntry::withEnvelope(message, {Sender, {Recipient}});
    }
    const QString dataPath = program.writeFile(QStringLiteral("messages"), smtplibData);
    const QString script = program.writeFile(QStringLiteral("send.py"), SmtplibScript);
    if (dataPath.isEmpty() || script.isEmpty())
        return 1;

    auto *account = new Account(
            benchAccountSettings(QStringLiteral("bench"), Account::Smtp, exim.openPort()));

    const int expected = int(messages.size());
    std::printf("%d messages, %.1f MB, %d rounds\n", expected, bytes / 1e6, program.shownRounds());

    BenchRounds bench(program.rounds(), BenchRounds::Order::Rotating);
    const quint16 port = exim.openPort();
    const int engine = bench.addSide(QStringLiteral("E  SMTP engine, outbox to exim"),
                                     QStringLiteral("s"), [&](int) -> std::optional<double> {
                                         if (!fillOutbox(account, messages))
                                             return std::nullopt;
                                         QElapsedTimer timer;
                                         timer.start();
                                         if (!engineSend(account, expected))
                                             return std::nullopt;
                                         return timer.nsecsElapsed() / 1e9;
                                     });
    const int python = bench.addSide(
            QStringLiteral("P  Python smtplib, one connection"), QStringLiteral("s"),
            [&](int) { return smtplibSend(script, port, dataPath, expected); });
    if (!bench.run())
        return 1;
    const auto rate = [&](int side) { return benchRate(bench, side, expected); };
    bench.print(engine, rate(engine));
    bench.print(python, rate(python));
    printRatios("E / P", roundRatios(bench, engine, -1, python), 1.2);
    return 0;
}
