/*
 * Builds a one-test slapd folder and starts the daemon on it. addPerson() and addLdif() only
 * gather LDIF text in m_ldif, and start() consumes it, so they have no effect on a directory that
 * is already loaded. start() works in a fixed order: certificates, database folder, slapd.conf,
 * slapadd, then the daemon, since each step reads files the earlier ones left under base(). Its
 * failures end it at once with false.
 */
#include "support/SlapdServer.h"

#include "app/SafeFile.h"

#include <QDir>
#include <QFile>

namespace {
// start() fills the @...@ marks. slapd applies the first access rule that matches, so the
// userPassword rule must stay above the general one, or passwords would become readable.
const char ConfigTemplate[] = R"(# Throwaway configuration of one test.
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
# Active Directory's names ("company"), as some directories use them;
# msuser builds on nis.
include /etc/ldap/schema/nis.schema
include /etc/ldap/schema/msuser.schema
pidfile @BASE@/slapd.pid
argsfile @BASE@/slapd.args
modulepath /usr/lib/ldap
moduleload back_mdb
sizelimit unlimited
@TLS@
database mdb
maxsize 268435456
suffix "@SUFFIX@"
rootdn "@ROOTDN@"
rootpw "@ROOTPW@"
directory @BASE@/db
access to attrs=userPassword by anonymous auth by self read by * none
access to * by * read
)";

// Takes the place of @TLS@ in ConfigTemplate; without TLS that mark becomes an empty line.
const char TlsTemplate[] = R"(TLSCACertificateFile @CA@
TLSCertificateFile @CERT@
TLSCertificateKeyFile @KEY@)";

// The full path is used because an ordinary user's PATH often lacks the sbin folders.
QString slapdTool(const QString &name)
{
    return QStringLiteral("/usr/sbin/") + name;
}
} // namespace

SlapdServer::~SlapdServer()
{
    stop();
}

QByteArray SlapdServer::ldifLine(const QString &name, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    // In LDIF a leading space, colon or '<' changes how the value is read, and a trailing space is
    // easily lost. Such values go out as base64: cn with the value " a" becomes "cn:: IGE=". An
    // empty value stays in the plain form.
    bool safe = !bytes.startsWith(' ') && !bytes.startsWith(':') && !bytes.startsWith('<')
            && !bytes.endsWith(' ');
    for (const char c : bytes)
        safe = safe && c > 0 && c != '\n' && c != '\r';
    if (safe)
        return name.toUtf8() + ": " + bytes + '\n';
    return name.toUtf8() + ":: " + bytes.toBase64() + '\n';
}

QByteArray SlapdServer::personLdif(const Person &person)
{
    QByteArray record = ldifLine(QStringLiteral("dn"),
                                 QStringLiteral("uid=%1,%2").arg(person.uid, peopleDn()));
    // extensibleObject lets the entry carry attributes that inetOrgPerson does not list, so a test
    // may give a person any attribute the loaded schemas define.
    record += "objectClass: inetOrgPerson\nobjectClass: extensibleObject\n";
    record += ldifLine(QStringLiteral("uid"), person.uid);
    record += ldifLine(QStringLiteral("cn"), person.uid);
    bool hasSurname = false;
    for (const auto &attribute : person.attributes) {
        // Attribute names ignore case in LDAP, so "SN" counts as a surname too and no second one
        // is added.
        hasSurname = hasSurname || attribute.first.compare(u"sn", Qt::CaseInsensitive) == 0;
        record += ldifLine(attribute.first, attribute.second);
    }
    // inetOrgPerson needs a surname.
    if (!hasSurname)
        record += ldifLine(QStringLiteral("sn"), person.uid);
    // The blank line ends the record; without it the next dn would run into this entry.
    return record + '\n';
}

QByteArray SlapdServer::log() const
{
    QFile file(base() + QStringLiteral("/daemon.out"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SlapdServer::addPerson(const Person &person)
{
    m_ldif += personLdif(person);
}

void SlapdServer::addLdif(const QByteArray &ldif)
{
    m_ldif += ldif;
    // Records are parted by a blank line. Text ending in a single newline gets the second one
    // here, so that a following addPerson() starts a new record.
    if (!m_ldif.endsWith("\n\n"))
        m_ldif += '\n';
}

bool SlapdServer::start(Certificate certificate)
{
    if (base().isEmpty())
        return false;
    if (!QFile::exists(slapdTool(QStringLiteral("slapd")))) {
        setError(QStringLiteral("slapd is not installed (scripts/install-deps.sh installs it)"));
        return false;
    }
    QString tls;
    if (certificate != Certificate::NoTls) {
        if (!m_certificates.create(base() + QStringLiteral("/certs"))) {
            setError(QStringLiteral("openssl: ") + m_certificates.errorString());
            return false;
        }
        // The cast holds because the first three Certificate values are defined from the Kind
        // values. NoTls has no Kind and must not get here.
        const auto [cert, key] =
                m_certificates.serverFiles(TestCertificates::Kind(int(certificate)));
        tls = QString::fromLatin1(TlsTemplate);
        tls.replace(QStringLiteral("@CA@"), m_certificates.caCertificatePath());
        tls.replace(QStringLiteral("@CERT@"), cert);
        tls.replace(QStringLiteral("@KEY@"), key);
    }
    // The mdb backend does not make its own folder, so this must come before slapadd.
    if (!QDir().mkpath(base() + QStringLiteral("/db"))) {
        setError(QStringLiteral("cannot make %1/db").arg(base()));
        return false;
    }
    QString config = QString::fromLatin1(ConfigTemplate);
    config.replace(QStringLiteral("@TLS@"), tls);
    config.replace(QStringLiteral("@BASE@"), base());
    config.replace(QStringLiteral("@SUFFIX@"), baseDn());
    config.replace(QStringLiteral("@ROOTDN@"), rootDn());
    config.replace(QStringLiteral("@ROOTPW@"), rootPassword());
    const QString configPath = base() + QStringLiteral("/slapd.conf");
    QString error;
    if (!writeFileAtomically(configPath, config.toUtf8(), &error)) {
        setError(error);
        return false;
    }

    // Parents come before children: the suffix, then the people's folder, then the gathered
    // records that hang below them.
    const QByteArray ldif = "dn: " + baseDn().toUtf8()
            + "\nobjectClass: dcObject\nobjectClass: organization\ndc: example\no: Example\n\n"
              "dn: "
            + peopleDn().toUtf8() + "\nobjectClass: organizationalUnit\nou: people\n\n" + m_ldif;
    // Quick mode: the whole directory is loaded in one go and checked by
    // nothing but the schema, as a restore would.
    if (!runTool(slapdTool(QStringLiteral("slapadd")),
                 {QStringLiteral("-q"), QStringLiteral("-f"), configPath}, ldif))
        return false;

    m_port = freePort();
    QString urls = QStringLiteral("ldap://127.0.0.1:%1/").arg(m_port);
    QList<quint16> ports{m_port};
    if (certificate != Certificate::NoTls) {
        m_tlsPort = freePort();
        urls += QStringLiteral(" ldaps://127.0.0.1:%1/").arg(m_tlsPort);
        ports.append(m_tlsPort);
    }
    // -d keeps slapd in the foreground; level "stats" logs each operation
    // (BIND, SRCH, ABANDON...) to daemon.out for tests that check them.
    return startDaemon(slapdTool(QStringLiteral("slapd")),
                       {QStringLiteral("-d"), QStringLiteral("stats"), QStringLiteral("-f"),
                        configPath, QStringLiteral("-h"), urls},
                       ports);
}
