// The compose window: opening a reply to a large stored message, and
// checking the spelling of a long text.
//
// The reply: a 5 MB plain-text message (English prose in lines of about 72
// characters, some of them quoted already) stored in a folder; timed is
// the construction of the real compose window in reply mode on it, from the
// stored article (the set-up reads and parses the message, quotes every
// line, reflows the quoted text and fills the editor), not shown. Beside
// it, in the same round, the yardstick: QTextEdit::setPlainText of the
// text the window ends up holding, on a fresh editor.
// Target: the window in at most 2 times the yardstick.
//
// The spelling: the same as spell_check (BenchSpell.h), with its targets.
//
// Usage: compose_window [rounds]

#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "BenchSpell.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowTextEdit.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace {

// Prose of ordinary words in lines of at most 72 characters; one paragraph
// in eight is quoted from an earlier message.
QByteArray proseBody(qsizetype size)
{
    static const char *const words[] = {
            "the",     "of",       "and",      "a",       "to",        "in",       "is",
            "that",    "it",       "was",      "for",     "on",        "message",  "reply",
            "folder",  "server",   "meeting",  "weekend", "schedule",  "release",  "review",
            "program", "question", "answer",   "window",  "morning",   "evening",  "project",
            "build",   "change",   "colleague", "office", "afternoon", "tomorrow", "yesterday"};
    QRandomGenerator random(20261216);
    QByteArray body;
    body.reserve(size + 200);
    QByteArray line;
    bool quoted = false;
    int lineInParagraph = 0;
    while (body.size() < size) {
        const QByteArray word(words[random.bounded(int(std::size(words)))]);
        if (line.size() + 1 + word.size() > 72) {
            body += (quoted ? "> " : "") + line + '\n';
            line.clear();
            if (++lineInParagraph == 6) {
                body += '\n';
                lineInParagraph = 0;
                quoted = random.bounded(8) == 0;
            }
        }
        if (!line.isEmpty())
            line += ' ';
        line += word;
    }
    return body + line + '\n';
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

SendWindow *openReply(Group *group, int article)
{
    return new SendWindow(int(ComposeMode::ReplyByMail), nullptr, group, article, QString(),
                          false, nullptr, QString(), QString());
}

bool runReplyBench(int rounds)
{
    auto *group = new Group(QStringLiteral("Large"), Group::FolderType, nullptr);
    const QByteArray raw = "From: Ann Example <ann@example.org>\nTo: Bob <bob@example.org>\n"
                           "Subject: All of it\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
                           "Message-ID: <plain.compose-window@quillomar.test>\n"
                           "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\n"
            + proseBody(5 * 1024 * 1024);
    const int article = group->storeMessage(Message(raw));
    if (article <= 0 || !flushAllGroups(true)) {
        std::fprintf(stderr, "store failed\n");
        return false;
    }

    // The text the window holds, which the yardstick is given.
    QString quoted;
    {
        std::unique_ptr<SendWindow> window(openReply(group, article));
        quoted = window->bodyEditor()->toPlainText();
    }
    if (quoted.size() < raw.size() / 2) {
        std::fprintf(stderr, "the reply holds only %lld characters\n",
                     static_cast<long long>(quoted.size()));
        return false;
    }

    BenchRounds bench(rounds);
    const int ours = bench.addSide(QStringLiteral("W reply window, 5 MB plain"), QStringLiteral("ms"),
                                   [&](int) -> std::optional<double> {
                                       QElapsedTimer timer;
                                       timer.start();
                                       std::unique_ptr<SendWindow> window(
                                               openReply(group, article));
                                       const double ms = elapsedMs(timer);
                                       if (window->bodyEditor()->document()->characterCount()
                                           < quoted.size())
                                           return std::nullopt;
                                       return ms;
                                   });
    const int yardstick = bench.addSide(QStringLiteral("Y QTextEdit::setPlainText"),
                                        QStringLiteral("ms"), [&](int) -> std::optional<double> {
                                            QTextEdit edit;
                                            QElapsedTimer timer;
                                            timer.start();
                                            edit.setPlainText(quoted);
                                            return elapsedMs(timer);
                                        });
    if (!bench.run())
        return false;
    std::printf("reply to %lld bytes; the window holds %lld characters\n",
                static_cast<long long>(raw.size()), static_cast<long long>(quoted.size()));
    bench.print(ours);
    bench.print(yardstick);
    QList<double> ratios;
    for (qsizetype i = 0; i < bench.values(ours).size(); ++i)
        ratios.append(bench.values(ours).at(i) / bench.values(yardstick).at(i));
    printRatios("reply window / QTextEdit::setPlainText", ratios, 2.0);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/compose_window-XXXXXX"));
    usePrivateHome(work.path());
    QApplication app(argc, argv);
    installStoreServices();
    printMessageBoxes();
    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
        return 1;
    // Nothing runs beside the window: no autosave timer.
    setConfigInt(Cfg::SendAutoSaveInterval, 0);
    const int rounds = argc >= 2 ? QByteArray(argv[1]).toInt() : BenchRounds::MinimumRounds;
    std::printf("compose_window: %d rounds, load average before %s\n",
                std::max(rounds, BenchRounds::MinimumRounds), qPrintable(loadAverage()));
    const bool reply = runReplyBench(rounds);
    const bool spelling = runSpellBench(rounds);
    std::printf("peak memory %.1f MiB; load average at the end %s\n",
                double(peakMemoryKiB()) / 1024, qPrintable(loadAverage()));
    return reply && spelling ? 0 : 1;
}
