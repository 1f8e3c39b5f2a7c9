// Images in the message editor against a real HTTPS server: nothing is
// fetched before the user agreed, one question per message, fetches capped
// and deduplicated, bad certificates, oversized replies and odd redirects
// refused, and local files never read.
#include "viewer/MessageEdit.h"

#include "app/ApplicationTitle.h"
#include "app/Config.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"
#include "support/TestHttpsServer.h"
#include "viewer/MessageEditImageRequest.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {
// Bit of Cfg::DisabledConfirmations that silences the fetch question. Tests set it beforehand to
// get fetches without a question, and answerCanBeMadePermanent() masks it out to see that the
// editor stored it.
const int NoImageFetchQuestion = 0x1;
// In milliseconds. The slowest test serves ten images, four at a time, with a delay of 2500 each:
// three rounds, about 7.5 seconds, which leaves room for a loaded machine.
const int FetchTimeout = 30000;

// Encodes in memory, so a test can hand the same bytes to the server, to addImage() or to a
// planted file. Tests recognise the picture afterwards by its width and height.
QByteArray png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString imageHtml(const QList<QUrl> &urls)
{
    QString html = u"<p>Images:</p>"_s;
    // The address is escaped for the attribute: the "&" in "two.png?size=big&id=7" is written as
    // "&amp;" and the HTML parser turns it back, so the document sees the same URL that the test
    // compares with.
    for (const QUrl &url : urls)
        html += u"<img src=\""_s + url.toString().toHtmlEscaped() + u"\">"_s;
    return html;
}

// The image the document shows for url; null when it shows none (only
// the placeholder of an image it does not have).
QImage shownImage(MessageEdit &edit, const QUrl &url)
{
    // Asking for a resource the document does not hold makes it try to load it, so this is not a
    // purely passive look. An empty answer converts to a null image.
    const QImage image
            = edit.document()->resource(QTextDocument::ImageResource, url).value<QImage>();
    return MessageEdit::isPlaceholder(image) ? QImage() : image;
}

// Lays the document out again, as a resize or a repaint would.
void relayout(MessageEdit &edit)
{
    // Marking every character dirty discards the finished layout, documentSize() forces the new
    // one to run to its end, and repaint() paints at once instead of later. The events come last,
    // so that whatever layout and painting queued is delivered before the caller checks.
    edit.document()->markContentsDirty(0, edit.document()->characterCount());
    edit.document()->documentLayout()->documentSize();
    edit.viewport()->repaint();
    QCoreApplication::processEvents();
}

// Keeps only the first argument of each recorded signal, in the order of emission. For status()
// that is the text; the flag after it is dropped.
QStringList texts(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &arguments : spy)
        list.append(arguments.at(0).toString());
    return list;
}
} // namespace

// The servers run for the whole test program, while init() puts the configuration and the main
// server back to a known state before each test and each data row. A test sets its options and
// server replies first, then calls open(), which lays the document out without running the event
// loop, and then waits or lays out again before it checks what is shown and what the server was
// asked.
class TestMessageEditImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void displayOffBlocksEveryImage();
    void fetchesOffStillShowTheMessagesOwnImages();
    void askedOncePerMessageBeforeAnyRequest_data();
    void askedOncePerMessageBeforeAnyRequest();
    void answerCanBeMadePermanent_data();
    void answerCanBeMadePermanent();
    void repeatedUrlIsFetchedOnce();
    void fetchesRunAtMostConcurrencyAtOnce();
    void badCertificateFailsTheFetch_data();
    void badCertificateFailsTheFetch();
    void replyOverTheCacheSizeIsDropped_data();
    void replyOverTheCacheSizeIsDropped();
    void redirectsOnlyToTheWebAndFewTimes_data();
    void redirectsOnlyToTheWebAndFewTimes();
    void localFilesAreNeverRead();
    void imagesNeverOpenFiles_data();
    void imagesNeverOpenFiles();
    void standardInputIsNeverWaitedOn();
    void imageLargerThanTheCacheIsShownNotCached();
    void hugeImageIsNotDecoded();
    void allowImagesShowsBlockedImages();
    void clearDropsFetchesUnderWay();

private:
    // A shown editor, cleared (options read) and given html.
    void open(MessageEdit &edit, const QString &html, const QUrl &baseUrl = QUrl());
    void waitForFetches(MessageEdit &edit);
    QUrl url(const QString &path) const;

    TestCertificates m_certificates;
    TestHttpsServer m_server;
    // This server and the next are used only by badCertificateFailsTheFetch(), one per row. init()
    // does not clear their request lists, so a test that made one of them answer would upset the
    // check there that the list is empty.
    TestHttpsServer m_wrongHostServer;
    TestHttpsServer m_strangerServer;
    QByteArray m_png;
    // Distinct URLs per test, so the process-wide cache answers nothing.
    int m_serial = 0;
};

