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
        QByteArray parameters = "Key-Type: eddsa\nKey-Curve: ed25519\n"
                                "Subkey-Type: ecdh\nSubkey-Curve: cv25519\n"
                                "Name-Real: "
                + name.toUtf8() + "\nName-Email: " + email.toUtf8() + "\nExpire-Date: 0\n";
        QStringList arguments{QStringLiteral("--batch")};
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
        return fingerprint(email);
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
