#include "viewer/MessageEditImageRequest.h"

#include "app/Config.h"
#include "app/TrustedAuthorities.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

namespace {
// A server that accepts the connection and then says nothing must not hold
// a fetch slot of the editor for the rest of the run.
const int ImageTransferTimeout = 60000;

QList<QSslCertificate> &imageExtraCaCertificates()
{
    static QList<QSslCertificate> list;
    return list;
}

// Images in mail are the classic way to tell a sender that a message was
// read; a cookie would add who read it across messages. Nothing is kept.
class ForgetfulCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

bool isImageRequestScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QPointer<QNetworkAccessManager> &imageNetworkManager()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

// Kept-alive connections live in a cache of the thread, which Qt would
// otherwise close only after the application object is gone (and warn);
// closed while it still exists.
void closeImageConnections()
{
    if (QNetworkAccessManager *manager = imageNetworkManager())
        manager->clearConnectionCache();
}
} // namespace

QNetworkAccessManager *MessageEditImageRequest::networkManager()
{
    // Owned by the application object, so it goes before Qt's network
    // internals are torn down at exit.
    QPointer<QNetworkAccessManager> &manager = imageNetworkManager();
    if (!manager) {
        qAddPostRoutine(closeImageConnections);
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(new ForgetfulCookieJar(manager));
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return manager;
}

void MessageEditImageRequest::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    imageExtraCaCertificates() = certificates;
}

qint64 MessageEditImageRequest::maximumReplySize()
{
    return qMax<qint64>(0, configInt(Cfg::ImageCacheSize)) * 1048576;
}

MessageEditImageRequest::MessageEditImageRequest(const QUrl &url, QObject *parent)
    : QObject(parent), m_url(url), m_limit(maximumReplySize())
{
    if (!isImageRequestScheme(url) || url.host().isEmpty()) {
        // Only the editor's web branch makes requests; anything else is a
        // caller's mistake and fails without touching the network.
        m_failed = true;
        QMetaObject::invokeMethod(this, &MessageEditImageRequest::requestComplete,
                                  Qt::QueuedConnection);
        return;
    }
    get(url);
}

void MessageEditImageRequest::get(const QUrl &url)
{
    // The whole URL goes out, query included: image servers commonly pick
    // the picture by it. Credentials written in the URL are used by the
    // manager as the server asks for them.
    QNetworkRequest request(url);
    // Redirects are ours to check and follow (requestComplete).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(ImageTransferTimeout);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QList<QSslCertificate> added = environmentAuthorities() + imageExtraCaCertificates();
    if (!added.isEmpty()) {
        // Setting a list stops Qt loading the system's roots on demand, so
        // the list must carry them itself.
        QList<QSslCertificate> authorities = tls.caCertificates();
        if (authorities.isEmpty())
            authorities = QSslConfiguration::systemCaCertificates();
        tls.setCaCertificates(authorities + added);
    }
    request.setSslConfiguration(tls);

    m_buffer.clear();
    QNetworkReply *reply = networkManager()->get(request);
    m_reply = reply;
    // No sslErrors handler: an unverified certificate fails the fetch.
    connect(reply, &QNetworkReply::metaDataChanged, this, &MessageEditImageRequest::checkLength);
    connect(reply, &QIODevice::readyRead, this, &MessageEditImageRequest::dataReadProgress);
    // Queued, so the editor's handling (which may start the next fetch)
    // never runs inside the network stack's own signal, e.g. from abort();
    // a reply left behind by a redirect reports nothing.
    connect(
            reply, &QNetworkReply::finished, this,
            [this, reply] {
                if (reply == m_reply)
                    requestComplete();
            },
            Qt::QueuedConnection);
}

MessageEditImageRequest::~MessageEditImageRequest()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void MessageEditImageRequest::checkLength()
{
    if (!m_reply || m_failed)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_limit)
        fail();
}

void MessageEditImageRequest::dataReadProgress()
{
    if (!m_reply || m_failed)
        return;
    // Reads at most one byte past the limit, so an endless body costs no
    // more memory than an allowed one.
    m_buffer += m_reply->read(m_limit + 1 - m_buffer.size());
    if (m_buffer.size() > m_limit)
        fail();
}

void MessageEditImageRequest::fail()
{
    m_failed = true;
    m_buffer.clear();
    if (m_reply)
        m_reply->abort();
}

void MessageEditImageRequest::requestComplete()
{
    if (m_reported)
        return;
    bool error = m_failed;
    if (m_reply) {
        if (!m_failed)
            dataReadProgress();
        error = m_failed || m_reply->error() != QNetworkReply::NoError;
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (!error && status >= 300 && status <= 399 && target.isValid()) {
            // A redirect may not turn a web image into a local file, a
            // "data:" or any other scheme, nor lead us round in circles.
            const QUrl next = reply->url().resolved(target.toUrl());
            if (isImageRequestScheme(next) && !next.host().isEmpty()
                && ++m_redirects <= MaxRedirects) {
                get(next);
                return;
            }
            error = true;
        }
    }
    m_reported = true;
    const QByteArray data = error ? QByteArray() : m_buffer;
    m_buffer.clear();
    emit imageFetchComplete(this, m_url, data, error);
    deleteLater();
}
