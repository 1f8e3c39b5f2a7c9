#pragma once

#include "support/ServerProcess.h"
#include "support/TestCertificates.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A real OpenLDAP slapd for one test, from a throwaway slapd.conf and an
// mdb database under the server's folder, on free ports of 127.0.0.1: a
// plain port that offers StartTLS and a port that speaks TLS from the first
// byte. The directory's suffix is baseDn(); people go below peopleDn(),
// loaded with slapadd before the daemon starts. Everyone may read every
// entry but the passwords; the administrator rootDn() binds with
// rootPassword(). The server sets no size limit of its own, so a client's
// limit is the one that counts. The certificates come from a test authority
// made at start: clients trust certificates().caCertificatePath().
//
// It stops on every path: stop() and the destructor end the process group
// (ServerProcess), and a crashed test's reaper kills it.
class SlapdServer : public ServerProcess
{
public:
    // The certificates' own kinds, and one more.
    enum class Certificate {
        Right = int(TestCertificates::Kind::Right),
        WrongHost = int(TestCertificates::Kind::WrongHost),
        UnknownAuthority = int(TestCertificates::Kind::UnknownAuthority),
        NoTls, // no TLS at all: StartTLS is refused and there is no TLS port
    };

    // One person as the directory holds it (objectClass inetOrgPerson);
    // attributes with values, in the order given, beside uid and cn.
    struct Person
    {
        QString uid;
        QList<QPair<QString, QString>> attributes;
    };

    SlapdServer() = default;
    ~SlapdServer() override;

    // Before start.
    void addPerson(const Person &person);
    // Before start: any LDIF records (after the suffix and the people's
    // folder, which are always there).
    void addLdif(const QByteArray &ldif);

    // Writes the configuration, the certificates and the directory and
    // starts slapd; false with slapd's own words (or openssl's, slapadd's)
    // in errorString().
    [[nodiscard]] bool start(Certificate certificate = Certificate::Right);

    quint16 port() const { return m_port; }
    // 0 without TLS.
    quint16 tlsPort() const { return m_tlsPort; }
    const TestCertificates &certificates() const { return m_certificates; }
    // What slapd logged so far: one line per operation (BIND, SRCH,
    // ABANDON, RESULT...).
    QByteArray log() const;

    static QString baseDn() { return QStringLiteral("dc=example,dc=org"); }
    static QString peopleDn() { return QStringLiteral("ou=people,dc=example,dc=org"); }
    static QString rootDn() { return QStringLiteral("cn=admin,dc=example,dc=org"); }
    static QString rootPassword() { return QStringLiteral("directory secret"); }

    // One "name: value" LDIF line, base64 ("name:: ...") when the value is
    // not plain ASCII, as LDIF requires.
    static QByteArray ldifLine(const QString &name, const QString &value);
    static QByteArray personLdif(const Person &person);

private:
    TestCertificates m_certificates;
    QByteArray m_ldif;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
};
