/*
 * Runs a private exim for a test and reads the mail it delivered from maildir files. start() lays
 * out folders, password file, five ports and configuration, then launches the daemon, whose port
 * decides whether a login is needed and which mechanisms are offered. Recipients named "refused"
 * or "later" and those containing "reject-data@" provoke errors at fixed points of the SMTP
 * dialogue. Mail for an address made with addMailbox() lands in its own folder, all other accepted
 * mail in "other". messages() reads those folders, and waitForMessages() and mailboxes() build on
 * it.
 */
#include "support/EximServer.h"

#include "app/SafeFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {
// The user exim's daemon and deliveries run as; the Debian package brings
// it. Everything exim writes under the server's folder belongs to it.
const char EximUser[] = "Debian-exim";

// Ports by role: @OPEN@ needs no login; @PLAINONLY@ and @LOGINONLY@ each
// advertise one mechanism. A forced lookup failure in address_data makes a
// router decline, so only known mailboxes take the first router; the name
// dsearch returns is untainted, which exim demands of a delivery path.
const char EximConfigTemplate[] = R"(# Throwaway configuration of one test.
primary_hostname = mx.quillomar.test
exim_user = @EXIMUSER@
exim_group = @EXIMUSER@
spool_directory = @BASE@/spool
log_file_path = @BASE@/log/%slog
pid_file_path = @BASE@/exim.pid
local_interfaces = 127.0.0.1
daemon_smtp_ports = @PORTS@
tls_on_connect_ports = @TLS@
host_lookup =
rfc1413_hosts =
keep_environment =
tls_advertise_hosts = *
tls_certificate = @CERT@
tls_privatekey = @KEY@
message_size_limit = @SIZE@
@QUEUEONLY@
acl_smtp_mail = acl_mail
acl_smtp_rcpt = acl_rcpt
acl_smtp_data = acl_data

begin acl
acl_mail:
  deny !authenticated = *
       condition = ${if !eq{$received_port}{@OPEN@}}
       message = 530 5.7.0 Authentication required
  accept
acl_rcpt:
  deny local_parts = refused
       message = 550 5.1.1 No such user here
  defer local_parts = later
       message = 451 4.3.0 Try again later
  accept
acl_data:
  deny condition = ${if match{$recipients}{(?i)reject-data@}}
       message = 554 5.6.0 Message refused
  accept

begin routers
known:
  driver = accept
  address_data = ${lookup{${lc:$local_part@$domain}}dsearch{@BASE@/mail}{$value}fail}
  transport = maildir
other:
  driver = accept
  address_data = other
  transport = maildir

begin transports
maildir:
  driver = appendfile
  directory = @BASE@/mail/$address_data/Maildir
  maildir_format
  create_directory
  user = @EXIMUSER@
  group = @EXIMUSER@

begin authenticators
cram:
  driver = cram_md5
  public_name = CRAM-MD5
  server_secret = ${lookup{$auth1}lsearch{@BASE@/passwd}{$value}fail}
  server_set_id = $auth1
  server_advertise_condition = ${if !inlist{$received_port}{@OPEN@ : @PLAINONLY@ : @LOGINONLY@}}
plain:
  driver = plaintext
  public_name = PLAIN
  server_prompts = :
  server_condition = ${if eq{$auth3}{${lookup{$auth2}lsearch{@BASE@/passwd}{$value}fail}}}
  server_set_id = $auth2
  server_advertise_condition = ${if !inlist{$received_port}{@OPEN@ : @LOGINONLY@}}
login:
  driver = plaintext
  public_name = LOGIN
  server_prompts = Username:: : Password::
  server_condition = ${if eq{$auth2}{${lookup{$auth1}lsearch{@BASE@/passwd}{$value}fail}}}
  server_set_id = $auth1
  server_advertise_condition = ${if !inlist{$received_port}{@OPEN@ : @PLAINONLY@}}
)";

