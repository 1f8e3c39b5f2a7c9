// A private authority given the way OpenSSL programs take one, through
// SSL_CERT_FILE or SSL_CERT_DIR, and nothing else: a POP3 transfer over TLS
// to a real Dovecot whose certificate that authority signed.

#include "accounts/Account.h"
#include "app/Config.h"
#include "protocols/TSocket.h"
#include "protocols/pop3/POPFetcher.h"
#include "store/Group.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"
#include "support/MemoryPasswordStore.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// The user and its password are set up on both servers and used by the account in each row, so the
// login is the same everywhere and only certificate and trust vary.
const QString Password = QStringLiteral("trust-secret");
const QString User = QStringLiteral("tina");

// How the test authority reaches the program.
enum class Trust {
    None, // neither variable
    File, // SSL_CERT_FILE names its PEM file
    HashedDirectory, // SSL_CERT_DIR names a folder "openssl rehash" prepared
    UnhashedDirectory, // SSL_CERT_DIR names a folder where it lies under its own name
};

// An empty value removes the variable instead of setting it to an empty string, so a row that
// leaves a path empty runs with that variable absent. encodeName() turns the path into the bytes
// the file system expects.
void setVariable(const char *name, const QString &value)
{
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, QFile::encodeName(value));
}
} // namespace

// Two Dovecot servers live as long as the class, one per kind of certificate, while the store and
// the accounts start afresh for each data row. A row picks a server and a way to name its
// authority in the environment, then fetches one message and compares how the transfer ended with
// what it expects.
class TestTrustedAuthorities : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No authority reaches the sockets but through the environment.
        TSocket::clearTrustedCertificates();
        QVERIFY(loadConfig(false));
        QVERIFY(m_folders.isValid());
        for (DovecotServer *server : {&m_right, &m_wrongHost}) {
            server->addUser(User, Password);
            const auto certificate = server == &m_right ? DovecotServer::Certificate::Right
                                                        : DovecotServer::Certificate::WrongHost;
            QVERIFY2(server->start(certificate), qPrintable(server->errorString()));
        }
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
    }

    void cleanup()
    {
        // The fetchers go first, since each was built on one of the accounts cleared next. QTest
        // runs this also after a row that stopped at a failed check, so no variable leaks into the
        // following row.
        m_fetchers.clear();
        Account::clearAll();
        qunsetenv("SSL_CERT_FILE");
        qunsetenv("SSL_CERT_DIR");
    }

    void authorityFromEnvironment_data()
    {
        QTest::addColumn<bool>("wrongHost");
        QTest::addColumn<int>("trust");
        QTest::addColumn<bool>("succeeds");
        // What the failure says, in the socket's words.
        QTest::addColumn<QString>("errorPart");

        // Rows that succeed leave the error part empty, as the test returns before reading it. A
        // failing row has to give a text, because every string contains the empty one.
        QTest::newRow("authority in SSL_CERT_FILE")
                << false << int(Trust::File) << true << QString();
        QTest::newRow("authority in a hashed SSL_CERT_DIR")
                << false << int(Trust::HashedDirectory) << true << QString();
        QTest::newRow("neither variable: unknown authority")
                << false << int(Trust::None) << false << QStringLiteral("certificate");
        // OpenSSL looks a hashed folder up by name only.
        QTest::newRow("SSL_CERT_DIR without hashed names: unknown authority")
                << false << int(Trust::UnhashedDirectory) << false
                << QStringLiteral("certificate");
        QTest::newRow("wrong host name, authority in SSL_CERT_FILE")
                << true << int(Trust::File) << false << QStringLiteral("host name");
        QTest::newRow("wrong host name, authority in a hashed SSL_CERT_DIR")
                << true << int(Trust::HashedDirectory) << false << QStringLiteral("host name");
    }

    void authorityFromEnvironment()
    {
        QFETCH(bool, wrongHost);
        QFETCH(int, trust);
        QFETCH(bool, succeeds);
        QFETCH(QString, errorPart);

        DovecotServer &server = wrongHost ? m_wrongHost : m_right;
        // Asked of the chosen server, so the wrong-host rows trust the right authority too and the
        // name alone is left to fail.
        const QString authority = server.certificates().caCertificatePath();
        QString file;
        QString directory;
        switch (Trust(trust)) {
        case Trust::None:
            break;
        case Trust::File:
            file = authority;
            break;
        case Trust::HashedDirectory:
            directory = authorityFolder(authority, QTest::currentDataTag(), true);
            QVERIFY(!directory.isEmpty());
            break;
        case Trust::UnhashedDirectory:
            directory = authorityFolder(authority, QTest::currentDataTag(), false);
            QVERIFY(!directory.isEmpty());
            break;
        }
        // Both variables are written for each row, and the one its case left empty is unset. This
        // has to come before the fetcher connects.
        setVariable("SSL_CERT_FILE", file);
        setVariable("SSL_CERT_DIR", directory);

        // The tag makes the subject differ from row to row, so finding it in the inbox proves that
        // this row's message arrived.
        const QByteArray subject = QByteArray("trusted-") + QTest::currentDataTag();
        QVERIFY2(server.deliver(User, "From: a@example.org\nSubject: " + subject + "\n\nbody\n"),
                 qPrintable(server.errorString()));
        AccountSettings settings;
        settings.name = User;
        settings.type = Account::Pop3;
        settings.host = QStringLiteral("localhost");
        settings.port = server.pop3sPort();
        settings.user = User;
        settings.password = Password;
        settings.flags = Account::Encrypt | Account::EncryptAtConnect | Account::DeleteFromServer;
        auto *account = new Account(settings);

        // Held by the member, not by a local: a failed check returns at once, and the fetcher then
        // lives on until cleanup().
        m_fetchers.push_back(std::make_unique<POPFetcher>(account, Group::inbox()));
        POPFetcher *fetcher = m_fetchers.back().get();
        FetcherRecorder recorder(fetcher);
        // Queued, so the fetcher starts only when waitForEnd() runs the event loop, with the
        // recorder already attached.
        QMetaObject::invokeMethod(fetcher, &POPFetcher::start, Qt::QueuedConnection);
        QVERIFY(recorder.waitForEnd());

        const QList<QByteArray> stored = groupMessageTexts(Group::inbox());
        if (succeeds) {
            QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
            QCOMPARE(stored.size(), 1);
            QVERIFY2(stored.constFirst().contains(subject), stored.constFirst().constData());
            return;
        }
        QCOMPARE(recorder.fatalReason(), FetchConnectFailed);
        QVERIFY2(recorder.fatalText().contains(errorPart, Qt::CaseInsensitive),
                 qPrintable(recorder.fatalText()));
        QCOMPARE(stored.size(), 0);
        // The message the client never reached is still on the server.
        QVERIFY(!server.messages(User).isEmpty());
        // The server outlives the row. A message left here would add to the one that a later
        // successful row counts, and would let a later refused row pass the check above on old
        // mail.
        QVERIFY(server.doveadm({QStringLiteral("expunge"), QStringLiteral("-u"), User,
                                QStringLiteral("mailbox"), QStringLiteral("INBOX"),
                                QStringLiteral("all")}));
    }

