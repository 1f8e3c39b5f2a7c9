// Building and sending a large composed message: 10 KB of plain text and a
// 50 MB attachment of random bytes (a temporary file), put together by the
// composer's widget-free record OutgoingMessage. The sides of each round,
// taking turns (BenchRounds):
//   - our final build: buildMessage as a send's mail build calls it (base64
//     attachment, recipients given, nobody asked);
//   - our whole send: send() into a throwaway store with sending off (the
//     filed copy, the build, the queued piece in the outbox);
//   - GMime building the same message (text part and base64 attachment read
//     from the same file) into a memory stream, when it was found at build
//     time;
//   - Python's email package (EmailMessage, set_content, add_attachment,
//     as_bytes), a child process timed from its start to its exit;
//   - coreutils base64 -w 76 of the file to /dev/null, the floor.
// Our build and our send each run in a fresh process of this program
// ("--child"), which times its own work and reports its peak resident
// memory (VmHWM), so every round also gives the two peaks.
//
// Targets: build at most 1.2 times GMime, send at most 3 times GMime, peak
// memory of each at most 4 times the attachment.
//
// Usage: compose_build [rounds] [attachment-MB]   (at least 5 rounds, 50 MB)
//        compose_build --child build|send <attachment> <text-file>
//                      (one build or send in this process; for profiling)

#include "BenchEnvironment.h"
#include "BenchGMime.h"
#include "BenchRounds.h"
#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "outgoing/OutgoingAttachment.h"
#include "outgoing/OutgoingMessage.h"
#include "message/Charsets.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#ifdef QUILLOMAR_HAVE_GMIME
#    include <fcntl.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 DefaultAttachmentMB = 50;
constexpr qsizetype TextSize = 10 * 1024;
// Peak resident memory allowed, in attachment sizes.
constexpr double MemoryTarget = 4.0;

const QString FromText = u"Me Myself <me@example.org>"_s;
const QString ToText = u"Bob Example <bob@example.net>"_s;
const QString Subject = u"The measurements, as promised"_s;

// What Python's email package does with the same message; the size of what
// as_bytes gave is its output.
const char PythonScript[] = R"(import sys
from email import policy, utils
from email.message import EmailMessage

attachment, text_file = sys.argv[1], sys.argv[2]
message = EmailMessage(policy=policy.default)
message['From'] = 'Me Myself <me@example.org>'
message['To'] = 'Bob Example <bob@example.net>'
message['Subject'] = 'The measurements, as promised'
message['Date'] = utils.formatdate(localtime=True)
message['Message-ID'] = utils.make_msgid()
with open(text_file, encoding='utf-8') as f:
    message.set_content(f.read())
with open(attachment, 'rb') as f:
    message.add_attachment(f.read(), maintype='application', subtype='octet-stream',
                           filename='data.bin')
sys.stdout.write(str(len(message.as_bytes())))
)";

// Plain text of about size bytes in lines of at most 72 characters, the
// same every run.
QByteArray plainText(qsizetype size)
{
    static const char *const words[] = {"the",     "sample",  "was",   "measured", "twice",
                                        "before",  "noon",    "and",   "again",    "after",
                                        "a",       "short",   "pause", "because",  "results",
                                        "differed", "slightly", "from", "those",   "of",
                                        "Tuesday", "while",   "our",   "method",   "stayed"};
    QByteArray text;
    QByteArray line;
    quint32 state = 12345;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        const char *word = words[(state >> 16) % std::size(words)];
        if (line.size() + 1 + qstrlen(word) > 72) {
            text += line + '\n';
            line.clear();
        }
        if (!line.isEmpty())
            line += ' ';
        line += word;
    }
    text.truncate(size - 1);
    while (text.endsWith(' '))
        text.chop(1);
    text += '\n';
    return text;
}

