#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the update server whether a newer version exists and offers it.
// Does nothing while the program is offline. A quiet check (at start-up)
// speaks only when it offers a version not offered before; an interactive
// check also says when there is nothing new or the check failed.
void checkForUpdates(bool interactive);

// One check: sends its request when made, evaluates the reply, and deletes
// itself (deferred) once the reply has been handled. Nothing else holds a
// pointer to it; several checks may run side by side.
//
// The server is asked over HTTPS only, with the certificate chain and host
// name verified; a redirect is followed only to another HTTPS address.
class Update : public QObject
{
    Q_OBJECT
public:
    Update(double runningVersion, bool interactive);
    ~Update() override;

    // The line of a reply that speaks about this program.
    struct Offer
    {
        double version = 0;
        QString versionText;
    };

    // The first line of the reply (Latin-1, lines at LF, comma-separated
    // fields with empty ones dropped, at least four of them) whose first two
    // fields are both 2. Later lines are never looked at.
    static std::optional<Offer> findOffer(const QByteArray &reply);
    // Whether that line is worth offering: newer than the running version
    // and, for a quiet check, not the version offered last time.
    static bool isWorthOffering(const Offer &offer, double runningVersion, bool interactive,
                                const QString &lastKnownVersion);

    // The base address of the update server: the registry value
    // "UpdateServer" of the machine, else our own server.
    static QUrl serverUrl();
    static QUrl versionsUrl();
    static QUrl downloadUrl();
    static QUrl changesUrl(const QString &versionText);

    // Certificates trusted in addition to the system's, for servers of a
    // private authority (tests make their own). Verification stays on.
    static void setExtraCaCertificates(const QList<QSslCertificate> &certificates);

    // Replies larger than this fail the check.
    static constexpr qint64 MaxReplySize = 64 * 1024;

    // Checks still running, so callers and tests can wait for them.
    static int activeChecks();

private slots:
    void readReply();
    void requestFinished();

private:
    void evaluate(bool failed);

    QNetworkAccessManager *m_http;
    QNetworkReply *m_pending = nullptr;
    QByteArray m_reply;
    double m_runningVersion;
    bool m_interactive;
    bool m_tooLarge = false;
};
