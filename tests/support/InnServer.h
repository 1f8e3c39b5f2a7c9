#pragma once

#include "support/ServerProcess.h"
#include "support/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// A real INN (inn2) for one test, from a throwaway configuration and spool
// under the server's folder: innd on a free port of 127.0.0.1 (readers are
// handed to nnrpd, which offers STARTTLS), plus nnrpd as a daemon of its own
// speaking TLS from the first byte on a second port. Reading and posting are
// open to everyone; users added with addUser log in with AUTHINFO USER/PASS
// (checked by ckpasswd). 127.0.0.1 is no feeding peer, so the test's
// connections are readers like any client's; articles are fed with INN's
// own rnews over its local socket. The certificates come from a test
// authority made at start: clients trust certificates().caCertificates().
//
// It stops on every path: stop() and the destructor ask innd to shut down
// (ctlinnd shutdown) and then end the whole process group with SIGTERM
// (ServerProcess), and a crashed test's reaper kills the group.
class InnServer : public ServerProcess
{
public:
    using Certificate = TestCertificates::Kind;

    InnServer() = default;
    ~InnServer() override;

    // Before start.
    void addUser(const QString &user, const QString &password);
    // A group that exists at start; an empty description leaves it out of
    // LIST NEWSGROUPS.
    void addGroup(const QString &name, const QString &description = QString());

    // Writes the configuration, history and certificates and starts the
    // server; false with INN's own error (or openssl's) in errorString().
    [[nodiscard]] bool start(Certificate certificate = Certificate::Right);
    // ctlinnd shutdown, then SIGTERM to every process of the server.
    void stop();

    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return m_tlsPort; }
    const TestCertificates &certificates() const { return m_certificates; }
    QString configPath() const;

    // Feeds articles (LF line ends, each with its Newsgroups and Message-ID
    // headers) as one rnews batch, the way a peer's feed arrives; false with
    // rnews's error. INN numbers them in the order given.
    [[nodiscard]] bool feed(const QList<QByteArray> &articles);
    // Creates a group on the running server (ctlinnd newgroup) with its
    // description, as a new group appears on a real server.
    [[nodiscard]] bool createGroup(const QString &name, const QString &description);

    // Reads a group back over a connection of its own, as any reader would:
    // the article texts (LF line ends, unstuffed) by ascending number; an
    // empty list with errorString() set when the server cannot be read.
    QList<QByteArray> articles(const QString &group);

    // One fresh article text: headers From, Newsgroups, Subject, Message-ID
    // and Date, then body.
    static QByteArray article(const QString &groups, const QString &messageId,
                              const QString &subject, const QByteArray &body = "Body text.\n");

private:
    [[nodiscard]] bool innTool(const QString &tool, const QStringList &arguments,
                               const QByteArray &input = QByteArray(), QByteArray *output = nullptr);
    [[nodiscard]] bool writeFile(const QString &relative, const QByteArray &data);

    TestCertificates m_certificates;
    QMap<QString, QString> m_users;
    QList<QPair<QString, QString>> m_groups;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    bool m_started = false;
};