// When exim delivered a maildir file, in microseconds since the epoch:
// from its name ("<seconds>.H<microseconds>P<pid>.<host>", the time exim
// took just before it wrote the file), else from the file's time.
qint64 arrivalMicroseconds(const QDir &dir, const QString &file)
{
    // The digits after H are a plain count, not a decimal fraction: "1700000000.H5000P12.mx" gives
    // 1700000000 * 1000000 + 5000 = 1700000000005000.
    static const QRegularExpression stamp(QStringLiteral("^(\\d+)\\.H(\\d+)P"));
    const QRegularExpressionMatch match = stamp.match(file);
    if (match.hasMatch())
        return match.captured(1).toLongLong() * 1000000 + match.captured(2).toLongLong();
    // Milliseconds times 1000, so that both ways give the same unit and can be compared.
    return QFileInfo(dir.filePath(file)).lastModified().toMSecsSinceEpoch() * 1000;
}

// Needs root rights, as the files go to another user; also false when the path does not exist.
bool chownTo(const passwd *user, const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
}
} // namespace

EximServer::~EximServer()
{
    stop();
}

void EximServer::addUser(const QString &user, const QString &password)
{
    // start() writes the password file from this map, so users added later cannot log in. The same
    // name again replaces the password.
    m_users.insert(user, password);
}

QString EximServer::mailDir() const
{
    return base() + QStringLiteral("/mail");
}

bool EximServer::addMailbox(const QString &address)
{
    const passwd *exim = ::getpwnam(EximUser);
    const QString dir = mailDir() + QLatin1Char('/') + address.toLower();
    if (!exim || !QDir().mkpath(dir) || !chownTo(exim, dir)) {
        setError(QStringLiteral("cannot make the mailbox %1").arg(dir));
        return false;
    }
    return true;
}

bool EximServer::start(const Options &options)
{
    if (base().isEmpty())
        return false;
    if (!m_certificates.create(base() + QStringLiteral("/certs"))) {
        setError(QStringLiteral("openssl: ") + m_certificates.errorString());
        return false;
    }
    const auto [cert, key] = m_certificates.serverFiles(options.certificate);
    // The daemon reads its key after dropping root.
    for (const QString &file : {cert, key})
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                            | QFile::ReadOther);

    const passwd *exim = ::getpwnam(EximUser);
    if (!exim) {
        setError(QStringLiteral("no user '%1' for exim").arg(QLatin1String(EximUser)));
        return false;
    }
    // All three must belong to exim's user before the daemon starts, as it writes its queue, logs
    // and deliveries there after giving up root. A mail folder that addMailbox() created earlier
    // is also handed over here.
    for (const char *sub : {"spool", "log", "mail"}) {
        const QString dir = base() + QLatin1Char('/') + QLatin1String(sub);
        if (!QDir().mkpath(dir) || !chownTo(exim, dir)) {
            setError(QStringLiteral("cannot make %1 for exim").arg(dir));
            return false;
        }
    }

    // Each line is "name: password", the form the lsearch lookups in the authenticators read. A
    // colon or white space ends the key, so names must contain neither.
    QByteArray passwd;
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it)
        passwd += it.key().toUtf8() + ": " + it.value().toUtf8() + '\n';
    QString error;
    const QString passwdPath = base() + QStringLiteral("/passwd");
    if (!writeFileAtomically(passwdPath, passwd, &error)) {
        setError(error);
        return false;
    }
    QFile::setPermissions(passwdPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                              | QFile::ReadOther);

    QList<quint16> ports;
    QStringList portTexts;
    for (const char *name : {"plain", "tls", "plainonly", "loginonly", "open"}) {
        quint16 port = freePort();
        // Nothing listens on the ports picked so far, so freePort() may offer one again. The roles
        // need distinct numbers because the access rules and authenticators tell them apart by
        // port alone.
        while (ports.contains(port))
            port = freePort();
        m_ports.insert(QLatin1String(name), port);
        ports.append(port);
        portTexts.append(QString::number(port));
    }
    QString config = QString::fromLatin1(EximConfigTemplate);
    config.replace(QStringLiteral("@BASE@"), base());
    config.replace(QStringLiteral("@EXIMUSER@"), QLatin1String(EximUser));
    // The TLS port belongs in both lists: this one makes exim listen on it, the next one makes TLS
    // begin at connect instead of after STARTTLS. Exim separates list items with colons.
    config.replace(QStringLiteral("@PORTS@"), portTexts.join(QStringLiteral(" : ")));
    config.replace(QStringLiteral("@TLS@"), QString::number(tlsPort()));
    config.replace(QStringLiteral("@OPEN@"), QString::number(openPort()));
    config.replace(QStringLiteral("@PLAINONLY@"), QString::number(plainOnlyPort()));
    config.replace(QStringLiteral("@LOGINONLY@"), QString::number(loginOnlyPort()));
    config.replace(QStringLiteral("@CERT@"), cert);
    config.replace(QStringLiteral("@KEY@"), key);
    config.replace(QStringLiteral("@SIZE@"), QString::number(options.sizeLimit));
    // With queue_only exim accepts mail but leaves it in the spool. The daemon is started without
    // -q, so no queue run delivers it later, and messages() stays empty.
    config.replace(QStringLiteral("@QUEUEONLY@"),
                   options.queueOnly ? QStringLiteral("queue_only = true") : QString());
    const QString configPath = base() + QStringLiteral("/exim.conf");
    if (!writeFileAtomically(configPath, config.toUtf8(), &error)) {
        setError(error);
        return false;
    }
    // Deliveries run exim again with this file after dropping root.
    QFile::setPermissions(configPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                              | QFile::ReadOther);
    // -bdf: the daemon stays in the foreground, a child of the test.
    return startDaemon(QStringLiteral("exim"),
                       {QStringLiteral("-C"), configPath, QStringLiteral("-bdf"),
                        QStringLiteral("-oX"), portTexts.join(QLatin1Char(':')),
                        QStringLiteral("-oP"), base() + QStringLiteral("/exim.pid")},
                       ports, base() + QStringLiteral("/log/paniclog"));
}

