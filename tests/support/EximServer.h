#pragma once

#include "support/ServerProcess.h"
#include "support/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// A real exim (exim4-daemon-light) for one test, from a throwaway
// configuration on free ports of 127.0.0.1. It never relays: every accepted
// recipient is delivered into a maildir of its own under the server's
// folder, named after the whole address in lower case, so a test sees
// exactly who got what. It logs in users from a file of plain passwords
// with CRAM-MD5, PLAIN and LOGIN, and every port but openPort() refuses
// MAIL FROM without a login (530).
//
// Refusals a test can ask for by recipient:
//   - local part "refused": 550 to RCPT TO;
//   - local part "later": 451 to RCPT TO;
//   - local part "reject-data": accepted, then 554 after the data;
//   - a message over sizeLimit bytes: 552 after the data;
//   - a wrong password: 535.
class EximServer : public ServerProcess
{
public:
    using Certificate = TestCertificates::Kind;

    struct Options
    {
        Certificate certificate = Certificate::Right;
        qint64 sizeLimit = 50 << 20;
        // Accepted messages stay in the spool instead of being delivered
        // (benchmarks measure the conversation, not the delivery).
        bool queueOnly = false;
    };

    EximServer() = default;
    ~EximServer() override;

    // Users must be added before start.
    void addUser(const QString &user, const QString &password);
    // Gives an address a maildir of its own (after start); mail to an
    // address without one lands in the mailbox "other", so a test sees a
    // message that went to someone it did not expect.
    [[nodiscard]] bool addMailbox(const QString &address);
    [[nodiscard]] bool start(const Options &options);
    [[nodiscard]] bool start() { return start(Options()); }

    // STARTTLS offered, CRAM-MD5, PLAIN and LOGIN advertised.
    quint16 plainPort() const { return m_ports.value(QStringLiteral("plain")); }
    // TLS from the first byte, all three mechanisms.
    quint16 tlsPort() const { return m_ports.value(QStringLiteral("tls")); }
    // STARTTLS offered; only PLAIN, or only LOGIN, advertised.
    quint16 plainOnlyPort() const { return m_ports.value(QStringLiteral("plainonly")); }
    quint16 loginOnlyPort() const { return m_ports.value(QStringLiteral("loginonly")); }
    // No login needed and none advertised; STARTTLS offered.
    quint16 openPort() const { return m_ports.value(QStringLiteral("open")); }
    const TestCertificates &certificates() const { return m_certificates; }

    // The texts delivered to an address ("other" for the rest), in
    // delivery order; empty when none arrived.
    QList<QByteArray> messages(const QString &address) const;
    // Waits until the address holds count messages (deliveries run in
    // processes of their own, after the client got its 250); false after
    // timeoutMs.
    bool waitForMessages(const QString &address, int count, int timeoutMs = 20000) const;
    // Every address that received something, sorted.
    QStringList mailboxes() const;
    // Lines of exim's main log.
    QByteArray mainLog() const;

private:
    QString mailDir() const;

    TestCertificates m_certificates;
    QMap<QString, QString> m_users;
    QMap<QString, quint16> m_ports;
};
