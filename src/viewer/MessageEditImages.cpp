// Images in a message editor: where each one may come from (the process's
// image cache, the owner for the message's own parts, the web after the
// user agreed) and the fetches from the web.
#include "viewer/MessageEdit.h"

#include "app/ApplicationTitle.h"
#include "app/Config.h"
#include "viewer/MessageEditImageRequest.h"
#include "widgets/kQPromptBox.h"

#include <QBuffer>
#include <QCache>
#include <QImage>
#include <QImageReader>
#include <QPointer>

namespace {
// Bit of DisabledConfirmations that switches the fetch question off.
const int NoImageFetchQuestion = 0x1;

// Image bytes by URL for the whole run, least recently used dropped first;
// each entry costs its size in bytes.
QCache<QUrl, QByteArray> &imageCache()
{
    static QCache<QUrl, QByteArray> cache(100);
    return cache;
}

void setCacheLimit()
{
    imageCache().setMaxCost(qMax<qint64>(0, configInt(Cfg::ImageCacheSize)) * 1048576);
}

// Decodes within Qt's image allocation limit, which stays as Qt sets it: a
// picture whose header claims a huge size is refused before any memory is
// taken for it.
QImage decodeImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

// What the document shows for an image it may not have (yet): blocked,
// awaited from the owner or the web, or unreadable. Never empty: on an
// empty answer Qt's image handler loads the image's name from the file
// system itself, and a message must not make us read (or wait on) a file.
// Qt's own broken-image picture, from its compiled-in resources.
const QImage &placeholder()
{
    static const QImage image = [] {
        QImage own(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        if (own.isNull()) {
            own = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
            own.fill(Qt::transparent);
        }
        return own;
    }();
    return image;
}

bool isWebImage(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
} // namespace

bool MessageEdit::isImageCached(const QUrl &url)
{
    return imageCache().contains(url);
}

bool MessageEdit::isPlaceholder(const QImage &image)
{
    return !image.isNull() && image.cacheKey() == placeholder().cacheKey();
}

QVariant MessageEdit::loadResource(int type, const QUrl &url)
{
    // Style sheets and whatever else a document may link are never loaded.
    if (type != QTextDocument::ImageResource)
        return QVariant();
    // From here every answer is an image: the placeholder for anything not
    // (or not yet) shown.
    if (m_blockedImages.contains(url))
        return placeholder();
    if (!m_imagesShown) {
        m_blockedImages.insert(url);
        emit status(tr("Blocked %n image(s)", nullptr, int(m_blockedImages.size())), false);
        return placeholder();
    }

    setCacheLimit();
    if (const QByteArray *bytes = imageCache().object(url)) {
        const QImage image = decodeImage(*bytes);
        if (image.isNull())
            return placeholder();
        // Kept in the document, so painting does not decode it again.
        document()->addResource(QTextDocument::ImageResource, url, image);
        return image;
    }

    if (!isWebImage(url)) {
        // "cid:", Content-Location names, "file:" and relative names: only
        // the owner answers, from the message's own parts.
        if (!m_requestedImages.contains(url)) {
            m_requestedImages.insert(url);
            emit needImage(url);
        }
        return placeholder();
    }

    if (!m_imageFetchAllowed) {
        m_blockedImages.insert(url);
        emit status(tr("Blocked %1 images").arg(m_blockedImages.size()), false);
    } else if (m_imageFetchConfirmed
               || (configInt(Cfg::DisabledConfirmations) & NoImageFetchQuestion)) {
        if (!m_requestedImages.contains(url)) {
            m_requestedImages.insert(url);
            m_fetchQueue.append(url);
            startNextFetch();
        }
    } else if (!m_imageFetchAsked) {
        m_imageFetchAsked = true;
        // Asked once control is back in the event loop, never inside the
        // document's layout; dropped when the content changed meanwhile.
        const quint64 generation = m_contentGeneration;
        QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == m_contentGeneration)
                        askFetchImages();
                },
                Qt::QueuedConnection);
    }
    return placeholder();
}

