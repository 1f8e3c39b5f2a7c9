#pragma once

// A throwaway GnuPG home for tests that run the real gpg: a short private
// directory (0700) under the test's TMPDIR with the agent's passphrase cache
// turned off, so a wrong passphrase after a right one really fails. The
// agent is stopped and the directory removed when the object goes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

class GnuPGHome
{
public:
    GnuPGHome() : m_directory(QDir::tempPath() + QStringLiteral("/g.XXXXXX"))
    {
        if (!m_directory.isValid())
            return;
        ::chmod(QFile::encodeName(m_directory.path()).constData(), 0700);
        QFile agent(m_directory.filePath(QStringLiteral("gpg-agent.conf")));
        if (agent.open(QIODevice::WriteOnly))
            agent.write("default-cache-ttl 0\nmax-cache-ttl 0\n");
    }

    ~GnuPGHome()
    {
        if (m_directory.isValid())
            gpgconf({QStringLiteral("--kill"), QStringLiteral("all")});
    }

    static bool gpgInstalled()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("gpg")).isEmpty();
    }

    bool isValid() const { return m_directory.isValid(); }
    QString path() const { return m_directory.path(); }

    // Runs gpg in this home; stdin is written and closed. The exit code, or
    // -1 when it did not run.
    int gpg(const QStringList &arguments, const QByteArray &input = QByteArray(),
            QByteArray *output = nullptr) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GNUPGHOME"), path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("gpg"), arguments);
        if (!process.waitForStarted(10000))
            return -1;
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            return -1;
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // An ed25519/cv25519 key pair (quick to make), protected when a
    // passphrase is given. Returns the primary key's fingerprint.
    QString generateKey(const QString &name, const QString &email,
                        const QString &passphrase = QString()) const
    {
        return generateKeyAt(name, email, passphrase, {}, "0");
    }

    // The same, made at a faked time (gpg's "20200101T000000" form; the
    // key's creation) and expiring as expiry says ("0", "1d", ...).
    QString generateKeyAt(const QString &name, const QString &email, const QString &passphrase,
                          const QString &fakedTime, const QByteArray &expiry) const
    {
        QByteArray parameters = "Key-Type: eddsa\nKey-Curve: ed25519\n"
                                "Subkey-Type: ecdh\nSubkey-Curve: cv25519\n"
                                "Name-Real: "
                + name.toUtf8() + "\nName-Email: " + email.toUtf8() + "\nExpire-Date: " + expiry
                + '\n';
        QStringList arguments{QStringLiteral("--batch")};
        if (!fakedTime.isEmpty())
            arguments << QStringLiteral("--faked-system-time") << fakedTime;
        if (passphrase.isEmpty()) {
            parameters += "%no-protection\n";
        } else {
            parameters += "Passphrase: " + passphrase.toUtf8() + '\n';
            arguments << QStringLiteral("--pinentry-mode") << QStringLiteral("loopback")
                      << QStringLiteral("--passphrase") << passphrase;
        }
        parameters += "%commit\n";
        arguments << QStringLiteral("--generate-key");
        if (gpg(arguments, parameters) != 0)
            return QString();
        return newestFingerprint();
    }

    // A key without a passphrase whose user id is exactly userId, which may
    // hold what a parameter file cannot (a line break). Its fingerprint.
    QString generateRawKey(const QString &userId) const
    {
        if (gpg({QStringLiteral("--batch"), QStringLiteral("--passphrase"), QString(),
                 QStringLiteral("--quick-generate-key"), userId, QStringLiteral("ed25519"),
                 QStringLiteral("sign"), QStringLiteral("never")})
            != 0)
            return QString();
        return newestFingerprint();
    }

    // The fingerprint of the key made last (the listing keeps the order in
    // which keys came).
    QString newestFingerprint() const
    {
        QByteArray listing;
        gpg({QStringLiteral("--batch"), QStringLiteral("--with-colons"),
             QStringLiteral("--list-keys")},
            QByteArray(), &listing);
        QString last;
        bool primary = false;
        for (const QByteArray &line : listing.split('\n')) {
            if (line.startsWith("pub:"))
                primary = true;
            else if (line.startsWith("fpr:") && primary)
                last = QString::fromLatin1(line.split(':').value(9));
            if (!line.startsWith("pub:"))
                primary = false;
        }
        return last;
    }

    QByteArray exportKey(const QString &fingerprint) const
    {
        QByteArray key;
        gpg({QStringLiteral("--batch"), QStringLiteral("--armor"), QStringLiteral("--export"),
             fingerprint},
            QByteArray(), &key);
        return key;
    }

    bool importKey(const QByteArray &key) const
    {
        return gpg({QStringLiteral("--batch"), QStringLiteral("--import")}, key) == 0;
    }

    // Revokes a key of this home with the certificate gpg made with it.
    bool revokeKey(const QString &fingerprint) const
    {
        QFile file(m_directory.filePath(QStringLiteral("openpgp-revocs.d/") + fingerprint
                                        + QStringLiteral(".rev")));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // The stored certificate is disarmed with a leading colon.
        QByteArray certificate = file.readAll();
        certificate.replace(":-----BEGIN PGP PUBLIC KEY BLOCK-----",
                            "-----BEGIN PGP PUBLIC KEY BLOCK-----");
        return importKey(certificate);
    }

    // Clear-signs text as the key with that fingerprint, at a faked time
    // when one is given.
    QByteArray clearSign(const QByteArray &text, const QString &fingerprint,
                         const QString &fakedTime = QString()) const
    {
        QStringList arguments{QStringLiteral("--batch"), QStringLiteral("--local-user"),
                              fingerprint};
        if (!fakedTime.isEmpty())
            arguments << QStringLiteral("--faked-system-time") << fakedTime;
        arguments << QStringLiteral("--clearsign");
        QByteArray signedText;
        if (gpg(arguments, text, &signedText) != 0)
            return QByteArray();
        return signedText;
    }

    // Makes the user trust the key's owner ultimately, as with their own.
    bool trustUltimately(const QString &fingerprint) const
    {
        return gpg({QStringLiteral("--batch"), QStringLiteral("--import-ownertrust")},
                   fingerprint.toLatin1() + ":6:\n")
                == 0;
    }

    QString fingerprint(const QString &email) const
    {
        QByteArray listing;
        gpg({QStringLiteral("--batch"), QStringLiteral("--with-colons"),
             QStringLiteral("--list-keys"), QLatin1Char('<') + email + QLatin1Char('>')},
            QByteArray(), &listing);
        for (const QByteArray &line : listing.split('\n')) {
            if (line.startsWith("fpr:"))
                return QString::fromLatin1(line.split(':').value(9));
        }
        return QString();
    }

    void gpgconf(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GNUPGHOME"), path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("gpgconf"), arguments);
        process.waitForFinished(10000);
    }

private:
    QTemporaryDir m_directory;
};
