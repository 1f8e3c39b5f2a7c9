#include "app/TrustedAuthorities.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The names OpenSSL's hashed-directory lookup opens for certificates
// ("HASH.r N" files hold revocation lists, not authorities).
bool isHashedCertificateName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    return pattern.match(name).hasMatch();
}

QList<QSslCertificate> certificatesInFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

QList<QSslCertificate> certificatesInDirectories(const QString &list)
{
    QList<QSslCertificate> certificates;
    for (const QString &directory : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Readable,
                                                            QDir::Name);
        for (const QString &name : names) {
            if (isHashedCertificateName(name))
                certificates += certificatesInFile(QDir(directory).filePath(name));
        }
    }
    return certificates;
}

} // namespace

QList<QSslCertificate> environmentAuthorities()
{
    struct Cache
    {
        bool filled = false;
        QByteArray file;
        QByteArray directories;
        QList<QSslCertificate> authorities;
    };
    static Cache cache;

    const QByteArray file = qgetenv("SSL_CERT_FILE");
    const QByteArray directories = qgetenv("SSL_CERT_DIR");
    if (cache.filled && cache.file == file && cache.directories == directories)
        return cache.authorities;

    // A directory often holds the same authority under several names, and
    // the file may repeat one of them: one copy of each is enough.
    QList<QSslCertificate> authorities;
    for (const QSslCertificate &certificate :
         certificatesInFile(QFile::decodeName(file))
                 + certificatesInDirectories(QFile::decodeName(directories))) {
        if (!certificate.isNull() && !authorities.contains(certificate))
            authorities.append(certificate);
    }
    cache = Cache{true, file, directories, authorities};
    return authorities;
}