void MessageEdit::askFetchImages()
{
    m_imageFetchAsked = true;
    const quint64 generation = m_contentGeneration;
    QPointer<MessageEdit> self(this);
    const QString title = applicationTitle();
    bool checked = false;
    const bool fetch = kQPromptBox::ask(
            this,
            tr("<p>This message contains images that %1 needs to fetch from a web site.</p>"
               "<p>Since this may give away your e-mail or IP address details to an unknown "
               "party, %1 is not showing you the images by default.</p><p>Please confirm that "
               "you wish to fetch the images in this message.</p>")
                    .arg(title.toHtmlEscaped()),
            tr("&Fetch Images"), tr("&Don't Fetch Images"), tr("Don't ask me this again"),
            &checked, 2, BoxTextFormat::Rich);
    if (checked) {
        setConfigInt(Cfg::DisabledConfirmations,
                     configInt(Cfg::DisabledConfirmations) | NoImageFetchQuestion);
        setConfigBool(Cfg::DisableImageFetches, !fetch);
    }
    // The question runs an event loop: the editor may be gone, or showing
    // another message that this answer was not about.
    if (!self || generation != m_contentGeneration)
        return;
    m_imageFetchAllowed = fetch;
    if (!fetch)
        return;
    m_imageFetchConfirmed = true;
    m_imagesShown = true;
    m_blockedImages.clear();
    reloadContent();
}

void MessageEdit::allowImages()
{
    m_imagesShown = true;
    m_imageFetchAllowed = true;
    m_blockedImages.clear();
    reloadContent();
}

void MessageEdit::startNextFetch()
{
    // At least one at a time: a setting of 0 would otherwise leave the
    // queue waiting for ever.
    const int concurrency = qMax(1, configInt(Cfg::ImageFetchConcurrency));
    if (m_activeRequests.size() >= concurrency || m_fetchQueue.isEmpty())
        return;
    const QUrl url = m_fetchQueue.takeFirst();
    emit status(tr("Fetching image '%1' (%2 remaining)...")
                        .arg(url.toString(), QString::number(m_fetchQueue.size())),
                false);
    auto *request = new MessageEditImageRequest(url, this);
    m_activeRequests.append(request);
    connect(request, &MessageEditImageRequest::imageFetchComplete, this,
            &MessageEdit::imageFetchComplete);
}

void MessageEdit::imageFetchComplete(MessageEditImageRequest *request, const QUrl &url,
                                     const QByteArray &data, bool error)
{
    // A request of content cleared meanwhile has nothing to deliver.
    if (!m_activeRequests.removeOne(request))
        return;
    emit status(tr("Image fetch complete"), false);
    if (!error && !data.isEmpty()) {
        m_requestedImages.remove(url);
        addImage(this, url, data);
    }
    // A failed image stays requested: the document asks for it at every
    // layout and paint, and it must not be fetched again and again while
    // this content is shown.
    startNextFetch();
}

void MessageEdit::addImage(MessageEdit *editor, const QUrl &url, const QByteArray &bytes)
{
    QCache<QUrl, QByteArray> &cache = imageCache();
    setCacheLimit();
    cache.remove(url);
    // Larger than the whole cache: shown, not kept.
    if (bytes.size() <= cache.maxCost())
        cache.insert(url, new QByteArray(bytes), bytes.size());
    if (!editor)
        return;
    const QImage image = decodeImage(bytes);
    editor->setUpdatesEnabled(false);
    // Bytes that are no image (or too large to decode) add nothing; the
    // document shows its broken-image mark.
    if (!image.isNull())
        editor->document()->addResource(QTextDocument::ImageResource, url, image);
    editor->setUpdatesEnabled(true);
    editor->scheduleRelayout();
}

void MessageEdit::scheduleRelayout()
{
    if (m_relayoutPending)
        return;
    m_relayoutPending = true;
    QMetaObject::invokeMethod(
            this,
            [this] {
                m_relayoutPending = false;
                document()->markContentsDirty(0, document()->characterCount());
                viewport()->update();
            },
            Qt::QueuedConnection);
}