void TestMessageEditImages::initTestCase()
{
    // The certificate files must exist before the servers start, as each server is given the paths
    // of its own pair. A failure here makes Qt Test skip all the tests.
    QVERIFY2(m_certificates.create(TestEnvironment::base() + u"/certs"_s),
             qPrintable(m_certificates.errorString()));
    QVERIFY2(m_server.start(m_certificates.serverCertificatePath(), m_certificates.serverKeyPath()),
             qPrintable(m_server.errorString()));
    QVERIFY2(m_wrongHostServer.start(m_certificates.wrongHostCertificatePath(),
                                     m_certificates.wrongHostKeyPath()),
             qPrintable(m_wrongHostServer.errorString()));
    QVERIFY2(m_strangerServer.start(m_certificates.strangerCertificatePath(),
                                    m_certificates.strangerKeyPath()),
             qPrintable(m_strangerServer.errorString()));
    // Trust for the test authority is added; verification itself stays on.
    MessageEditImageRequest::setExtraCaCertificates(m_certificates.caCertificates());
    // The size of 7 by 5 is what later checks compare with, so it has to change together with
    // them.
    m_png = png(7, 5, Qt::red);
}

void TestMessageEditImages::init()
{
    // Comes before the test body, which then sets just the options it is about. They must be set
    // before open(), because the editor reads them when it is cleared.
    resetConfigDefaults();
    m_server.clearRequests();
    QVERIFY(m_server.setDelay(0));
    // The answer for paths that have no reply of their own through setPathReply().
    QVERIFY(m_server.setReply(200, m_png, {{"Content-Type", "image/png"}}));
    // Qt Test calls init() for every data row, so rows of one test get different URLs too and
    // cannot find each other's images in the cache.
    ++m_serial;
}

void TestMessageEditImages::cleanup()
{
    // Runs after a failed test as well, so a delay does not outlast a test that stopped at a check
    // halfway.
    QVERIFY(m_server.setDelay(0));
}

// Path and query are set apart because a "?" inside a path would be percent-encoded. With m_serial
// at 12, "two.png?size=big&id=7" becomes the path "/t12/two.png" and the query "size=big&id=7".
QUrl TestMessageEditImages::url(const QString &path) const
{
    QUrl address = m_server.url();
    address.setPath(u"/t%1/"_s.arg(m_serial) + path.section(u'?', 0, 0));
    if (path.contains(u'?'))
        address.setQuery(path.section(u'?', 1));
    return address;
}

void TestMessageEditImages::open(MessageEdit &edit, const QString &html, const QUrl &baseUrl)
{
    // Waiting for the window runs the event loop, so it is done before the document has any
    // content. On a second call for the same editor the window is already there and this is
    // skipped.
    if (!edit.isVisible()) {
        edit.resize(500, 400);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
    }
    // No event is processed from here on: a test sees the state right
    // after the document asked for its images.
    edit.clear();
    // Has to precede setHtml(), since relative image names are resolved against the base URL when
    // the document loads them.
    if (!baseUrl.isEmpty())
        edit.document()->setBaseUrl(baseUrl);
    edit.setHtml(html);
    // Forces the layout to finish now. Layout needs the size of each image, so this is the point
    // by which the document has asked for all of them.
    edit.document()->documentLayout()->documentSize();
}

void TestMessageEditImages::waitForFetches(MessageEdit &edit)
{
    // Both counts must be zero: images beyond the concurrency limit sit in the queue and start
    // only as others end. A question still open is not covered, so tests that expect one wait for
    // it first.
    QTRY_VERIFY_WITH_TIMEOUT(edit.activeRequestCount() == 0 && edit.queuedImageCount() == 0,
                             FetchTimeout);
    QCoreApplication::processEvents();
}

void TestMessageEditImages::displayOffBlocksEveryImage()
{
    const QUrl cached = url(u"cached.png"_s);
    // Puts the picture into the process-wide cache without any editor. It could be shown with no
    // fetch at all, which proves that the display option also holds back images that are already
    // at hand.
    MessageEdit::addImage(nullptr, cached, m_png);
    QVERIFY(MessageEdit::isImageCached(cached));
    setConfigBool(Cfg::DisableImageDisplay, true);
    MessageBoxRecorder boxes;
    MessageEdit edit;
    QSignalSpy status(&edit, &MessageEdit::status);
    QSignalSpy needed(&edit, &MessageEdit::needImage);
    // Four image tags but three different URLs, as the cached one stands there twice. The expected
    // count of 3 below therefore also shows that a URL is counted once, and that the relayout does
    // not add to it.
    open(edit, imageHtml({cached, QUrl(u"cid:part@example.org"_s), url(u"b.png"_s), cached}));
    relayout(edit);
    QVERIFY(!status.isEmpty());
    QCOMPARE(status.last().at(0).toString(), u"Blocked 3 image(s)"_s);
    QCOMPARE(status.last().at(1).toBool(), false);
    QCOMPARE(edit.blockedImages().size(), 3);
    QVERIFY(shownImage(edit, cached).isNull());
    QCOMPARE(needed.size(), 0);
    // Leaves time for a question or request that was merely put off to the event loop; without the
    // wait the two checks below could pass too early.
    QTest::qWait(200);
    QVERIFY(boxes.noneAsked());
    QCOMPARE(m_server.requests(), QStringList());
}