private:
    // A folder holding only the authority: under its subject-hash name
    // ("openssl rehash") or under its own file name. Empty on failure.
    QString authorityFolder(const QString &authority, const char *tag, bool hashed)
    {
        // The tags hold blanks and some a colon, so the folder is named by their hex form: a tag
        // starting with "au" gives a name starting with 6175. Each row gets its own folder, which
        // the copy below needs, as QFile::copy() refuses to overwrite.
        const QString folder = m_folders.filePath(QString::fromLatin1(QByteArray(tag).toHex()));
        if (!QDir().mkpath(folder)
            || !QFile::copy(authority, QDir(folder).filePath(QStringLiteral("test-ca.pem"))))
            return QString();
        if (!hashed)
            return folder;
        QProcess rehash;
        rehash.start(QStringLiteral("openssl"), {QStringLiteral("rehash"), folder});
        // waitForFinished() also returns false when openssl could not be started, so a machine
        // without the tool ends here with an empty path, which the caller's check reports.
        if (!rehash.waitForFinished(30000) || rehash.exitCode() != 0) {
            qWarning() << rehash.readAllStandardError();
            return QString();
        }
        return folder;
    }

    QTemporaryDir m_folders;
    DovecotServer m_right;
    DovecotServer m_wrongHost;
    MemoryPasswordStore m_keyring;
    std::vector<std::unique_ptr<POPFetcher>> m_fetchers;
};

QUILLOMAR_TEST_MAIN(TestTrustedAuthorities)
#include "tst_TrustedAuthorities.moc"
