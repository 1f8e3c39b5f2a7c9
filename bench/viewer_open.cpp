// Opening a very large message in the viewer: a 20 MB plain-text message
// (the SpamAssassin corpus joined into one body) and a 5 MB HTML message
// (the same texts as paragraphs with emphasis and links), each stored in a
// folder and shown in a message window's viewer. Timed: from viewMessage
// to the first painted screen of the viewer (the store's read, the parse,
// the decoding, the view filled and highlighted, the header strip, the
// paint). Beside it, in the same round, the yardstick: a plain Qt view of
// the same size given the same decoded text (QPlainTextEdit::setPlainText;
// QTextEdit::setHtml for the HTML, both painted once) plus GMime parsing
// the same bytes. Then 1,000 mouse movements at random places of the view
// on screen, each timed from the event to its return (link search, status
// text, cursor shape).
//
// Then spam with 50 remote images in 20 KB of HTML, images blocked as by
// default: CPU time from viewMessage to the painted viewer against a plain
// QTextBrowser given the same HTML (setHtml and one paint).
//
// Targets: display at most 1.5 times the yardstick; every movement under
// 2 ms; the message with remote images under 50 ms of CPU and at most 3
// times the QTextBrowser.
//
// Usage: viewer_open [corpus-dir] [rounds] [images]   (corpus-dir defaults
// to $QUILLOMAR_CORPUS_DIR; the spamassassin folder below it is read;
// "images" times only the message with remote images)

#include "BenchCorpus.h"
#include "BenchEnvironment.h"
#include "BenchGMime.h"
#include "BenchRounds.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "message/Message.h"
#include "program/WindowStoreObserver.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"
#include "viewer/MsgViewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>

#include <time.h>