// A file of size random bytes, written in pieces.
bool writeRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        const qint64 piece = std::min<qint64>(block.size(), size - written);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                              block.size() / sizeof(quint32));
        if (file.write(block.constData(), piece) != piece)
            return false;
        written += piece;
    }
    return file.flush();
}

// ---- The child: one build or one send in a fresh process ----

int childMain(int argc, char **argv, const QString &what, const QString &attachmentPath,
              const QString &textPath)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    installStoreServices();
    printMessageBoxes();
    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase()) {
        std::fprintf(stderr, "cannot open the store\n");
        return 1;
    }
    // Sending off: the message stays queued in the outbox.
    setConfigBool(Cfg::AutoSend, false);
    new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0, {},
                 {}, 0);
    AccountSettings settings;
    settings.name = u"smtp"_s;
    settings.type = Account::Smtp;
    settings.host = u"localhost"_s;
    settings.port = 25;
    new Account(settings);

    QFile textFile(textPath);
    if (!textFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(textPath));
        return 1;
    }
    const OutgoingAttachment attachment(u"data.bin"_s, u"application/octet-stream"_s,
                                        attachmentPath);
    OutgoingMessage message;
    message.mode = ComposeMode::SendMail;
    message.fromText = FromText;
    message.to = ToText;
    message.subject = Subject;
    message.bodyText = QString::fromUtf8(textFile.readAll());
    message.charsetMib = charsetMib(u"utf-8"_s);
    message.fileInGroup = Group::sentMail();
    message.sendNow = true;
    message.attachments = {&attachment};

    const qint64 startKiB = peakMemoryKiB();
    qint64 bytes = 0;
    QElapsedTimer timer;
    timer.start();
    if (what == "build"_L1) {
        message.analyseHeaders();
        message.analyseText(message.bodyText);
        const QByteArray built = message.buildMessage(message.bodyText, false,
                                                      u"bob@example.net"_s, true, true, false);
        bytes = built.size();
    } else if (what == "send"_L1) {
        if (!message.send()) {
            std::fprintf(stderr, "the send failed\n");
            return 1;
        }
    } else {
        std::fprintf(stderr, "unknown child work %s\n", qPrintable(what));
        return 2;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 peakKiB = peakMemoryKiB();
    if (what == "send"_L1) {
        // One piece queued and one copy filed; read back only now, after
        // the figures were taken.
        Group *outbox = Group::outbox();
        Group *sent = Group::sentMail();
        const QList<int> queued = outbox ? outbox->allArticles() : QList<int>();
        const QList<int> filed = sent ? sent->allArticles() : QList<int>();
        if (queued.size() != 1 || filed.size() != 1) {
            std::fprintf(stderr, "%d messages queued and %d filed, not one each\n",
                         int(queued.size()), int(filed.size()));
            return 1;
        }
        bytes = outbox->messageData(queued.first(), true).size();
    }
    std::printf("seconds %.6f\npeak-kib %lld\nstart-kib %lld\nbytes %lld\n", seconds,
                static_cast<long long>(peakKiB), static_cast<long long>(startKiB),
                static_cast<long long>(bytes));
    return 0;
}

struct ChildFigures
{
    double seconds = 0;
    qint64 peakKiB = 0;
    qint64 startKiB = 0;
    qint64 bytes = 0;
};

std::optional<ChildFigures> runChild(const QString &what, const QString &attachmentPath,
                                     const QString &textPath)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--child"_s, what, attachmentPath, textPath});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return std::nullopt;
    ChildFigures figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts.at(0) == "seconds")
            figures.seconds = parts.at(1).toDouble();
        else if (parts.at(0) == "peak-kib")
            figures.peakKiB = parts.at(1).toLongLong();
        else if (parts.at(0) == "start-kib")
            figures.startKiB = parts.at(1).toLongLong();
        else if (parts.at(0) == "bytes")
            figures.bytes = parts.at(1).toLongLong();
    }
    if (figures.seconds <= 0 || figures.peakKiB <= 0 || figures.bytes <= 0)
        return std::nullopt;
    return figures;
}

