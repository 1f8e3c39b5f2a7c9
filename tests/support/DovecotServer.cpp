/*
 * Runs a private Dovecot for a test and looks into its mailboxes with doveadm. start() makes the
 * certificates, hands the mail folder to the mail user, writes the password file, picks ports,
 * fills in the configuration template and launches the daemon, so users and settings must be in
 * place before it. Every later doveadm call names the same configuration file and thus reaches
 * this server's mail, not the system's. Mail goes in through deliver() or, in bulk, through
 * fillInbox(); the remaining methods parse what doveadm prints.
 */
#include "support/DovecotServer.h"

#include "app/SafeFile.h"

#include <QDir>
#include <QFile>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {
// The user Dovecot reads and writes the maildirs as; the Debian package
// brings it.
const char MailUser[] = "mail";

// The words between @ signs are filled in by start(). A "<" before a path makes Dovecot read the
// value from that file. @IMAPLOGINWARM@ stands before a closing brace so that its text lands
// inside the imap-login service, while @IMAPWARM@ stands at the top level and comes last, because
// start() appends further settings right behind it.
const char DovecotConfigTemplate[] = R"(# Throwaway configuration of one test.
base_dir = @BASE@/run
state_dir = @BASE@/state
log_path = @BASE@/dovecot.log
info_log_path = @BASE@/dovecot.log
protocols = pop3 imap
listen = 127.0.0.1
ssl = yes
ssl_cert = <@CERT@
ssl_key = <@KEY@
ssl_dh = <@DH@
disable_plaintext_auth = no
# Any character in user names, so "DOMAIN\user" logins can be tried.
auth_username_chars =
# User names as given: the default lower-cases them.
auth_username_format = %u
auth_mechanisms = plain login apop cram-md5
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u @BASE@/passwd
}
userdb {
  driver = static
  args = uid=@MAILUSER@ gid=@MAILUSER@ home=@BASE@/mail/%u
}
mail_location = @MAILLOCATION@
first_valid_uid = 1
first_valid_gid = 1
service pop3-login {
  inet_listener pop3 {
    port = @POP3@
  }
  inet_listener pop3s {
    port = @POP3S@
    ssl = yes
  }
}
service imap-login {
  inet_listener imap {
    port = @IMAP@
  }
  inet_listener imaps {
    port = @IMAPS@
    ssl = yes
  }
@IMAPLOGINWARM@}
@IMAPWARM@)";
} // namespace

DovecotServer::~DovecotServer()
{
    // Called here, while the certificates and the other members still exist.
    stop();
}

void DovecotServer::addUser(const QString &user, const QString &password)
{
    // A second call with the same name replaces the password. The map is read once, by start().
    m_users.insert(user, password);
}

QString DovecotServer::configPath() const
{
    return base() + QStringLiteral("/dovecot.conf");
}

QString DovecotServer::logPath() const
{
    return base() + QStringLiteral("/dovecot.log");
}