void TestMessageEditImages::fetchesOffStillShowTheMessagesOwnImages()
{
    setConfigBool(Cfg::DisableImageFetches, true);
    MessageBoxRecorder boxes;
    MessageEdit edit;
    const QUrl part(u"cid:own%1@example.org"_s.arg(m_serial));
    const QByteArray partBytes = png(3, 3, Qt::blue);
    // Plays the part of the editor's owner: needImage() asks for an image and addImage() delivers
    // it. The remote URL is ignored here, so only a fetch could bring that one.
    connect(&edit, &MessageEdit::needImage, &edit, [&](const QUrl &asked) {
        if (asked == part)
            MessageEdit::addImage(&edit, asked, partBytes);
    });
    QSignalSpy status(&edit, &MessageEdit::status);
    const QUrl remote = url(u"remote.png"_s);
    open(edit, imageHtml({part, remote}));
    QCoreApplication::processEvents();
    relayout(edit);
    QCOMPARE(shownImage(edit, part).size(), QSize(3, 3));
    QVERIFY(shownImage(edit, remote).isNull());
    // Only the remote image counts, since the message's own part was supplied. The wording differs
    // from the "image(s)" text used when display is off, and both are compared literally.
    QVERIFY(texts(status).contains(u"Blocked 1 images"_s));
    QTest::qWait(200);
    QVERIFY(boxes.noneAsked());
    QCOMPARE(m_server.requests(), QStringList());
}

void TestMessageEditImages::askedOncePerMessageBeforeAnyRequest_data()
{
    // The number of the button pressed, counted from 1 in the order of the button list: 1 is
    // "Fetch Images", 2 is "Don't Fetch Images".
    QTest::addColumn<int>("answer");
    QTest::newRow("fetch") << 1;
    QTest::newRow("don't fetch") << 2;
}

void TestMessageEditImages::askedOncePerMessageBeforeAnyRequest()
{
    QFETCH(int, answer);
    const bool fetch = answer == 1;
    MessageBoxRecorder boxes;
    // Queued before the document is opened, because the question appears as soon as the event loop
    // runs and needs its answer then.
    boxes.queueAnswer(answer);
    MessageEdit edit;
    const QUrl first = url(u"one.png"_s);
    const QUrl second = url(u"two.png?size=big&id=7"_s);
    open(edit, imageHtml({first, second}));
    // Nothing goes out while the question waits for the event loop.
    QCOMPARE(edit.activeRequestCount(), 0);
    QVERIFY(boxes.noneAsked());

    QTRY_COMPARE(boxes.requests().size(), 1);
    const MessageBoxRequest &asked = boxes.requests().first();
    QVERIFY2(asked.text.startsWith(u"<p>This message contains images that %1 needs to fetch "
                                   "from a web site.</p><p>Since this may give away your e-mail "
                                   "or IP address details to an unknown party, %1 is not showing "
                                   "you the images by default.</p>"_s.arg(applicationTitle())),
             qPrintable(asked.text));
    QVERIFY(asked.text.contains(u"Please confirm that you wish to fetch the images in this "
                                "message.</p>"_s));
    QCOMPARE(asked.buttons, QStringList({u"&Fetch Images"_s, u"&Don't Fetch Images"_s}));
    // The second button, so simply confirming the box does not fetch anything.
    QCOMPARE(asked.defaultButton, 2);
    QCOMPARE(asked.checkBoxText, u"Don't ask me this again"_s);

    if (fetch) {
        waitForFetches(edit);
        QTRY_VERIFY(!shownImage(edit, first).isNull());
        QCOMPARE(shownImage(edit, second).size(), QSize(7, 5));
        // The two fetches run side by side and may reach the server in either order. Sorted,
        // "one.png" comes before "two.png".
        QStringList requests = m_server.requests();
        requests.sort();
        // The query goes along.
        QCOMPARE(requests, QStringList({first.path(), second.path() + u"?size=big&id=7"_s}));
    } else {
        // Gives a request that ignored the answer time to arrive, and the relayout asks for the
        // images once more, which must not start a fetch either.
        QTest::qWait(300);
        relayout(edit);
        QVERIFY(shownImage(edit, first).isNull());
        QCOMPARE(m_server.requests(), QStringList());
    }
    relayout(edit);
    QTest::qWait(100);
    QCOMPARE(boxes.requests().size(), 1);
    // The check box was not ticked, so the answer holds for this message only and both options
    // keep their defaults.
    QCOMPARE(configInt(Cfg::DisabledConfirmations), 0);
    QCOMPARE(configBool(Cfg::DisableImageFetches), false);

    // The next message is asked about again.
    boxes.queueAnswer(2);
    open(edit, imageHtml({url(u"three.png"_s)}));
    QTRY_COMPARE(boxes.requests().size(), 2);
}

void TestMessageEditImages::answerCanBeMadePermanent_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("always fetch") << 1;
    QTest::newRow("never fetch") << 2;
}