namespace {

constexpr int ViewWidth = 1000;
constexpr int ViewHeight = 700;

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The bodies of the corpus, headers left out, joined until size bytes.
QByteArray corpusBodies(const QString &corpusDir, qsizetype size)
{
    const QList<QByteArray> messages = buildMessages(corpusDir, 4000);
    QByteArray out;
    out.reserve(size + 100000);
    for (int i = 0; out.size() < size && !messages.isEmpty(); ++i) {
        const QByteArray &text = messages.at(i % messages.size());
        const qsizetype bodyStart = text.indexOf("\n\n");
        if (bodyStart >= 0)
            out += text.mid(bodyStart + 2);
    }
    out.truncate(size);
    return out;
}

QByteArray plainMessage(const QByteArray &body)
{
    return "From: Ann Example <ann@example.org>\nTo: Bob <bob@example.org>\n"
           "Subject: All of it\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
           "Message-ID: <plain.viewer-open@quillomar.test>\nMIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=iso-8859-1\n\n"
            + body;
}

// The texts as HTML paragraphs with some markup and a link in each.
QByteArray htmlMessage(const QByteArray &bodies, qsizetype size)
{
    QByteArray html = "<html><body>\n";
    int paragraph = 0;
    for (const QByteArray &line : bodies.split('\n')) {
        if (html.size() >= size)
            break;
        const QByteArray text = QString::fromLatin1(line).toHtmlEscaped().toLatin1();
        html += "<p>" + text + " <b>" + QByteArray::number(paragraph)
                + "</b> <a href=\"http://example.org/p" + QByteArray::number(paragraph)
                + "\">link</a></p>\n";
        ++paragraph;
    }
    html += "</body></html>\n";
    return "From: Ann Example <ann@example.org>\nTo: Bob <bob@example.org>\n"
           "Subject: Newsletter\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
           "Message-ID: <html.viewer-open@quillomar.test>\nMIME-Version: 1.0\n"
           "Content-Type: text/html; charset=iso-8859-1\n\n"
            + html;
}

bool gmimeParse(const QByteArray &bytes)
{
#ifdef QUILLOMAR_HAVE_GMIME
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    g_object_unref(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    if (!message)
        return false;
    GMimeObject *body = g_mime_message_get_body(message);
    bool ok = false;
    if (body && GMIME_IS_TEXT_PART(body)) {
        char *text = g_mime_text_part_get_text(GMIME_TEXT_PART(body));
        ok = text != nullptr;
        g_free(text);
    }
    g_object_unref(message);
    return ok;
#else
    Q_UNUSED(bytes);
    return true;
#endif
}

// CPU milliseconds of the calling thread so far.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// About 20 KB of newsletter HTML with count remote images, each under a
// URL of its own.
QByteArray remoteImagesMessage(const QByteArray &bodies, int count)
{
    QByteArray html = "<html><body>\n";
    const QList<QByteArray> lines = bodies.left(16000).split('\n');
    for (int i = 0; i < count; ++i) {
        const QByteArray text = QString::fromLatin1(lines.value(i)).toHtmlEscaped().toLatin1();
        html += "<p><img src=\"http://images.example.invalid/promo/" + QByteArray::number(i)
                + ".png?u=8812\" width=\"120\"> " + text + "</p>\n";
    }
    html += "<p>" + QString::fromLatin1(bodies.mid(16000, 4000)).toHtmlEscaped().toLatin1()
            + "</p></body></html>\n";
    return "From: Deals <deals@example.org>\nTo: Bob <bob@example.org>\n"
           "Subject: Offers\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
           "Message-ID: <images.viewer-open@quillomar.test>\nMIME-Version: 1.0\n"
           "Content-Type: text/html; charset=iso-8859-1\n\n"
            + html;
}

struct Case
{
    const char *name;
    Group *group;
    int article;
    QByteArray raw;
    bool html;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/viewer_open-XXXXXX"));
    usePrivateHome(work.path());
    QApplication app(argc, argv);
#ifdef QUILLOMAR_HAVE_GMIME
    g_mime_init();
#endif
    installStoreServices();
    printMessageBoxes();

    QString corpusDir = argc >= 2 ? QString::fromLocal8Bit(argv[1])
                                  : QString::fromLocal8Bit(qgetenv("QUILLOMAR_CORPUS_DIR"));
    if (corpusDir.isEmpty()) {
        std::fprintf(stderr, "usage: viewer_open [corpus-dir] [rounds]\n");
        return 2;
    }
    corpusDir = spamAssassinFolder(corpusDir);
    const int rounds = argc >= 3 ? QByteArray(argv[2]).toInt() : BenchRounds::MinimumRounds;
    const QByteArray bodies = corpusBodies(corpusDir, 20 * 1024 * 1024);
    if (bodies.size() < 1024 * 1024) {
        std::fprintf(stderr, "too little text in %s\n", qPrintable(corpusDir));
        return 2;
    }

    if (!createStoreDirectories() || !loadConfig(false) || !readGroupsIndex(false)
        || !loadMessageIdDatabase())
        return 1;
    // Nothing may wait for an answer: no receipt question, no image fetch.
    setConfigInt(Cfg::SendReadReceipts, 0);
    setConfigBool(Cfg::DisableImageFetches, true);
    setConfigInt(Cfg::DisabledConfirmations, 1);
    WindowStoreObserver observer;
    auto *group = new Group(QStringLiteral("Large"), Group::FolderType, nullptr);
    const bool imagesOnly = argc >= 4 && QByteArray(argv[3]) == "images";
    QList<Case> cases;
    if (!imagesOnly)
        cases = {{"20 MB plain text", group, 0, plainMessage(bodies), false},
                 {"5 MB HTML", group, 0, htmlMessage(bodies, 5 * 1024 * 1024), true}};
    for (Case &c : cases) {
        c.article = group->storeMessage(Message(c.raw));
        if (c.article <= 0) {
            std::fprintf(stderr, "store failed\n");
            return 1;
        }
    }
    if (!flushAllGroups(true))
        return 1;
    std::printf("viewer_open: %d rounds, load average %s\n", std::max(rounds, BenchRounds::MinimumRounds),
                qPrintable(loadAverage()));

    MsgViewer viewer(nullptr, false, nullptr);
    viewer.resize(ViewWidth, ViewHeight);
    viewer.show();
    QPlainTextEdit plain;
    plain.resize(ViewWidth, ViewHeight);
    plain.setReadOnly(true);
    plain.show();
    QTextEdit rich;
    rich.resize(ViewWidth, ViewHeight);
    rich.setReadOnly(true);
    rich.show();
    QApplication::processEvents();

    bool allMet = true;
    for (const Case &c : std::as_const(cases)) {
        // The decoded text the yardstick view is given, as the viewer
        // decodes it.
        Message parsed(c.raw);
        (void)parsed.parse(true, false);
        int part = 0;
        const QString decoded = parsed.displayText(part, !c.html, false);
        if (decoded.size() < c.raw.size() / 2) {
            std::fprintf(stderr, "the message did not decode\n");
            return 1;
        }
        BenchRounds bench(rounds);
        const int ours = bench.addSide(QStringLiteral("V viewer, %1").arg(QLatin1String(c.name)),
                                       QStringLiteral("ms"), [&](int) -> std::optional<double> {
                                           viewer.viewMessage(nullptr, 0);
                                           QApplication::processEvents();
                                           QElapsedTimer timer;
                                           timer.start();
                                           if (!viewer.viewMessage(c.group, c.article, true))
                                               return std::nullopt;
                                           viewer.repaint();
                                           const double ms = elapsedMs(timer);
                                           if (!viewer.shows())
                                               return std::nullopt;
                                           return ms;
                                       });
        const int yardstick = bench.addSide(
                QStringLiteral("Y Qt view + GMime, %1").arg(QLatin1String(c.name)),
                QStringLiteral("ms"), [&](int) -> std::optional<double> {
                    plain.clear();
                    rich.clear();
                    QApplication::processEvents();
                    QElapsedTimer timer;
                    timer.start();
                    if (!gmimeParse(c.raw))
                        return std::nullopt;
                    if (c.html) {
                        rich.setHtml(decoded);
                        rich.repaint();
                    } else {
                        plain.setPlainText(decoded);
                        plain.repaint();
                    }
                    return elapsedMs(timer);
                });
        if (!bench.run())
            return 1;
        bench.print(ours);
        bench.print(yardstick);
        QList<double> ratios;
        for (int i = 0; i < bench.values(ours).size(); ++i)
            ratios.append(bench.values(ours).at(i) / bench.values(yardstick).at(i));
        printRatios(qPrintable(QStringLiteral("V / Y, %1").arg(QLatin1String(c.name))), ratios,
                    1.5);
        allMet = allMet && BenchRounds::medianOf(ratios) <= 1.5;

        // The hovers, over the view on screen with this message shown.
        (void)viewer.viewMessage(c.group, c.article, true);
        viewer.repaint();
        QWidget *area = viewer.sourceVisible()
                ? static_cast<QAbstractScrollArea *>(viewer.sourceView())->viewport()
                : static_cast<QAbstractScrollArea *>(viewer.textView())->viewport();
        QRandomGenerator random(42);
        QList<double> hovers;
        for (int i = 0; i < 1000; ++i) {
            const QPointF at(random.bounded(area->width()), random.bounded(area->height()));
            QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QElapsedTimer timer;
            timer.start();
            QApplication::sendEvent(area, &move);
            hovers.append(elapsedMs(timer));
        }
        std::sort(hovers.begin(), hovers.end());
        const double worst = hovers.last();
        std::printf("%-46s median %10.3f ms (p99 %.3f, max %.3f; target every one under 2 ms): "
                    "%s\n",
                    qPrintable(QStringLiteral("  hover, %1").arg(QLatin1String(c.name))),
                    hovers.at(hovers.size() / 2), hovers.at(hovers.size() * 99 / 100), worst,
                    worst < 2.0 ? "met" : "missed");
        allMet = allMet && worst < 2.0;
    }
    // Spam with remote images, blocked: every image gets the placeholder and
    // nothing is looked for on the disk.
    {
        const QByteArray raw = remoteImagesMessage(bodies, 50);
        const int article = group->storeMessage(Message(raw));
        if (article <= 0 || !flushAllGroups(true))
            return 1;
        Message parsed(raw);
        (void)parsed.parse(true, false);
        int part = 0;
        const QString html = parsed.displayText(part, false, false);
        QTextBrowser browser;
        browser.resize(ViewWidth, ViewHeight);
        browser.show();
        BenchRounds bench(rounds);
        const int ours = bench.addSide(
                QStringLiteral("V viewer, 50 remote images (CPU)"), QStringLiteral("ms"),
                [&](int) -> std::optional<double> {
                    viewer.viewMessage(nullptr, 0);
                    QApplication::processEvents();
                    const double before = threadCpuMs();
                    if (!viewer.viewMessage(group, article, true))
                        return std::nullopt;
                    viewer.repaint();
                    const double ms = threadCpuMs() - before;
                    if (!viewer.shows() || viewer.sourceVisible())
                        return std::nullopt;
                    return ms;
                });
        const int yardstick = bench.addSide(
                QStringLiteral("Y QTextBrowser, 50 remote images (CPU)"), QStringLiteral("ms"),
                [&](int) -> std::optional<double> {
                    browser.clear();
                    QApplication::processEvents();
                    const double before = threadCpuMs();
                    browser.setHtml(html);
                    browser.repaint();
                    return threadCpuMs() - before;
                });
        if (!bench.run())
            return 1;
        bench.print(ours, QStringLiteral("target under 50 ms"));
        bench.print(yardstick);
        QList<double> ratios;
        for (int i = 0; i < bench.values(ours).size(); ++i)
            ratios.append(bench.values(ours).at(i) / bench.values(yardstick).at(i));
        printRatios("V / Y, 50 remote images", ratios, 3.0);
        allMet = allMet && BenchRounds::medianOf(ratios) <= 3.0 && bench.median(ours) < 50.0;
    }

    std::printf("peak memory %.1f MiB; load average at the end %s\n",
                double(peakMemoryKiB()) / 1024, qPrintable(loadAverage()));
    std::printf("%s\n", allMet ? "targets met" : "targets missed");
    return 0;
}