bool DovecotServer::start(Certificate certificate)
{
    // With an empty base the paths below would begin at the file system's root, such as "/certs".
    if (base().isEmpty())
        return false;
    if (!m_certificates.create(base() + QStringLiteral("/certs"))) {
        setError(QStringLiteral("openssl: ") + m_certificates.errorString());
        return false;
    }
    const auto [cert, key] = m_certificates.serverFiles(certificate);

    // The entry belongs to the C library: it must not be freed and holds only until the next
    // lookup.
    const passwd *mail = ::getpwnam(MailUser);
    if (!mail) {
        setError(QStringLiteral("no user '%1' for the maildirs").arg(QLatin1String(MailUser)));
        return false;
    }
    const QString mailDir = base() + QStringLiteral("/mail");
    QDir().mkpath(mailDir);
    // Giving a folder to another user takes root rights on Linux.
    if (::chown(QFile::encodeName(mailDir).constData(), mail->pw_uid, mail->pw_gid) != 0) {
        setError(QStringLiteral("cannot hand %1 to the mail user").arg(mailDir));
        return false;
    }

    QByteArray passwd;
    // One line per user: the name DOMAIN\ann with the password pw becomes
    // "DOMAIN\\ann:{PLAIN}pw::::::". The colon separates the fields, so neither name nor password
    // may contain one.
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        // The passwd-file reader takes a backslash in a user name as an
        // escape ("DOMAIN\\user" stands for DOMAIN\user).
        passwd += QByteArray(it.key().toUtf8()).replace("\\", "\\\\") + ":{PLAIN}"
                + it.value().toUtf8() + "::::::\n";
    }
    QString error;
    const QString passwdPath = base() + QStringLiteral("/passwd");
    if (!writeFileAtomically(passwdPath, passwd, &error)) {
        setError(error);
        return false;
    }
    // Dovecot's authentication process reads it as its own unprivileged
    // user.
    QFile::setPermissions(passwdPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                              | QFile::ReadOther);

    // The map must be filled before the port placeholders are replaced: pop3Port() and its
    // siblings read it and give 0 for a name that is not there. The list carries the same ports to
    // startDaemon().
    QList<quint16> ports;
    for (const char *name : {"pop3", "pop3s", "imap", "imaps"}) {
        const quint16 port = freePort();
        m_ports.insert(QLatin1String(name), port);
        ports.append(port);
    }
    QString config = QString::fromLatin1(DovecotConfigTemplate);
    config.replace(QStringLiteral("@BASE@"), base());
    config.replace(QStringLiteral("@CERT@"), cert);
    config.replace(QStringLiteral("@KEY@"), key);
    // The package's own parameters; making new ones takes far too long.
    const QString dh = QStringLiteral("/usr/share/dovecot/dh.pem");
    // Without the file the whole line has to go, since Dovecot would refuse a setting that points
    // to a missing file. The text removed must match the template's line exactly, line end
    // included.
    if (QFile::exists(dh))
        config.replace(QStringLiteral("@DH@"), dh);
    else
        config.remove(QStringLiteral("ssl_dh = <@DH@\n"));
    config.replace(QStringLiteral("@MAILUSER@"), QLatin1String(MailUser));
    // "~" is the home from the template's userdb, the folder mail/<user> under the base.
    // fillInbox() writes to Maildir in that home directly, so its path and this one must change
    // together.
    config.replace(QStringLiteral("@MAILLOCATION@"),
                   m_format == MailboxFormat::SingleDbox  ? QStringLiteral("sdbox:~/sdbox")
                           : m_format == MailboxFormat::MultiDbox ? QStringLiteral("mdbox:~/mdbox")
                                                                  : QStringLiteral("maildir:~/Maildir"));
    // Only a chosen separator needs a namespace block; inbox = yes marks the namespace that holds
    // INBOX. For "/" the block contains "separator = /".
    if (!m_separator.isEmpty()) {
        config += QStringLiteral("namespace inbox {\n  inbox = yes\n  separator = %1\n}\n")
                          .arg(m_separator);
    }
    if (m_logCommands)
        config += QStringLiteral("log_debug = event=imap_command_finished\n");
    // The closing @ keeps @POP3@ from matching inside @POP3S@, and @IMAP@ inside @IMAPS@ or
    // @IMAPWARM@, so these replacements can run in any order.
    config.replace(QStringLiteral("@POP3@"), QString::number(pop3Port()));
    config.replace(QStringLiteral("@POP3S@"), QString::number(pop3sPort()));
    config.replace(QStringLiteral("@IMAP@"), QString::number(imapPort()));
    config.replace(QStringLiteral("@IMAPS@"), QString::number(imapsPort()));
    // Processes kept running and reused, as on a busy server, instead of a
    // new login and IMAP process for every connection.
    config.replace(QStringLiteral("@IMAPLOGINWARM@"),
                   m_warmProcesses ? QStringLiteral("  service_count = 0\n"
                                                    "  process_min_avail = 2\n")
                                   : QString());
    config.replace(QStringLiteral("@IMAPWARM@"),
                   m_warmProcesses ? QStringLiteral("service imap {\n"
                                                    "  service_count = 0\n"
                                                    "  process_min_avail = 2\n"
                                                    "}\n")
                                   : QString());
    if (!writeFileAtomically(configPath(), config.toUtf8(), &error)) {
        setError(error);
        return false;
    }
    // -F keeps Dovecot in the foreground instead of letting it detach from the test.
    return startDaemon(QStringLiteral("dovecot"), {QStringLiteral("-F"), QStringLiteral("-c"),
                                                   configPath()},
                       ports, logPath());
}