void TestMessageEditImages::answerCanBeMadePermanent()
{
    QFETCH(int, answer);
    const bool fetch = answer == 1;
    MessageBoxRecorder boxes;
    // The second argument ticks the "Don't ask me this again" box along with the answer.
    boxes.queueAnswer(answer, true);
    MessageEdit edit;
    open(edit, imageHtml({url(u"first.png"_s)}));
    QTRY_COMPARE(boxes.requests().size(), 1);
    // The permanent answer is kept in two options: the bit stops the question, and
    // DisableImageFetches holds what was answered. "Always fetch" leaves the latter false, "never
    // fetch" sets it to true. The mask keeps other bits from mattering.
    QCOMPARE(configInt(Cfg::DisabledConfirmations) & NoImageFetchQuestion, NoImageFetchQuestion);
    QCOMPARE(configBool(Cfg::DisableImageFetches), !fetch);
    // The first image must be done before the request list is cleared; otherwise its request could
    // turn up among those of the later message.
    waitForFetches(edit);

    // A later message: no question; fetched at once, or blocked silently
    // but for the status text.
    m_server.clearRequests();
    // Created only now, so the texts it holds belong to the later message alone.
    QSignalSpy status(&edit, &MessageEdit::status);
    const QUrl later = url(u"later.png"_s);
    open(edit, imageHtml({later}));
    relayout(edit);
    waitForFetches(edit);
    QCOMPARE(boxes.requests().size(), 1);
    if (fetch) {
        QTRY_VERIFY(!shownImage(edit, later).isNull());
        QCOMPARE(m_server.requests(), QStringList({later.path()}));
    } else {
        QVERIFY(shownImage(edit, later).isNull());
        QVERIFY(texts(status).contains(u"Blocked 1 images"_s));
        QCOMPARE(m_server.requests(), QStringList());
    }
}

void TestMessageEditImages::repeatedUrlIsFetchedOnce()
{
    // With the question silenced and fetches left enabled, images are fetched straight away, so no
    // answer needs to be queued.
    setConfigInt(Cfg::DisabledConfirmations, NoImageFetchQuestion);
    MessageEdit edit;
    const QUrl image = url(u"same.png"_s);
    open(edit, imageHtml({image, image, image}));
    // Asks for the image again while its fetch is still under way; the relayout after the wait
    // does so once it has ended. Neither may lead to a second request.
    relayout(edit);
    waitForFetches(edit);
    relayout(edit);
    QTRY_VERIFY(!shownImage(edit, image).isNull());
    QCOMPARE(m_server.requests(), QStringList({image.path()}));
}

void TestMessageEditImages::fetchesRunAtMostConcurrencyAtOnce()
{
    setConfigInt(Cfg::DisabledConfirmations, NoImageFetchQuestion);
    // The numbers below are worked out from this default, so a changed default fails here first.
    QCOMPARE(configInt(Cfg::ImageFetchConcurrency), 4);
    // Each reply waits long enough that the fetches overlap at the server
    // even when a loaded machine is slow to hand the connections over.
    QVERIFY(m_server.setDelay(2500));
    QList<QUrl> images;
    for (int i = 0; i < 10; ++i)
        images.append(url(u"many%1.png"_s.arg(i)));
    MessageEdit edit;
    QSignalSpy status(&edit, &MessageEdit::status);
    open(edit, imageHtml(images));
    // Exact because open() runs no events after setting the text: no fetch can have ended yet, so
    // of ten images four are active and six wait.
    QCOMPARE(edit.activeRequestCount(), 4);
    QCOMPARE(edit.queuedImageCount(), 6);
    int most = 0;
    QElapsedTimer timer;
    timer.start();
    // qWait() runs the event loop, which lets replies come in and queued images start. The time
    // limit ends the loop if fetches get stuck, and the check for zero active requests then fails
    // instead of the test hanging.
    while ((edit.activeRequestCount() > 0 || edit.queuedImageCount() > 0)
           && timer.elapsed() < FetchTimeout) {
        most = qMax(most, edit.activeRequestCount());
        QTest::qWait(20);
    }
    QCOMPARE(most, 4);
    QCOMPARE(edit.activeRequestCount(), 0);
    // The server never sees more than four at once; how many overlap there
    // depends on how fast a loaded machine hands them over.
    QVERIFY2(m_server.peakConcurrentRequests() <= 4 && m_server.peakConcurrentRequests() >= 2,
             qPrintable(QString::number(m_server.peakConcurrentRequests())));
    QCOMPARE(m_server.requests().size(), 10);
    QStringList fetching;
    for (const QString &text : texts(status)) {
        // The same signal also carries the completion texts, which are counted separately below.
        if (text.startsWith(u"Fetching image"_s))
            fetching.append(text);
    }
    QCOMPARE(fetching.size(), 10);
    // In the order of the document; the first four start as they are
    // queued, the rest count down as fetches end.
    for (int i = 0; i < 10; ++i) {
        // For the fifth image, i is 4 and 9 - 4 = 5 are left after it; for the tenth, 9 - 9 = 0.
        // The first four report 0 because nothing is queued behind them at the moment they start.
        QCOMPARE(fetching.at(i), u"Fetching image '%1' (%2 remaining)..."_s
                                         .arg(images.at(i).toString())
                                         .arg(i < 4 ? 0 : 9 - i));
    }
    // The text is sent for each fetch that ends, not once for the whole message.
    QCOMPARE(texts(status).count(u"Image fetch complete"_s), 10);
    QCoreApplication::processEvents();
    for (const QUrl &image : images)
        QVERIFY(!shownImage(edit, image).isNull());
}

