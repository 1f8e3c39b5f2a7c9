#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One remote image fetched for a message editor; a child of that editor.
// It reports once through imageFetchComplete and then deletes itself later.
//
// What a message may make us fetch is bounded: one process-wide network
// manager that keeps no cookies and caches nothing; TLS certificates and
// host names verified, a certificate error failing the fetch and never
// offered to the user; redirects followed only to http or https and at most
// MaxRedirects times; a reply larger than the image cache (ImageCacheSize
// MiB), by its Content-Length or by what arrives, aborted and dropped
// unread.
class MessageEditImageRequest : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 5;

    // Starts the GET of url (path and query) at once.
    MessageEditImageRequest(const QUrl &url, QObject *parent);
    ~MessageEditImageRequest() override;

    QUrl url() const { return m_url; }

    // The largest reply taken: ImageCacheSize MiB.
    static qint64 maximumReplySize();
    // Authorities trusted beside the system's and the user's (tests make
    // their own). Verification stays on.
    static void setExtraCaCertificates(const QList<QSslCertificate> &certificates);
    // The manager of every image fetch.
    static QNetworkAccessManager *networkManager();

signals:
    void imageFetchComplete(MessageEditImageRequest *request, const QUrl &url,
                            const QByteArray &data, bool error);

private slots:
    void requestComplete();
    void dataReadProgress();

private:
    void get(const QUrl &url);
    void checkLength();
    void fail();

    QUrl m_url;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_buffer;
    qint64 m_limit = 0;
    int m_redirects = 0;
    bool m_failed = false;
    bool m_reported = false;
};
