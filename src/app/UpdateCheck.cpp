#include "app/UpdateCheck.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "app/ProductInfo.h"
#include "app/Registry.h"
#include "app/TrustedAuthorities.h"
#include "app/ShellUtils.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace {
const char DefaultServer[] = "https://updates.quillomar.org";
// A server that accepts the connection and then says nothing must not keep
// a check (and its object) alive for the rest of the run.
const int TransferTimeout = 60000;
const int MaxRedirects = 5;

QList<QSslCertificate> &extraCaCertificates()
{
    static QList<QSslCertificate> list;
    return list;
}

int g_activeChecks = 0;

// The base address with path appended to whatever path it already has.
QUrl serverAddress(const QString &path)
{
    QUrl url = Update::serverUrl();
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}
} // namespace

void checkForUpdates(bool interactive)
{
    if (!isOnline())
        return;
    new Update(versionNumber(), interactive);
}

Update::Update(double runningVersion, bool interactive)
    : m_http(new QNetworkAccessManager(this)),
      m_runningVersion(runningVersion),
      m_interactive(interactive)
{
    ++g_activeChecks;
    const QUrl url = versionsUrl();
    // Only an HTTPS address is ever opened; a setting that names anything
    // else fails the check instead of asking in clear text.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        QTimer::singleShot(0, this, [this] { evaluate(true); });
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setTransferTimeout(TransferTimeout);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Authorities the user adds the OpenSSL way count here as for the mail
    // servers.
    const QList<QSslCertificate> added = environmentAuthorities() + extraCaCertificates();
    if (!added.isEmpty()) {
        // Setting a list stops Qt loading the system's roots on demand, so
        // the list must carry them itself.
        QList<QSslCertificate> authorities = tls.caCertificates();
        if (authorities.isEmpty())
            authorities = QSslConfiguration::systemCaCertificates();
        tls.setCaCertificates(authorities + added);
    }
    request.setSslConfiguration(tls);

    m_pending = m_http->get(request);
    connect(m_pending, &QIODevice::readyRead, this, &Update::readReply);
    // Queued, so the evaluation (with its modal boxes) never runs inside the
    // network stack's own signal emission, e.g. from abort() below.
    connect(m_pending, &QNetworkReply::finished, this, &Update::requestFinished,
            Qt::QueuedConnection);
}

Update::~Update()
{
    --g_activeChecks;
}

int Update::activeChecks()
{
    return g_activeChecks;
}

void Update::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    extraCaCertificates() = certificates;
}

QUrl Update::serverUrl()
{
    QString text;
    if (!readRegistryString(RegistryRoot::LocalMachine,
                            QStringLiteral("Software\\drovantel\\Tovrel"),
                            QStringLiteral("UpdateServer"), text)
        || text.trimmed().isEmpty()) {
        text = QLatin1String(DefaultServer);
    }
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

QUrl Update::versionsUrl()
{
    QUrl url = serverAddress(QStringLiteral("/update/versions"));
    url.setQuery(QStringLiteral("product=quillomar"));
    return url;
}

QUrl Update::downloadUrl()
{
    return serverAddress(QStringLiteral("/download"));
}

QUrl Update::changesUrl(const QString &versionText)
{
    QUrl url = serverAddress(QStringLiteral("/update/changes"));
    // The version text comes from the server: encoded, so it cannot add
    // query items or a fragment of its own.
    url.setQuery(QLatin1String("product=tovrel&version=")
                         + QString::fromLatin1(QUrl::toPercentEncoding(versionText)),
                 QUrl::StrictMode);
    return url;
}

std::optional<Update::Offer> Update::findOffer(const QByteArray &reply)
{
    const QStringList lines = QString::fromLatin1(reply).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Web servers often end lines with CR LF; the CR must not become
        // part of the version text, or the stored text would never match.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList fields = line.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (fields.size() < 4)
            continue;
        if (fields.at(0).toInt() != 2 || fields.at(1).toInt() != 2)
            continue;
        Offer offer;
        offer.version = fields.at(2).toDouble();
        offer.versionText = fields.at(3);
        return offer;
    }
    return std::nullopt;
}

bool Update::isWorthOffering(const Offer &offer, double runningVersion, bool interactive,
                             const QString &lastKnownVersion)
{
    if (!(offer.version > runningVersion))
        return false;
    return interactive || offer.versionText != lastKnownVersion;
}

void Update::readReply()
{
    if (!m_pending || m_tooLarge)
        return;
    m_reply += m_pending->read(MaxReplySize + 1 - m_reply.size());
    if (m_reply.size() > MaxReplySize) {
        m_tooLarge = true;
        m_reply.clear();
        m_pending->abort();
    }
}

void Update::requestFinished()
{
    if (!m_pending)
        return;
    readReply();
    const QVariant status = m_pending->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An error page of the server is a failed check, not "nothing new".
    const bool failed = m_tooLarge || m_pending->error() != QNetworkReply::NoError
            || !status.isValid() || status.toInt() < 200 || status.toInt() > 299;
    m_pending->deleteLater();
    m_pending = nullptr;
    evaluate(failed);
}

void Update::evaluate(bool failed)
{
    if (failed) {
        if (m_interactive)
            showWarning(tr("The update check has failed"));
        deleteLater();
        return;
    }

    const std::optional<Offer> offer = findOffer(m_reply);
    if (!offer
        || !isWorthOffering(*offer, m_runningVersion, m_interactive,
                            configString(Cfg::LastKnownVersion))) {
        if (m_interactive)
            showInformation(tr("There are no new updates available at this time"));
        deleteLater();
        return;
    }

    setConfigString(Cfg::LastKnownVersion, offer->versionText);
    const QString text = tr("There is a newer version of %1 available, V%2\n")
                                 .arg(productName(), offer->versionText)
            + tr("Would you like to download it?");
    switch (askQuestion3(nullptr, text, tr("&Download"), tr("&View Changes"), tr("&No"), QString(),
                         nullptr, 1)) {
    case 1:
        (void)shellOpen(downloadUrl().toString(QUrl::FullyEncoded));
        break;
    case 2:
        (void)shellOpen(changesUrl(offer->versionText).toString(QUrl::FullyEncoded));
        break;
    default:
        break;
    }
    deleteLater();
}