void TestMessageEditImages::badCertificateFailsTheFetch_data()
{
    QTest::addColumn<bool>("wrongHost");
    QTest::newRow("certificate for another host") << true;
    QTest::newRow("certificate of an unknown authority") << false;
}

void TestMessageEditImages::badCertificateFailsTheFetch()
{
    QFETCH(bool, wrongHost);
    TestHttpsServer &server = wrongHost ? m_wrongHostServer : m_strangerServer;
    // A valid picture, so if nothing is shown the reason is the refused connection and not the
    // content of the reply.
    QVERIFY(server.setReply(200, m_png));
    MessageBoxRecorder boxes;
    boxes.queueAnswer(1);
    MessageEdit edit;
    QSignalSpy status(&edit, &MessageEdit::status);
    QUrl image = server.url();
    image.setPath(u"/bad%1.png"_s.arg(m_serial));
    open(edit, imageHtml({image}));
    // The question still comes first: whether a certificate is acceptable shows only when the
    // connection is made, after the user agreed.
    QTRY_COMPARE(boxes.requests().size(), 1);
    waitForFetches(edit);
    // A failed fetch ends with the same text as a successful one, so the text alone does not tell
    // whether an image arrived.
    QTRY_VERIFY(texts(status).contains(u"Image fetch complete"_s));
    relayout(edit);
    QVERIFY(shownImage(edit, image).isNull());
    // The connection is given up during the TLS handshake, before any request with a path is sent.
    QCOMPARE(server.requests(), QStringList());
    // Never offered to the user, and not tried again at every layout.
    QTest::qWait(200);
    relayout(edit);
    QCOMPARE(edit.activeRequestCount(), 0);
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(texts(status).count(u"Image fetch complete"_s), 1);
}

void TestMessageEditImages::replyOverTheCacheSizeIsDropped_data()
{
    // The length of the whole reply body in bytes. The first two rows lie on either side of the
    // limit: 1048576 is still accepted, 1048577 is not.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("shown");
    QTest::newRow("exactly the cache size") << 1048576 << true;
    QTest::newRow("one byte more") << 1048577 << false;
    QTest::newRow("far more") << 8 * 1048576 << false;
}

void TestMessageEditImages::replyOverTheCacheSizeIsDropped()
{
    QFETCH(int, size);
    QFETCH(bool, shown);
    // The option counts in units of 1048576 bytes, so 1 stands for the size in the first row.
    setConfigInt(Cfg::ImageCacheSize, 1);
    setConfigInt(Cfg::DisabledConfirmations, NoImageFetchQuestion);
    // A real picture padded after its end, which decoders ignore.
    QByteArray body = m_png;
    // The picture's own bytes count towards the size, so only the difference is added and the body
    // is exactly as long as the row says.
    body.append(size - m_png.size(), '\0');
    const QUrl image = url(u"big.png"_s);
    QVERIFY(m_server.setPathReply(image.path(), 200, body));
    MessageEdit edit;
    open(edit, imageHtml({image}));
    waitForFetches(edit);
    relayout(edit);
    QCOMPARE(!shownImage(edit, image).isNull(), shown);
    // For a fetched reply, shown and cached go together. That differs from images handed over by
    // the owner, which imageLargerThanTheCacheIsShownNotCached() covers.
    QCOMPARE(MessageEdit::isImageCached(image), shown);
    QCOMPARE(m_server.requests(), QStringList({image.path()}));
}

void TestMessageEditImages::redirectsOnlyToTheWebAndFewTimes_data()
{
    // The Location headers in order, one per hop. The words in braces are filled in by the test
    // itself, because the serial number changes with every row and the planted file does not exist
    // yet when the rows are built.
    QTest::addColumn<QStringList>("locations");
    QTest::addColumn<bool>("shown");
    QTest::newRow("to another path") << QStringList({u"/t{serial}/final.png"_s}) << true;
    // The last address ends in a real picture, so the image is shown exactly when the whole chain
    // is followed.
    QTest::newRow("five redirects")
            << QStringList({u"/t{serial}/r2"_s, u"/t{serial}/r3"_s, u"/t{serial}/r4"_s, u"/t{serial}/r5"_s,
                            u"/t{serial}/final.png"_s})
            << true;
    QTest::newRow("six redirects")
            << QStringList({u"/t{serial}/r2"_s, u"/t{serial}/r3"_s, u"/t{serial}/r4"_s, u"/t{serial}/r5"_s,
                            u"/t{serial}/r6"_s, u"/t{serial}/final.png"_s})
            << false;
    QTest::newRow("to a local file") << QStringList({u"file://{file}"_s}) << false;
    QTest::newRow("to a data URL")
            << QStringList({u"data:image/png;base64,{data}"_s}) << false;
    QTest::newRow("to FTP") << QStringList({u"ftp://127.0.0.1/final.png"_s}) << false;
}

