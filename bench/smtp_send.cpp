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

#include "BenchCorpus.h"
#include "BenchRounds.h"
#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "composer/OutboxEntry.h"
#include "message/HeaderRemoval.h"
#include "message/PrivateHeaders.h"
#include "protocols/smtp/SMTPSender.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "support/EximServer.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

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
    if (!sender.startTransfer())
        return false;
    if (!recorder.waitForEnd(600000) || !recorder.completed()) {
        std::fprintf(stderr, "send failed: reason %d, %s\n", int(recorder.fatalReason()),
                     qPrintable(recorder.fatalText()));
        return false;
    }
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
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {script, QString::number(port), data, Sender, Recipient});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "smtplib failed: %s\n", python.readAllStandardError().constData());
        return std::nullopt;
    }
    const QList<QByteArray> words = python.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2 || words.at(0).toInt() != expected) {
        std::fprintf(stderr, "smtplib sent another number of messages\n");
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
        std::fprintf(stderr, "usage: smtp_send [corpus-dir] [count] [rounds] (or QUILLOMAR_CORPUS_DIR)\n");
        return 2;
    }
    const int count = argc >= 3 ? QByteArray(argv[2]).toInt() : 1000;
    const int rounds = argc >= 4 ? QByteArray(argv[3]).toInt() : BenchRounds::MinimumRounds;
    QList<QByteArray> messages = buildMessages(spamAssassinFolder(corpusDir), count);
    if (messages.isEmpty()) {
        std::fprintf(stderr, "no messages in %s\n", qPrintable(corpusDir));
        return 2;
    }

    EximServer exim;
    EximServer::Options options;
    options.queueOnly = true;
    if (!exim.start(options)) {
        std::fprintf(stderr, "%s\n", qPrintable(exim.errorString()));
        return 1;
    }
    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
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
    const QString dataPath = work.path() + QStringLiteral("/messages");
    const QString script = work.path() + QStringLiteral("/send.py");
    QFile dataFile(dataPath);
    QFile scriptFile(script);
    if (!dataFile.open(QIODevice::WriteOnly) || dataFile.write(smtplibData) < 0
        || !scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(SmtplibScript) < 0)
        return 1;
    dataFile.close();
    scriptFile.close();

    AccountSettings settings;
    settings.name = QStringLiteral("bench");
    settings.type = Account::Smtp;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = exim.openPort();
    auto *account = new Account(settings);

    const int expected = int(messages.size());
    std::printf("%d messages, %.1f MB, %d rounds\n", expected, bytes / 1e6,
                std::max(rounds, BenchRounds::MinimumRounds));

    BenchRounds bench(rounds, BenchRounds::Order::Rotating);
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
    const int python = bench.addSide(QStringLiteral("P  Python smtplib, one connection"),
                                     QStringLiteral("s"), [&](int) {
                                         return smtplibSend(script, port, dataPath, expected);
                                     });
    if (!bench.run())
        return 1;
    const auto rate = [&](int side) {
        return QStringLiteral("%1 msg/s").arg(expected / bench.median(side), 0, 'f', 0);
    };
    bench.print(engine, rate(engine));
    bench.print(python, rate(python));
    QList<double> ratios;
    for (qsizetype i = 0; i < bench.values(engine).size(); ++i)
        ratios.append(bench.values(engine).at(i) / bench.values(python).at(i));
    const auto [lowest, highest] = std::minmax_element(ratios.cbegin(), ratios.cend());
    std::printf("%-46s median %10.2fx    (min %.2fx, max %.2fx; target at most 1.20x)\n", "E / P",
                BenchRounds::medianOf(ratios), *lowest, *highest);
    return 0;
}
