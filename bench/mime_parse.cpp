// How fast the message model reads real mail: each message is built, its
// Subject, From and Date read, its MIME structure built and every text part
// decoded to a QString. With GMime installed the same work is timed with
// GMime over the same in-memory messages, as the yardstick, the two sides
// taking turns round by round (BenchRounds).
//
//   mime_parse [-r rounds] <file or directory>...   (at least 5 rounds)
// Directories are searched recursively for *.txt and *.eml files.

#include "BenchGMime.h"
#include "BenchRounds.h"
#include "message/DateParsing.h"
#include "message/Message.h"
#include "message/MessageStructure.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

QList<QByteArray> loadMessages(const QStringList &arguments)
{
    QList<QByteArray> messages;
    auto load = [&messages](const QString &path) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            messages.append(file.readAll());
        else
            std::fprintf(stderr, "mime_parse: cannot read %s: %s\n", qPrintable(path),
                         qPrintable(file.errorString()));
    };
    for (const QString &argument : arguments) {
        if (!QFileInfo(argument).isDir()) {
            load(argument);
            continue;
        }
        QStringList paths;
        QDirIterator it(argument, {QStringLiteral("*.txt"), QStringLiteral("*.eml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        // A fixed order makes runs on the same corpus comparable.
        paths.sort();
        for (const QString &path : paths)
            load(path);
    }
    return messages;
}

// The checksum keeps the optimiser from dropping work whose result is unused.
qint64 parseWithMessage(const QList<QByteArray> &messages)
{
    qint64 checksum = 0;
    for (const QByteArray &bytes : messages) {
        Message message(bytes);
        checksum += message.subject().size() + message.from().size();
        checksum += qint64(parseDate(message.date()));
        const MessageStructure *structure = message.buildStructure();
        if (!structure)
            continue;
        const QByteArray text = message.workingText();
        for (const MessagePart &part : structure->parts) {
            if (partFamily(part.kind) == 0x100)
                checksum += partText(text, part, false).size();
        }
    }
    return checksum;
}

#ifdef QUILLOMAR_HAVE_GMIME
void addGMimeText(GMimeObject *parent, GMimeObject *part, gpointer data)
{
    auto *checksum = static_cast<qint64 *>(data);
    if (GMIME_IS_TEXT_PART(part)) {
        char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        if (text) {
            *checksum += qint64(qstrlen(text));
            g_free(text);
        }
    } else if (GMIME_IS_MESSAGE_PART(part)) {
        // Our structure walks into attached messages, so GMime has to too.
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        if (inner)
            g_mime_message_foreach(inner, addGMimeText, data);
    }
}

qint64 parseWithGMime(const QList<QByteArray> &messages)
{
    qint64 checksum = 0;
    for (const QByteArray &bytes : messages) {
        GMimeStream *stream
                = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
        GMimeParser *parser = g_mime_parser_new_with_stream(stream);
        g_object_unref(stream);
        GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
        g_object_unref(parser);
        if (!message)
            continue;
        if (const char *subject = g_mime_message_get_subject(message))
            checksum += qint64(qstrlen(subject));
        if (InternetAddressList *from = g_mime_message_get_from(message)) {
            char *text = internet_address_list_to_string(from, nullptr, FALSE);
            if (text) {
                checksum += qint64(qstrlen(text));
                g_free(text);
            }
        }
        if (GDateTime *date = g_mime_message_get_date(message))
            checksum += g_date_time_to_unix(date);
        g_mime_message_foreach(message, addGMimeText, &checksum);
        g_object_unref(message);
    }
    return checksum;
}
#endif

QString throughput(double seconds, qsizetype count, qint64 bytes)
{
    return QStringLiteral("%1 messages/s %2 MB/s")
            .arg(double(count) / seconds, 9, 'f', 0)
            .arg(double(bytes) / 1e6 / seconds, 8, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int runs = 5;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("-r")) {
        runs = arguments.at(1).toInt();
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: mime_parse [-r rounds] <file or directory>...\n");
        return 2;
    }
    const QList<QByteArray> messages = loadMessages(arguments);
    if (messages.isEmpty()) {
        std::fprintf(stderr, "mime_parse: no messages found\n");
        return 1;
    }
    qint64 bytes = 0;
    for (const QByteArray &message : messages)
        bytes += message.size();

    BenchRounds bench(runs);
    // Every round must do the same work: a checksum that changes between
    // rounds means a side is not deterministic and its times not comparable.
    auto sameEveryRound = [](const std::function<qint64()> &work) {
        return [work, first = std::optional<qint64>()](int) mutable {
            const qint64 checksum = work();
            if (!first)
                first = checksum;
            return *first == checksum;
        };
    };
    const int ours = bench.addTimedSide(QStringLiteral("Quillomar"),
                                        sameEveryRound([&] { return parseWithMessage(messages); }));
#ifdef QUILLOMAR_HAVE_GMIME
    g_mime_init();
    const int gmime = bench.addTimedSide(QStringLiteral("GMime"),
                                         sameEveryRound([&] { return parseWithGMime(messages); }));
#endif
    std::printf("%lld messages, %.1f MB, %d rounds, the sides taking turns\n",
                static_cast<long long>(messages.size()), double(bytes) / 1e6, bench.rounds());
    if (!bench.run())
        return 1;
    bench.print(ours, throughput(bench.median(ours), messages.size(), bytes));
#ifdef QUILLOMAR_HAVE_GMIME
    bench.print(gmime, throughput(bench.median(gmime), messages.size(), bytes));
    bench.printRatio(ours, gmime, QStringLiteral("time ratio Quillomar / GMime"));
    g_mime_shutdown();
#else
    std::printf("GMime not found at build time: no comparison\n");
#endif
    return 0;
}