void TestMessageEditImages::redirectsOnlyToTheWebAndFewTimes()
{
    QFETCH(QStringList, locations);
    QFETCH(bool, shown);
    setConfigInt(Cfg::DisabledConfirmations, NoImageFetchQuestion);
    QTemporaryDir planted;
    QVERIFY(planted.isValid());
    const QString plantedPath = planted.filePath(u"planted.png"_s);
    {
        // The inner block closes the file and so writes it out before the test goes on. It holds a
        // genuine picture: if the redirect to it were followed, the image would show.
        QFile file(plantedPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(m_png) == m_png.size());
    }
    // Each step redirects to the next location; the final one is the image.
    const QUrl start = url(u"start"_s);
    QString from = start.path();
    // Works on a copy of each entry, since the unfilled list is read again below. In the row with
    // five redirects this registers start to r2, r2 to r3, r3 to r4, r4 to r5 and r5 to final.png.
    for (QString location : std::as_const(locations)) {
        location.replace(u"{serial}"_s, QString::number(m_serial))
                .replace(u"{file}"_s, plantedPath)
                .replace(u"{data}"_s, QString::fromLatin1(m_png.toBase64()));
        QVERIFY(m_server.setPathReply(from, 302, QByteArray(),
                                      {{"Location", location.toUtf8()}}));
        from = location;
    }
    QVERIFY(m_server.setPathReply(u"/t%1/final.png"_s.arg(m_serial), 200, m_png));
    // Replaces the picture that init() set as the general answer. A request to a path outside the
    // chain now gets nothing that could pass for the image.
    QVERIFY(m_server.setReply(404, QByteArray()));

    MessageEdit edit;
    open(edit, imageHtml({start}));
    waitForFetches(edit);
    relayout(edit);
    const QImage image = shownImage(edit, start);
    QCOMPARE(!image.isNull(), shown);
    // Followed as far as allowed: each web hop was asked for, the refused
    // one not.
    int webHops = 1;
    for (const QString &location : std::as_const(locations)) {
        if (!location.startsWith(u'/'))
            break;
        ++webHops;
    }
    QCOMPARE(m_server.requests().size(), qMin(webHops, 1 + MessageEditImageRequest::MaxRedirects));
    if (shown)
        QCOMPARE(image.size(), QSize(7, 5));
}

// The document's own fallback would read a "file:" or relative image, or a
// linked style sheet, from the disk; here only the owner may answer.
void TestMessageEditImages::localFilesAreNeverRead()
{
    QTemporaryDir planted;
    QVERIFY(planted.isValid());
    {
        QFile image(planted.filePath(u"planted.png"_s));
        QVERIFY(image.open(QIODevice::WriteOnly));
        QVERIFY(image.write(m_png) == m_png.size());
        QFile other(planted.filePath(u"other.png"_s));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QVERIFY(other.write(m_png) == m_png.size());
        QFile style(planted.filePath(u"planted.css"_s));
        QVERIFY(style.open(QIODevice::WriteOnly));
        // Red and very large, so that a style sheet that was read after all would show in the
        // text's format.
        QVERIFY(style.write("p { color: #ff0000; font-size: 40pt }") > 0);
    }
    const QUrl absolute = QUrl::fromLocalFile(planted.filePath(u"planted.png"_s));
    const QUrl css = QUrl::fromLocalFile(planted.filePath(u"planted.css"_s));
    MessageEdit edit;
    QSignalSpy needed(&edit, &MessageEdit::needImage);
    MessageBoxRecorder boxes;
    // The base URL ends in a slash so that "other.png" resolves to a file inside the planted
    // folder; without it the last part of the path would be replaced.
    open(edit,
         u"<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\""_s + css.toString()
                 + u"\"></head><body><p>Text</p><img src=\""_s + absolute.toString()
                 + u"\"><img src=\"other.png\"><img src=\"data:image/png;base64,"_s
                 + QString::fromLatin1(m_png.toBase64()) + u"\"></body></html>"_s,
         QUrl::fromLocalFile(planted.path() + u'/'));
    relayout(edit);
    QVERIFY(shownImage(edit, absolute).isNull());
    QVERIFY(shownImage(edit, QUrl(u"other.png"_s)).isNull());
    QVERIFY(edit.document()->resource(QTextDocument::StyleSheetResource, css).isNull());
    QTextCursor text(edit.document());
    // A cursor reports the format of the character before it, so it has to step over the first
    // letter to see how the paragraph's text is drawn.
    text.movePosition(QTextCursor::NextCharacter);
    QVERIFY(text.charFormat().foreground().color() != QColor(255, 0, 0));
    // Asked of the owner instead, each once.
    QStringList asked;
    for (const QList<QVariant> &arguments : std::as_const(needed))
        asked.append(arguments.first().toUrl().toString());
    QVERIFY2(asked.contains(absolute.toString()), qPrintable(asked.join(u' ')));
    // The page names three images: the absolute file, the relative one and the data URL. The
    // second check finds no URL twice, although the document was laid out more than once; the
    // style sheet is not among them.
    QCOMPARE(asked.size(), 3);
    QCOMPARE(QSet<QString>(asked.begin(), asked.end()).size(), 3);
    QTest::qWait(100);
    QVERIFY(boxes.noneAsked());
}