// An empty address selects the "other" mailbox. Only Maildir/new is read; a maildir delivery is
// written in tmp and moved to new when complete, so a message still being written is not seen. A
// folder that does not exist yet gives an empty list, and a file that cannot be opened is left
// out.
QList<QByteArray> EximServer::messages(const QString &address) const
{
    QList<QByteArray> result;
    const QString name = address.isEmpty() ? QStringLiteral("other") : address.toLower();
    QDir dir(mailDir() + QLatin1Char('/') + name + QStringLiteral("/Maildir/new"));
    QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // By arrival, not by name: exim writes the microseconds without
    // leading zeros, so within one second a delivery at .H5000 sorts
    // after one at .H40000, and a read receipt of an earlier test could
    // pass for the last message.
    QHash<QString, qint64> arrived;
    // The times are worked out once before sorting, so that every comparison of a file uses the
    // same value.
    for (const QString &file : std::as_const(files))
        arrived.insert(file, arrivalMicroseconds(dir, file));
    // Stable, so files with equal times keep the name order of the listing.
    std::stable_sort(files.begin(), files.end(), [&arrived](const QString &a, const QString &b) {
        return arrived.value(a) < arrived.value(b);
    });
    for (const QString &file : std::as_const(files)) {
        QFile text(dir.filePath(file));
        if (text.open(QIODevice::ReadOnly))
            result.append(text.readAll());
    }
    return result;
}

// Counts everything in the mailbox, including mail from before the call: to wait for one more
// message, pass the present number plus one. The thread sleeps between looks, so no Qt events are
// handled meanwhile.
bool EximServer::waitForMessages(const QString &address, int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // The mailbox is read before the deadline is checked, so even a timeout of 0 gets one look. A
    // timeout of -1 never expires.
    while (messages(address).size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

QStringList EximServer::mailboxes() const
{
    QStringList result;
    const QStringList names = QDir(mailDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                         QDir::Name);
    for (const QString &name : names) {
        // Folders made by addMailbox() that have received nothing are left out; "other" is listed
        // once it holds mail.
        if (!messages(name).isEmpty())
            result.append(name);
    }
    return result;
}

QByteArray EximServer::mainLog() const
{
    // The name comes from log_file_path in the template, where exim puts "main" for %s. An absent
    // log reads as empty, just like one without entries.
    QFile log(base() + QStringLiteral("/log/mainlog"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}