// doveadm save takes the message from its standard input and stores it in the mailbox given with
// -m. Each call runs the tool once, which is why large numbers go through fillInbox().
bool DovecotServer::deliver(const QString &user, const QByteArray &message, const QString &mailbox)
{
    return runTool(QStringLiteral("doveadm"),
                   {QStringLiteral("-c"), configPath(), QStringLiteral("save"), QStringLiteral("-u"),
                    user, QStringLiteral("-m"), mailbox},
                   message);
}

// Writes the files itself, then gives them to the mail user. For maildir they go straight into the
// user's inbox; for the indexed formats they go into a separate Import folder that doveadm reads
// in one run and that is removed afterwards. A failure halfway leaves the files written so far in
// place.
bool DovecotServer::fillInbox(const QString &user, const QList<QByteArray> &messages)
{
    const passwd *mail = ::getpwnam(MailUser);
    if (!mail) {
        setError(QStringLiteral("no user '%1' for the maildirs").arg(QLatin1String(MailUser)));
        return false;
    }
    const QString home = base() + QStringLiteral("/mail/") + user;
    // Indexed mailboxes are filled from a maildir written the same way.
    const bool indexed = m_format != MailboxFormat::Maildir;
    const QString maildir
            = home + (indexed ? QStringLiteral("/Import") : QStringLiteral("/Maildir"));
    // chown does not descend into folders, so each folder and file is listed by itself. The home
    // is included because mkpath() below creates it as the test's own user.
    QStringList owned{home, maildir};
    for (const char *sub : {"cur", "new", "tmp"}) {
        const QString dir = maildir + QLatin1Char('/') + QLatin1String(sub);
        if (!QDir().mkpath(dir)) {
            setError(QStringLiteral("cannot make %1").arg(dir));
            return false;
        }
        owned.append(dir);
    }
    // Starting at 1000000000 gives every name ten digits, so sorting as text equals sorting by
    // number: message 2 is 1000000002.M2P1 and message 10 is 1000000010.M10P1. Plain 2 and 10
    // would sort the other way round.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Maildir names sort in delivery order, so the mailbox keeps it.
        const QString path = maildir
                + QStringLiteral("/new/%1.M%2P1.quillomar-test").arg(1000000000 + i).arg(i);
        QFile file(path);
        // A short write counts as a failure too, so no cut-off message enters the mailbox.
        if (!file.open(QIODevice::WriteOnly) || file.write(messages.at(i)) != messages.at(i).size()) {
            setError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
            return false;
        }
        file.close();
        owned.append(path);
    }
    for (const QString &path : std::as_const(owned)) {
        if (::chown(QFile::encodeName(path).constData(), mail->pw_uid, mail->pw_gid) != 0) {
            setError(QStringLiteral("cannot hand %1 to the mail user").arg(path));
            return false;
        }
    }
    if (!indexed)
        return true;
    if (!runTool(QStringLiteral("doveadm"),
                 {QStringLiteral("-c"), configPath(), QStringLiteral("import"), QStringLiteral("-u"),
                  user, QStringLiteral("maildir:") + maildir, QString(), QStringLiteral("all")},
                 QByteArray()))
        return false;
    // Left behind, the folder would still be there for the next call's import to read again.
    return QDir(maildir).removeRecursively();
}

