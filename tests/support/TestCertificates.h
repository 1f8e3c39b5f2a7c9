#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// A throwaway certificate authority and certificates it signed, made with
// the openssl program at test time, for TLS tests against servers on this
// machine:
//   - server: valid for "localhost", 127.0.0.1, ::1 and this host's name;
//   - wrong host: signed by the same authority, valid only for
//     "wrong-host.invalid", so only the host-name check can refuse it;
//   - stranger: valid for the same names as server, but signed by an
//     authority nobody trusts.
// Keys are unencrypted PEM files.
class TestCertificates
{
public:
    // Which of the certificates a test server presents.
    enum class Kind {
        Right, // for localhost, 127.0.0.1 and this host's name
        WrongHost, // for another host name, same authority
        UnknownAuthority, // for the right names, from an authority nobody trusts
    };
    struct Files
    {
        QString certificate;
        QString key;
    };

    // Makes everything inside directory (created when missing). False with
    // errorString() set when openssl is missing or fails.
    [[nodiscard]] bool create(const QString &directory);
    QString errorString() const { return m_error; }

    QString caCertificatePath() const;
    QString serverCertificatePath() const;
    QString serverKeyPath() const;
    QString wrongHostCertificatePath() const;
    QString wrongHostKeyPath() const;
    QString strangerCertificatePath() const;
    QString strangerKeyPath() const;
    // The certificate and key files of that kind.
    Files serverFiles(Kind kind) const;

    // The authority's certificate, to add to a client's trusted set.
    QList<QSslCertificate> caCertificates() const;

private:
    [[nodiscard]] bool openssl(const QStringList &arguments);
    [[nodiscard]] bool makeAuthority(const QString &name, const QString &subject);
    [[nodiscard]] bool makeSigned(const QString &name, const QString &authority,
                                  const QString &subject, const QString &altNames);
    QString path(const QString &file) const;

    QString m_directory;
    QString m_error;
};