// Qt's image handler loads an image's name from the file system itself
// (trying a row of suffixes) whenever the document has no image for it;
// no name a message writes may reach it. A watched folder reports every
// open and read of the files in it.
void TestMessageEditImages::imagesNeverOpenFiles_data()
{
    QTest::addColumn<QString>("source"); // {dir}: the planted folder
    QTest::addColumn<bool>("displayOn");
    // The rows cover the spellings that could lead to the same file. The last two repeat this with
    // display off, where the editor has to keep the name from the image handler although it shows
    // nothing.
    QTest::newRow("absolute path") << u"{dir}/planted.png"_s << true;
    QTest::newRow("file URL") << u"file://{dir}/planted.png"_s << true;
    QTest::newRow("relative to the working folder") << u"planted.png"_s << true;
    QTest::newRow("name without suffix, relative") << u"planted"_s << true;
    QTest::newRow("absolute path, images blocked") << u"{dir}/planted.png"_s << false;
    QTest::newRow("relative, images blocked") << u"planted.png"_s << false;
}

void TestMessageEditImages::imagesNeverOpenFiles()
{
    QFETCH(QString, source);
    QFETCH(bool, displayOn);
    setConfigBool(Cfg::DisableImageDisplay, !displayOn);
    QTemporaryDir planted;
    QVERIFY(planted.isValid());
    {
        QFile image(planted.filePath(u"planted.png"_s));
        QVERIFY(image.open(QIODevice::WriteOnly));
        QVERIFY(image.write(m_png) == m_png.size());
    }
    source.replace(u"{dir}"_s, planted.path());
    const QString previous = QDir::currentPath();
    // Makes the planted folder the working folder, so that a relative name would really find the
    // picture.
    QVERIFY(QDir::setCurrent(planted.path()));
    // Guards run in reverse order of declaration and on an early return too, so the working folder
    // is put back before the temporary folder is removed.
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    // Non-blocking, so that reading the events returns at once with EAGAIN when there are none,
    // which is the outcome hoped for.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // Added after the picture was written, so the test's own access to the file is not reported.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(planted.path()).constData(),
                              IN_OPEN | IN_ACCESS)
            >= 0);

    MessageEdit edit;
    MessageBoxRecorder boxes;
    open(edit, u"<p>Text</p><img src=\""_s + source.toHtmlEscaped() + u"\">"_s);
    relayout(edit);
    // Renders the widget into a pixmap, which makes the painting code run even if the window
    // system has not asked for it.
    edit.viewport()->grab();
    relayout(edit);

    char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    // Any event makes read() return a positive count. Testing errno as well keeps some other read
    // error from passing as "no events".
    QVERIFY2(got < 0 && errno == EAGAIN, "a file of the planted folder was opened");
    QVERIFY(shownImage(edit, QUrl(source)).isNull());
    QVERIFY(boxes.noneAsked());
}

// A read of standard input would wait for its end: the display must never
// try. The pipe holds a picture and stays open; a watchdog closes it after
// a while, so a regression fails instead of hanging.
void TestMessageEditImages::standardInputIsNeverWaitedOn()
{
    int pipeEnds[2];
    QCOMPARE(::pipe(pipeEnds), 0);
    // The few bytes fit into the pipe's buffer, so this write does not block although nobody
    // reads.
    QCOMPARE(::write(pipeEnds[1], m_png.constData(), size_t(m_png.size())), ssize_t(m_png.size()));
    // Keeps the original standard input so that it can be put back for the tests that follow.
    const int savedInput = ::dup(STDIN_FILENO);
    QVERIFY(savedInput >= 0);
    QVERIFY(::dup2(pipeEnds[0], STDIN_FILENO) >= 0);
    std::atomic<bool> done = false;
    std::atomic<bool> fired = false;
    std::thread watchdog([&] {
        // Waits 200 times 50 milliseconds, about ten seconds, in short steps so that it notices
        // done quickly.
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Closing the only write end gives a blocked reader its end of file. The flag records that
        // the descriptor is gone, so that the guard below does not close it a second time.
        if (!done) {
            fired = true;
            ::close(pipeEnds[1]);
        }
    });
    // Also runs when a check fails: a std::thread destroyed without being joined would end the
    // whole program. done is set before the join, which then takes one sleep step at most.
    const auto restore = qScopeGuard([&] {
        done = true;
        watchdog.join();
        ::dup2(savedInput, STDIN_FILENO);
        ::close(savedInput);
        ::close(pipeEnds[0]);
        if (!fired)
            ::close(pipeEnds[1]);
    });

    MessageEdit edit;
    open(edit, u"<p>Text</p><img src=\"/dev/stdin\"><img src=\"file:///dev/stdin\">"_s);
    relayout(edit);
    edit.viewport()->grab();
    QVERIFY2(!fired, "the display waited on standard input");
    int waiting = 0;
    // Asks how many bytes are still unread in the pipe. As many as were written means that nothing
    // was taken from it, not even by a read that returned at once.
    QCOMPARE(::ioctl(pipeEnds[0], FIONREAD, &waiting), 0);
    QCOMPARE(waiting, int(m_png.size()));
    QVERIFY(shownImage(edit, QUrl(u"/dev/stdin"_s)).isNull());
}