// Takes one doveadm run for the list and one more per message, so 100 messages cost 101 runs. An
// empty mailbox and a failure both give an empty list; if one fetch fails, the texts already read
// are dropped rather than passed off as the whole mailbox.
QList<QByteArray> DovecotServer::messages(const QString &user, const QString &mailbox)
{
    // "<guid> <uid>" per message in mailbox order, then each text on its
    // own, so no message text can be mistaken for a record boundary.
    QByteArray list;
    if (!runTool(QStringLiteral("doveadm"),
                 {QStringLiteral("-c"), configPath(), QStringLiteral("search"), QStringLiteral("-u"),
                  user, QStringLiteral("mailbox"), mailbox, QStringLiteral("all")},
                 QByteArray(), &list))
        return {};
    QList<QByteArray> result;
    for (const QByteArray &line : list.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // The piece after the last line end splits into a single empty word and is skipped here.
        if (words.size() < 2)
            continue;
        QByteArray text;
        if (!runTool(QStringLiteral("doveadm"),
                     {QStringLiteral("-c"), configPath(), QStringLiteral("-f"), QStringLiteral("pager"),
                      QStringLiteral("fetch"), QStringLiteral("-u"), user, QStringLiteral("text"),
                      QStringLiteral("mailbox"), mailbox, QStringLiteral("uid"),
                      QString::fromLatin1(words.at(1))},
                     QByteArray(), &text))
            return {};
        // The pager format puts the field's name on a line before the value; "text:" and its line
        // end are the 6 bytes removed.
        if (text.startsWith("text:\n"))
            text.remove(0, 6);
        result.append(text);
    }
    return result;
}

bool DovecotServer::doveadm(const QStringList &arguments, QByteArray *output)
{
    return runTool(QStringLiteral("doveadm"), QStringList{QStringLiteral("-c"), configPath()} + arguments,
                   QByteArray(), output);
}

QStringList DovecotServer::mailboxes(const QString &user)
{
    QByteArray output;
    if (!doveadm({QStringLiteral("mailbox"), QStringLiteral("list"), QStringLiteral("-u"), user},
                 &output))
        return {};
    QStringList names;
    // Lines are taken whole, not split into words, so a mailbox name with spaces stays in one
    // piece.
    for (const QByteArray &line : output.split('\n')) {
        if (!line.isEmpty())
            names.append(QString::fromUtf8(line));
    }
    return names;
}

// The flow format prints "flags=\Seen \Flagged", of which the part after the 6 characters "flags="
// is returned. An empty result can mean no flags, no such message or a failed run.
QString DovecotServer::flagsOf(const QString &user, const QString &mailbox, quint32 uid)
{
    QByteArray output;
    if (!doveadm({QStringLiteral("-f"), QStringLiteral("flow"), QStringLiteral("fetch"),
                  QStringLiteral("-u"), user, QStringLiteral("flags"), QStringLiteral("mailbox"),
                  mailbox, QStringLiteral("uid"), QString::number(uid)},
                 &output))
        return QString();
    QString text = QString::fromUtf8(output).trimmed();
    if (text.startsWith(QLatin1String("flags=")))
        text.remove(0, 6);
    return text;
}

QList<quint32> DovecotServer::uids(const QString &user, const QString &mailbox)
{
    QByteArray output;
    if (!doveadm({QStringLiteral("search"), QStringLiteral("-u"), user, QStringLiteral("mailbox"),
                  mailbox, QStringLiteral("all")},
                 &output))
        return {};
    QList<quint32> result;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // The second word is the UID, as in messages(). toUInt() gives 0 for anything that is not
        // a number, and 0 is never a valid IMAP UID.
        if (words.size() >= 2)
            result.append(words.at(1).toUInt());
    }
    return result;
}