// ---- The yardsticks ----

#ifdef QUILLOMAR_HAVE_GMIME
// The message built by GMime into memory; its size, 0 on failure.
qint64 buildWithGMime(const QString &attachmentPath, const QByteArray &text)
{
    GMimeMessage *message = g_mime_message_new(TRUE);
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, "Me Myself", "me@example.org");
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, "Bob Example", "bob@example.net");
    g_mime_message_set_subject(message, Subject.toUtf8().constData(), "utf-8");
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    char *messageId = g_mime_utils_generate_message_id("example.org");
    g_mime_message_set_message_id(message, messageId);
    g_free(messageId);

    GMimeMultipart *mixed = g_mime_multipart_new_with_subtype("mixed");
    GMimeTextPart *textPart = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(textPart, text.constData());
    g_mime_multipart_add(mixed, GMIME_OBJECT(textPart));
    g_object_unref(textPart);

    qint64 size = 0;
    GError *error = nullptr;
    GMimeStream *file = g_mime_stream_fs_open(QFile::encodeName(attachmentPath).constData(),
                                              O_RDONLY, 0, &error);
    if (file) {
        GMimePart *attachment = g_mime_part_new_with_type("application", "octet-stream");
        GMimeDataWrapper *content
                = g_mime_data_wrapper_new_with_stream(file, GMIME_CONTENT_ENCODING_DEFAULT);
        g_object_unref(file);
        g_mime_part_set_content(attachment, content);
        g_object_unref(content);
        g_mime_part_set_filename(attachment, "data.bin");
        g_mime_part_set_content_encoding(attachment, GMIME_CONTENT_ENCODING_BASE64);
        g_mime_multipart_add(mixed, GMIME_OBJECT(attachment));
        g_object_unref(attachment);
        g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));

        GMimeStream *out = g_mime_stream_mem_new();
        if (g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out) > 0)
            size = qint64(g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out))->len);
        g_object_unref(out);
    } else {
        std::fprintf(stderr, "GMime cannot open the attachment: %s\n", error->message);
        g_error_free(error);
    }
    g_object_unref(mixed);
    g_object_unref(message);
    return size;
}
#endif

