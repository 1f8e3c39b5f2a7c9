/*
 * Makes two test authorities and three server certificates by running the openssl program, then
 * hands out their file paths. create() must succeed before the paths are of use: it sets
 * m_directory, from which path() derives every file name. The certificates differ in one respect
 * at a time, either the names they hold or the authority that signed them, so a test can tell
 * which check refused a connection. A failing step leaves its reason in m_error.
 */
#include "support/TestCertificates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>

namespace {
// In milliseconds. openssl() applies it once to the start and once to the run, so one command may
// take up to twice this long.
const int OpensslTimeout = 60000;
} // namespace

bool TestCertificates::create(const QString &directory)
{
    m_directory = directory;
    // Clears the message of an earlier failed call, so that errorString() speaks of this one.
    m_error.clear();
    if (!QDir().mkpath(directory)) {
        m_error = QStringLiteral("cannot create %1").arg(directory);
        return false;
    }

    QString names = QStringLiteral("DNS:localhost,IP:127.0.0.1,IP:::1");
    const QString host = QHostInfo::localHostName();
    // Only a name that is a plain DNS label sequence can go into the
    // extension text without quoting.
    static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz"
                                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-");
    // localhost is already in the list. A host called "pc-7.lan" adds ",DNS:pc-7.lan", while
    // "build_1" is left out for its underscore; the certificate is then made without the host's
    // name.
    bool plain = !host.isEmpty() && host != QLatin1String("localhost");
    for (const QChar c : host)
        plain = plain && allowed.contains(c);
    if (plain)
        names += QStringLiteral(",DNS:") + host;

    // The order matters: makeSigned() reads the .pem and .key files its authority left behind. The
    // chain stops at the first failure, so m_error keeps the message of the step that failed.
    return makeAuthority(QStringLiteral("ca"), QStringLiteral("/CN=Quillomar Test CA"))
            && makeAuthority(QStringLiteral("stranger-ca"),
                             QStringLiteral("/CN=Quillomar Untrusted CA"))
            && makeSigned(QStringLiteral("server"), QStringLiteral("ca"),
                          QStringLiteral("/CN=localhost"), names)
            && makeSigned(QStringLiteral("wrong-host"), QStringLiteral("ca"),
                          QStringLiteral("/CN=wrong-host.invalid"),
                          QStringLiteral("DNS:wrong-host.invalid"))
            && makeSigned(QStringLiteral("stranger"), QStringLiteral("stranger-ca"),
                          QStringLiteral("/CN=localhost"), names);
}

QString TestCertificates::path(const QString &file) const
{
    // Until create() has run, m_directory is empty and the result points into the root folder, as
    // in "/ca.pem".
    return m_directory + QLatin1Char('/') + file;
}

QString TestCertificates::caCertificatePath() const
{
    return path(QStringLiteral("ca.pem"));
}

QString TestCertificates::serverCertificatePath() const
{
    return path(QStringLiteral("server.pem"));
}

QString TestCertificates::serverKeyPath() const
{
    return path(QStringLiteral("server.key"));
}

QString TestCertificates::wrongHostCertificatePath() const
{
    return path(QStringLiteral("wrong-host.pem"));
}

QString TestCertificates::wrongHostKeyPath() const
{
    return path(QStringLiteral("wrong-host.key"));
}

QString TestCertificates::strangerCertificatePath() const
{
    return path(QStringLiteral("stranger.pem"));
}

QString TestCertificates::strangerKeyPath() const
{
    return path(QStringLiteral("stranger.key"));
}

TestCertificates::Files TestCertificates::serverFiles(Kind kind) const
{
    switch (kind) {
    case Kind::WrongHost:
        return {wrongHostCertificatePath(), wrongHostKeyPath()};
    case Kind::UnknownAuthority:
        return {strangerCertificatePath(), strangerKeyPath()};
    // Right leaves the switch for the common return below, which also serves a number cast to Kind
    // that matches none of the names.
    case Kind::Right:
        break;
    }
    return {serverCertificatePath(), serverKeyPath()};
}

QList<QSslCertificate> TestCertificates::caCertificates() const
{
    // Read from disk on each call; the list is empty when the file is missing. The stranger's
    // authority is not included, which is what makes its certificate untrusted.
    return QSslCertificate::fromPath(caCertificatePath(), QSsl::Pem);
}

bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    // openssl writes its complaints to standard error; merging the channels brings them into the
    // readAll() that builds the message below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(OpensslTimeout)) {
        m_error = QStringLiteral("cannot start openssl: ") + process.errorString();
        return false;
    }
    // With its input closed, an openssl that asks for something meets end of file instead of
    // waiting for the timeout.
    process.closeWriteChannel();
    // Covers three failures: still running at the timeout, ended by a crash, or ended with a code
    // other than 0. The exit code means something only after a normal exit, hence the order.
    if (!process.waitForFinished(OpensslTimeout) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // Both texts go through one arg() call, so a "%1" inside the arguments or openssl's output
        // is not taken for a place to fill.
        m_error = QStringLiteral("openssl %1 failed: %2")
                          .arg(arguments.join(QLatin1Char(' ')),
                               QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

// One command makes both the key and a self-signed certificate, as name.key and name.pem. -nodes
// leaves the key unencrypted, so no passphrase is asked for here or when makeSigned() signs with
// it. CA:TRUE and keyCertSign are what allow clients to accept certificates it signed.
bool TestCertificates::makeAuthority(const QString &name, const QString &subject)
{
    // EC keys: made in milliseconds, where RSA keys would slow every test.
    return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), path(name + QStringLiteral(".key")),
                    QStringLiteral("-out"), path(name + QStringLiteral(".pem")),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), subject,
                    QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                    QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

bool TestCertificates::makeSigned(const QString &name, const QString &authority,
                                  const QString &subject, const QString &altNames)
{
    const QString request = path(name + QStringLiteral(".csr"));
    const QString extensions = path(name + QStringLiteral(".ext"));
    QFile file(extensions);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write("basicConstraints=CA:FALSE\n"
                      "keyUsage=critical,digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth\n"
                      "subjectAltName="
                      + altNames.toLatin1() + "\n")
                < 0) {
        m_error = QStringLiteral("cannot write %1").arg(extensions);
        return false;
    }
    // Flushes the text to disk; openssl opens this file by name and could otherwise find it empty.
    file.close();

    // The serial is the clock in milliseconds, which needs no serial file beside the authority.
    // Other openssl runs lie between two signings by one authority, so the clock has moved on and
    // their serials differ.
    return openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), path(name + QStringLiteral(".key")),
                    QStringLiteral("-out"), request, QStringLiteral("-subj"), subject})
            && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        request, QStringLiteral("-CA"), path(authority + QStringLiteral(".pem")),
                        QStringLiteral("-CAkey"), path(authority + QStringLiteral(".key")),
                        QStringLiteral("-set_serial"),
                        QString::number(QDateTime::currentMSecsSinceEpoch()),
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                        extensions, QStringLiteral("-out"), path(name + QStringLiteral(".pem"))});
}