void TestMessageEditImages::imageLargerThanTheCacheIsShownNotCached()
{
    setConfigInt(Cfg::ImageCacheSize, 1);
    MessageEdit edit;
    const QUrl big(u"cid:big%1@example.org"_s.arg(m_serial));
    const QUrl small(u"cid:small%1@example.org"_s.arg(m_serial));
    QByteArray bigBytes = m_png;
    // Padded to 1048577 bytes in all, one more than the cache of 1048576 can hold.
    bigBytes.append(1048577 - m_png.size(), '\0');
    connect(&edit, &MessageEdit::needImage, &edit, [&](const QUrl &asked) {
        MessageEdit::addImage(&edit, asked, asked == big ? bigBytes : m_png);
    });
    open(edit, imageHtml({big, small}));
    QCoreApplication::processEvents();
    relayout(edit);
    // The size limit of the cache does not apply to showing what the owner supplies; the two
    // checks at the end separate being shown from being kept.
    QCOMPARE(shownImage(edit, big).size(), QSize(7, 5));
    QCOMPARE(shownImage(edit, small).size(), QSize(7, 5));
    QVERIFY(!MessageEdit::isImageCached(big));
    QVERIFY(MessageEdit::isImageCached(small));
}

void TestMessageEditImages::hugeImageIsNotDecoded()
{
    // Qt's limit is process-wide, counted in megabytes, and 0 would mean none. The final check
    // makes sure that decoding the image leaves it as it was.
    const int limit = QImageReader::allocationLimit();
    QVERIFY(limit > 0);
    MessageEdit edit;
    const QUrl huge(u"cid:huge%1@example.org"_s.arg(m_serial));
    // A header claiming 40000 by 40000 pixels (6 GB decoded) and a few bytes.
    const QByteArray bytes = QByteArray("P6\n40000 40000\n255\n") + QByteArray(64, '\x7f');
    connect(&edit, &MessageEdit::needImage, &edit,
            [&](const QUrl &asked) { MessageEdit::addImage(&edit, asked, bytes); });
    open(edit, imageHtml({huge}));
    QCoreApplication::processEvents();
    relayout(edit);
    QVERIFY(shownImage(edit, huge).isNull());
    QCOMPARE(QImageReader::allocationLimit(), limit);
}

void TestMessageEditImages::allowImagesShowsBlockedImages()
{
    setConfigBool(Cfg::DisableImageDisplay, true);
    MessageBoxRecorder boxes;
    // Meant for the question that appears after allowImages(); while display is off none is asked.
    boxes.queueAnswer(2);
    MessageEdit edit;
    const QUrl part(u"cid:allowed%1@example.org"_s.arg(m_serial));
    connect(&edit, &MessageEdit::needImage, &edit,
            [&](const QUrl &asked) { MessageEdit::addImage(&edit, asked, m_png); });
    const QUrl remote = url(u"allowed.png"_s);
    open(edit, imageHtml({part, remote}));
    relayout(edit);
    QCOMPARE(edit.blockedImages().size(), 2);
    QVERIFY(shownImage(edit, part).isNull());

    edit.allowImages();
    // Checked before any event is processed, so the list is emptied by the call itself. The remote
    // image enters it again only once the question has been refused.
    QVERIFY(edit.blockedImages().isEmpty());
    // The remote one still needs the user's consent, which is refused here:
    // it is blocked, the message's own one shows.
    QTRY_COMPARE(boxes.requests().size(), 1);
    QCoreApplication::processEvents();
    relayout(edit);
    QCOMPARE(shownImage(edit, part).size(), QSize(7, 5));
    // The set now holds just the remote URL, so images blocked for lack of consent are listed in
    // the same place as those blocked by the display option.
    QCOMPARE(edit.blockedImages(), QSet<QUrl>({remote}));
    QTest::qWait(200);
    QVERIFY(shownImage(edit, remote).isNull());
    QCOMPARE(m_server.requests(), QStringList());
}

void TestMessageEditImages::clearDropsFetchesUnderWay()
{
    setConfigInt(Cfg::DisabledConfirmations, NoImageFetchQuestion);
    // Keeps the reply back long enough for clear() to come while the fetch is surely still
    // running.
    QVERIFY(m_server.setDelay(500));
    MessageEdit edit;
    QSignalSpy status(&edit, &MessageEdit::status);
    const QUrl image = url(u"slow.png"_s);
    open(edit, imageHtml({image}));
    QCOMPARE(edit.activeRequestCount(), 1);
    edit.clear();
    // Checked without running the event loop: clear() gives up the fetch at once and not when the
    // reply comes in.
    QCOMPARE(edit.activeRequestCount(), 0);
    edit.setPlainText(u"next message"_s);
    // Twice the server's delay, so a reply that was still being waited for would have arrived and
    // sent its completion text into the next message.
    QTest::qWait(1000);
    QVERIFY(!texts(status).contains(u"Image fetch complete"_s));
    QVERIFY(shownImage(edit, image).isNull());
}

// The generated file included below is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QUILLOMAR_TEST_MAIN(TestMessageEditImages)
#include "tst_MessageEditImages.moc"
