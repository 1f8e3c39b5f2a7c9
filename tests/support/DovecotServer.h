#pragma once

#include "support/ServerProcess.h"
#include "support/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// A real Dovecot (dovecot-pop3d, dovecot-imapd) for one test, from a
// throwaway configuration: passwd-file users with plain passwords (so APOP
// and CRAM-MD5 work), maildirs under the server's folder, and for POP3 and
// IMAP each a plain listener (STARTTLS offered) and a TLS-at-connect one,
// all on free ports of 127.0.0.1. The TLS certificate comes from a test
// authority made with openssl at start: clients trust certificates().
// caCertificates() and nothing else.
class DovecotServer : public ServerProcess
{
public:
    // Which certificate the server shows.
    using Certificate = TestCertificates::Kind;

    DovecotServer() = default;
    ~DovecotServer() override;

    // Users must be added before start.
    void addUser(const QString &user, const QString &password);
    // Writes the configuration and certificates and starts Dovecot; false
    // with Dovecot's own error (or openssl's) in errorString().
    [[nodiscard]] bool start(Certificate certificate = Certificate::Right);
    // Before start: IMAP login and mail processes stay running and serve
    // one connection after another, as a busy server's do, instead of
    // being started for each connection. For benchmarks that reconnect
    // often, where that start-up is the server's cost, not the client's.
    void setWarmProcesses(bool on) { m_warmProcesses = on; }
    // Before start: every IMAP command a session finishes is logged with
    // its arguments ("imap(<user>)<pid><session>: Debug: Command finished:
    // UID FETCH 51:100 (...)"), for tests that check what a client asked.
    void setLogCommands(bool on) { m_logCommands = on; }
    // Before start: mailboxes kept in Dovecot's own indexed format instead
    // of maildir. A maildir session reads the whole mailbox's file list
    // before its first message, so a client that reconnects often pays the
    // server a cost growing with the mailbox; busy servers avoid that, and
    // benchmarks that time the client should too.
    void setIndexedMailboxes(bool on)
    {
        m_format = on ? MailboxFormat::SingleDbox : MailboxFormat::Maildir;
    }
    // Before start: how the mailboxes are kept. Maildir (the default), one
    // file per message; sdbox, Dovecot's indexed format with a file per
    // message (setIndexedMailboxes); mdbox, its indexed format with many
    // messages per file, the one that suits large mailboxes best.
    enum class MailboxFormat { Maildir, SingleDbox, MultiDbox };
    void setMailboxFormat(MailboxFormat format) { m_format = format; }
    // Before start: the hierarchy separator the server names in LIST
    // replies; empty keeps Dovecot's default ("." with maildir).
    void setHierarchySeparator(const QString &separator) { m_separator = separator; }

    quint16 pop3Port() const { return m_ports.value(QStringLiteral("pop3")); }
    quint16 pop3sPort() const { return m_ports.value(QStringLiteral("pop3s")); }
    quint16 imapPort() const { return m_ports.value(QStringLiteral("imap")); }
    quint16 imapsPort() const { return m_ports.value(QStringLiteral("imaps")); }
    const TestCertificates &certificates() const { return m_certificates; }

    // Puts one message (LF or CR LF line ends) into a user's mailbox, the
    // way mail delivery would; false with doveadm's error.
    [[nodiscard]] bool deliver(const QString &user, const QByteArray &message,
                               const QString &mailbox = QStringLiteral("INBOX"));
    // Puts many messages (LF line ends) into a user's inbox at once, as
    // maildir files, the way a delivery agent does, without a tool run per
    // message; false with the reason.
    [[nodiscard]] bool fillInbox(const QString &user, const QList<QByteArray> &messages);
    // The texts of the messages in a mailbox, in mailbox order; an empty
    // list when doveadm fails (errorString says why).
    QList<QByteArray> messages(const QString &user,
                               const QString &mailbox = QStringLiteral("INBOX"));
    // Runs "doveadm -c CONF <arguments>" as a second client would (flags,
    // expunge, mailbox create, update, list...); false with its error.
    [[nodiscard]] bool doveadm(const QStringList &arguments, QByteArray *output = nullptr);
    // The names of a user's mailboxes as doveadm lists them (UTF-8); empty
    // when doveadm fails.
    QStringList mailboxes(const QString &user);
    // The flags doveadm reports for one message, e.g. "\\Seen \\Flagged".
    QString flagsOf(const QString &user, const QString &mailbox, quint32 uid);
    // The UIDs of a mailbox in mailbox order; empty when doveadm fails.
    QList<quint32> uids(const QString &user, const QString &mailbox = QStringLiteral("INBOX"));
    QString configPath() const;
    QString logPath() const;

private:
    TestCertificates m_certificates;
    QMap<QString, QString> m_users;
    bool m_warmProcesses = false;
    bool m_logCommands = false;
    QString m_separator;
    MailboxFormat m_format = MailboxFormat::Maildir;
    QMap<QString, quint16> m_ports;
};