// Runs program with arguments, its output to /dev/null unless wanted; the
// seconds from its start to its exit, nothing when it failed.
std::optional<double> timeProcess(const QString &program, const QStringList &arguments,
                                  QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (output)
        *output = process.readAllStandardOutput();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 5 && QByteArray(argv[1]) == "--child")
        return childMain(argc, argv, QString::fromLocal8Bit(argv[2]),
                         QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    usePrivateHome(work.path());
    QApplication app(argc, argv);
    const int rounds = argc >= 2 ? QByteArray(argv[1]).toInt() : BenchRounds::MinimumRounds;
    const qint64 attachmentMB = argc >= 3 ? QByteArray(argv[2]).toLongLong() : DefaultAttachmentMB;
    if (attachmentMB <= 0) {
        std::fprintf(stderr, "usage: compose_build [rounds] [attachment-MB]\n");
        return 2;
    }
    const qint64 attachmentSize = attachmentMB * 1000 * 1000;

    const QString attachmentPath = work.filePath(u"data.bin"_s);
    const QString textPath = work.filePath(u"text.txt"_s);
    const QString scriptPath = work.filePath(u"build.py"_s);
    const QByteArray text = plainText(TextSize);
    if (!writeRandomFile(attachmentPath, attachmentSize)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(attachmentPath));
        return 1;
    }
    for (const auto &[path, bytes] :
         {std::pair{textPath, text}, std::pair{scriptPath, QByteArray(PythonScript)}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    BenchRounds bench(rounds);
    // Beside each peak, the child's resident memory before its work (Qt,
    // the store): how much of the peak the work itself added.
    const int buildPeak = bench.addFigure(u"Quillomar build peak memory"_s, u"MiB"_s);
    const int buildStart = bench.addFigure(u"  build child before its work"_s, u"MiB"_s);
    const int sendPeak = bench.addFigure(u"Quillomar send peak memory"_s, u"MiB"_s);
    const int sendStart = bench.addFigure(u"  send child before its work"_s, u"MiB"_s);
    auto childSide = [&](const QString &what, int peakFigure, int startFigure) {
        return [&, what, peakFigure, startFigure](int) -> std::optional<double> {
            const std::optional<ChildFigures> figures = runChild(what, attachmentPath, textPath);
            if (!figures || figures->bytes <= attachmentSize) {
                std::fprintf(stderr, "the %s child did not give the whole message\n",
                             qPrintable(what));
                return std::nullopt;
            }
            bench.record(peakFigure, double(figures->peakKiB) / 1024);
            bench.record(startFigure, double(figures->startKiB) / 1024);
            return figures->seconds;
        };
    };
    const int build = bench.addSide(u"Quillomar final build"_s, u"s"_s,
                                    childSide(u"build"_s, buildPeak, buildStart));
    const int send = bench.addSide(u"Quillomar send (file, build, queue)"_s, u"s"_s,
                                   childSide(u"send"_s, sendPeak, sendStart));
#ifdef QUILLOMAR_HAVE_GMIME
    g_mime_init();
    const int gmime = bench.addTimedSide(u"GMime build"_s, [&](int) {
        return buildWithGMime(attachmentPath, text) > attachmentSize;
    });
#endif
    const int python = bench.addSide(u"Python email (process start to exit)"_s, u"s"_s,
                                     [&](int) -> std::optional<double> {
                                         QByteArray output;
                                         const std::optional<double> seconds = timeProcess(
                                                 u"python3"_s,
                                                 {scriptPath, attachmentPath, textPath}, &output);
                                         if (!seconds || output.toLongLong() <= attachmentSize)
                                             return std::nullopt;
                                         return seconds;
                                     });
    const int floor = bench.addSide(u"base64 -w 76 (floor)"_s, u"s"_s, [&](int) {
        return timeProcess(u"base64"_s, {u"-w"_s, u"76"_s, attachmentPath});
    });

    std::printf("load average at start: %s\n", qPrintable(loadAverage()));
    std::printf("attachment %lld MB of random bytes, text %lld bytes, %d rounds, the sides "
                "taking turns\n",
                static_cast<long long>(attachmentMB), static_cast<long long>(text.size()),
                bench.rounds());
    const bool ran = bench.run();
#ifdef QUILLOMAR_HAVE_GMIME
    g_mime_shutdown();
#endif
    if (!ran)
        return 1;

    for (const int side : {build, send,
#ifdef QUILLOMAR_HAVE_GMIME
                           gmime,
#endif
                           python, floor, buildPeak, buildStart, sendPeak, sendStart})
        bench.print(side);

#ifdef QUILLOMAR_HAVE_GMIME
    auto timeRatios = [&](int ours) {
        QList<double> ratios;
        for (qsizetype i = 0; i < bench.values(ours).size(); ++i)
            ratios.append(bench.values(ours).at(i) / bench.values(gmime).at(i));
        return ratios;
    };
    printRatios("build / GMime", timeRatios(build), 1.2);
    printRatios("send / GMime", timeRatios(send), 3.0);
#else
    std::printf("GMime not found at build time: no time targets\n");
#endif
    auto memoryRatios = [&](int peak) {
        QList<double> ratios;
        for (const double mib : bench.values(peak))
            ratios.append(mib * 1024 * 1024 / double(attachmentSize));
        return ratios;
    };
    printRatios("build peak memory / attachment", memoryRatios(buildPeak), MemoryTarget);
    printRatios("send peak memory / attachment", memoryRatios(sendPeak), MemoryTarget);
    std::printf("load average at end: %s\n", qPrintable(loadAverage()));
    return 0;
}
