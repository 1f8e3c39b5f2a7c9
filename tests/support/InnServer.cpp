/*
 * Sets up a complete INN news server below base(), runs it for one test and reads articles back
 * from it. Users and groups are only collected at first; start() turns them into the password,
 * active and newsgroups files, hands the data folders to the news user, has the history index
 * built and launches both daemons from one shell. With the server up, feeding and group creation
 * go through INN's own programs, while reading back speaks NNTP over a plain socket. Users and
 * groups must therefore be added before start(), and stop() needs the configuration to be still in
 * place.
 */
#include "support/InnServer.h"

#include "app/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include <pwd.h>
#include <unistd.h>

namespace {
// INN's programs; the package keeps them outside PATH.
const QString InnBin = QStringLiteral("/usr/lib/news/bin/");
// The user innd and nnrpd run as once they have their ports.
const char NewsUser[] = "news";
// Limits each single wait on the socket in articles(), not the whole exchange.
const int IoTimeoutMs = 20000;

// start() fills in the @ marks with replace(), which changes each occurrence, so @BASE@ can stand
// in many lines. The folders named under @BASE@ have to match those that start() creates.
const char InnConfTemplate[] = R"(# Throwaway configuration of one test.
domain: localdomain
pathhost: quillomar.test
server: 127.0.0.1
bindaddress: 127.0.0.1
port: @PORT@
nnrpdpostport: @PORT@
mta: "/bin/true %s"
mailcmd: /bin/true
organization: "Quillomar tests"
ovmethod: tradindexed
hismethod: hisv6
pathnews: /usr/lib/news
pathbin: /usr/lib/news/bin
pathcontrol: /usr/lib/news/bin/control
pathfilter: /etc/news/filter
pathetc: @BASE@/etc
pathdb: @BASE@/db
pathrun: @BASE@/run
pathlog: @BASE@/log
pathspool: @BASE@/spool
patharticles: @BASE@/spool/articles
pathoverview: @BASE@/spool/overview
pathincoming: @BASE@/spool/incoming
pathtmp: @BASE@/tmp
pathoutgoing: @BASE@/spool/outgoing
patharchive: @BASE@/spool/archive
pathhttp: @BASE@/http
enableoverview: true
storeonxref: true
wireformat: true
docancels: auth
pgpverify: false
doinnwatch: false
nnrpdloadlimit: 0
maxconnections: 0
wipcheck: 0
artcutoff: 0
logipaddr: false
tlscertfile: @CERT@
tlskeyfile: @KEY@
tlscafile: @CA@
)";

// No peer feeds this server: every connection is a reader's.
const char IncomingConf[] = "streaming: true\n";

// With no site listed besides ME, innd passes no article on to another server.
const char NewsfeedsConf[] = "ME:!*/!local::\n";

// The pattern * matches each group, so one storage class takes all articles.
const char StorageConf[] = "method tradspool {\n    newsgroups: *\n    class: 0\n}\n";

const char ExpireCtl[] = "/remember/:11\n*:A:1:90:never\n";

// Everyone reads and posts; a login is checked against the password file
// and gives the same rights.
const char ReadersConfTemplate[] = R"(auth "users" {
    hosts: "*"
    auth: "ckpasswd -f @BASE@/etc/passwd"
    default: "<anonymous>"
}
access "everyone" {
    users: "*"
    newsgroups: "*"
    access: RPA
}
)";

// Changes just the path it is given, not what lies below it. Giving a file to another user takes
// root rights on Linux, so an unprivileged run normally fails here.
bool handToNews(const QString &path, const passwd *news)
{
    return ::chown(QFile::encodeName(path).constData(), news->pw_uid, news->pw_gid) == 0;
}
} // namespace

InnServer::~InnServer()
{
    // Done while this object is still whole: the shutdown request needs configPath() and
    // innTool().
    stop();
}

// Only stored here; start() hashes the password. Adding the same user again replaces the password.
// The name must hold no colon, since that ends the name in the password file.
void InnServer::addUser(const QString &user, const QString &password)
{
    m_users.insert(user, password);
}

// Each call becomes a line of the active file, in the order of the calls, so a name should be
// added only once.
void InnServer::addGroup(const QString &name, const QString &description)
{
    m_groups.append({name, description});
}

QString InnServer::configPath() const
{
    return base() + QStringLiteral("/etc/inn.conf");
}

// Takes a path relative to base() and leaves the file with mode 0644. Ownership is not touched
// here; start() changes it later for the files in db.
bool InnServer::writeFile(const QString &relative, const QByteArray &data)
{
    QString error;
    if (!writeFileAtomically(base() + QLatin1Char('/') + relative, data, &error)) {
        setError(error);
        return false;
    }
    // innd and nnrpd read their files as the news user.
    QFile::setPermissions(base() + QLatin1Char('/') + relative,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                  | QFile::ReadOther);
    return true;
}

// Runs the tool through env with INNCONF set, so it reads this test's inn.conf instead of the
// installed one, and the environment of the test process stays as it is.
bool InnServer::innTool(const QString &tool, const QStringList &arguments,
                        const QByteArray &input, QByteArray *output)
{
    QStringList all{QStringLiteral("INNCONF=") + configPath(), InnBin + tool};
    all += arguments;
    return runTool(QStringLiteral("env"), all, input, output);
}

bool InnServer::start(Certificate certificate)
{
    // With an empty base the paths below would begin at the root of the file system, for example
    // /etc/inn.conf.
    if (base().isEmpty())
        return false;
    // The entry lives in static storage of the C library, so no other passwd lookup may come
    // between here and the last handOver().
    const passwd *news = ::getpwnam(NewsUser);
    if (!news || !QFile::exists(InnBin + QStringLiteral("innd"))) {
        setError(QStringLiteral("INN is not installed (scripts/install-deps.sh installs inn2)"));
        return false;
    }
    if (!m_certificates.create(base() + QStringLiteral("/certs"))) {
        setError(QStringLiteral("openssl: ") + m_certificates.errorString());
        return false;
    }
    const auto [cert, key] = m_certificates.serverFiles(certificate);
    // nnrpd reads the key after it has become the news user, and refuses a
    // key that others may read.
    for (const QString &path : {cert, key, m_certificates.caCertificatePath()}) {
        if (!handToNews(path, news)) {
            setError(QStringLiteral("cannot hand %1 to the news user").arg(path));
            return false;
        }
    }

    // Both spool and its subfolders are listed because handToNews() is not recursive. The etc
    // folder is left out: writeFile() makes its files readable by others.
    const QStringList owned{QStringLiteral("db"), QStringLiteral("spool"),
                            QStringLiteral("spool/articles"), QStringLiteral("spool/overview"),
                            QStringLiteral("spool/incoming"), QStringLiteral("spool/incoming/bad"),
                            QStringLiteral("spool/outgoing"), QStringLiteral("spool/archive"),
                            QStringLiteral("log"), QStringLiteral("run"), QStringLiteral("tmp"),
                            QStringLiteral("http")};
    QDir().mkpath(base() + QStringLiteral("/etc"));
    for (const QString &dir : owned) {
        if (!QDir().mkpath(base() + QLatin1Char('/') + dir)) {
            setError(QStringLiteral("cannot make %1").arg(dir));
            return false;
        }
    }

    // Both ports are chosen before any file is written: m_port goes into inn.conf, while m_tlsPort
    // appears only on nnrpd's command line.
    m_port = freePort();
    m_tlsPort = freePort();
    QString conf = QString::fromLatin1(InnConfTemplate);
    conf.replace(QStringLiteral("@BASE@"), base());
    conf.replace(QStringLiteral("@PORT@"), QString::number(m_port));
    conf.replace(QStringLiteral("@CERT@"), cert);
    conf.replace(QStringLiteral("@KEY@"), key);
    conf.replace(QStringLiteral("@CA@"), m_certificates.caCertificatePath());
    QString readers = QString::fromLatin1(ReadersConfTemplate);
    readers.replace(QStringLiteral("@BASE@"), base());

    // Each line is the user, a colon and a SHA-512 crypt hash. The password reaches openssl on
    // standard input, which keeps it out of the argument list, and trimmed() drops the newline
    // that would otherwise split the entry.
    QByteArray passwords;
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        QByteArray hash;
        if (!runTool(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-6"),
                                                 QStringLiteral("-stdin")},
                     it.value().toUtf8() + '\n', &hash))
            return false;
        passwords += it.key().toUtf8() + ':' + hash.trimmed() + '\n';
    }

    // The fields are name, highest number, lowest number and posting flag. High 0 with low 1
    // describes an empty group, whose first article becomes number 1.
    QByteArray active = "control 0000000000 0000000001 n\n"
                        "control.cancel 0000000000 0000000001 n\n"
                        "junk 0000000000 0000000001 n\n";
    QByteArray times;
    QByteArray descriptions;
    // Groups present at start count as an hour old, so a client that asks for groups newer than
    // the start of the test is told only of those made by createGroup().
    const QByteArray now = QByteArray::number(QDateTime::currentSecsSinceEpoch() - 3600);
    for (const auto &group : std::as_const(m_groups)) {
        active += group.first.toUtf8() + " 0000000000 0000000001 y\n";
        times += group.first.toUtf8() + ' ' + now + " quillomar\n";
        if (!group.second.isEmpty())
            descriptions += group.first.toUtf8() + '\t' + group.second.toUtf8() + '\n';
    }

    // The chain ends at the first file that fails, so the error kept is the one for that file.
    if (!writeFile(QStringLiteral("etc/inn.conf"), conf.toUtf8())
        || !writeFile(QStringLiteral("etc/incoming.conf"), IncomingConf)
        || !writeFile(QStringLiteral("etc/readers.conf"), readers.toUtf8())
        || !writeFile(QStringLiteral("etc/newsfeeds"), NewsfeedsConf)
        || !writeFile(QStringLiteral("etc/storage.conf"), StorageConf)
        || !writeFile(QStringLiteral("etc/expire.ctl"), ExpireCtl)
        || !writeFile(QStringLiteral("etc/passwd"), passwords)
        || !writeFile(QStringLiteral("db/active"), active)
        || !writeFile(QStringLiteral("db/active.times"), times)
        || !writeFile(QStringLiteral("db/newsgroups"), descriptions)
        || !writeFile(QStringLiteral("db/history"), QByteArray()))
        return false;
    for (const char *empty : {"etc/control.ctl", "etc/moderators", "etc/distrib.pats",
                              "etc/subscriptions"}) {
        if (!writeFile(QLatin1String(empty), QByteArray()))
            return false;
    }
    // INN's tools and daemons work as the news user.
    const auto handOver = [&] {
        for (const QString &dir : owned) {
            if (!handToNews(base() + QLatin1Char('/') + dir, news)) {
                setError(QStringLiteral("cannot hand %1 to the news user").arg(dir));
                return false;
            }
        }
        // innd updates files such as active and history, so they need the new owner as well as
        // their folder.
        for (const QString &file : QDir(base() + QStringLiteral("/db")).entryList(QDir::Files))
            handToNews(base() + QStringLiteral("/db/") + file, news);
        return true;
    };
    // The first pass lets makedbz work in db as the news user; the second covers the index files
    // that makedbz has just added there.
    if (!handOver()
        || !innTool(QStringLiteral("makedbz"), {QStringLiteral("-i"), QStringLiteral("-o")})
        || !handOver())
        return false;

    // One process group: nnrpd for TLS from the first byte in the
    // background, innd in its place.
    const QString script = QStringLiteral("export INNCONF='%1'; '%2nnrpd' -D -f -b 127.0.0.1 -p %3 "
                                          "-S & exec '%2innd' -f")
                                   .arg(configPath(), InnBin)
                                   .arg(m_tlsPort);
    m_started = startDaemon(QStringLiteral("sh"), {QStringLiteral("-c"), script},
                            {m_port, m_tlsPort}, base() + QStringLiteral("/log/errlog"));
    return m_started;
}

void InnServer::stop()
{
    // ctlinnd needs a live innd to answer it. Clearing m_started afterwards makes a second call,
    // such as the destructor's after an explicit stop(), skip this request.
    if (m_started && isRunning()) {
        // Failures do not matter here: SIGTERM follows in any case.
        (void)innTool(QStringLiteral("ctlinnd"),
                      {QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("10"),
                       QStringLiteral("shutdown"), QStringLiteral("test over")});
    }
    m_started = false;
    ServerProcess::stop();
}

bool InnServer::feed(const QList<QByteArray> &articles)
{
    // Each article follows a line with its exact size in bytes, for example "#! rnews 120" for 120
    // bytes. rnews finds the next article by that count, so the text must not be altered after it
    // is measured.
    QByteArray batch;
    for (const QByteArray &text : articles)
        batch += "#! rnews " + QByteArray::number(text.size()) + '\n' + text;
    // With -N, rnews reports failure when it cannot reach the server, instead of spooling the
    // batch and claiming success.
    if (!innTool(QStringLiteral("rnews"), {QStringLiteral("-N")}, batch))
        return false;
    // rnews hands the batch over the local socket and returns once innd has
    // answered for each article; a refused one is only in innd's log.
    return true;
}

bool InnServer::createGroup(const QString &name, const QString &description)
{
    if (!innTool(QStringLiteral("ctlinnd"),
                 {QStringLiteral("-s"), QStringLiteral("newgroup"), name, QStringLiteral("y"),
                  QStringLiteral("quillomar")}))
        return false;
    // The newgroup command carries no description, so it is appended to the file separately.
    // Unlike in start(), an empty description still gets a line.
    const QString path = base() + QStringLiteral("/db/newsgroups");
    QFile file(path);
    if (!file.open(QIODevice::Append)) {
        setError(QStringLiteral("cannot append to %1").arg(path));
        return false;
    }
    file.write(name.toUtf8() + '\t' + description.toUtf8() + '\n');
    return true;
}

QList<QByteArray> InnServer::articles(const QString &group)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(IoTimeoutMs)) {
        setError(QStringLiteral("cannot connect to INN: %1").arg(socket.errorString()));
        return {};
    }
    // Strips the line end. An empty result is either a blank line or a failed wait; the article
    // loop also checks the socket's state, as a closed connection would otherwise look like
    // endless blank lines.
    const auto readLine = [&socket]() -> QByteArray {
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(IoTimeoutMs))
                return QByteArray();
        }
        QByteArray line = socket.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return line;
    };
    // Returns only the first line of the reply; the caller must read the rest of a longer one
    // before sending the next command.
    const auto command = [&](const QByteArray &text) {
        socket.write(text + "\r\n");
        socket.flush();
        return readLine();
    };
    // Accepts both 200 and 201, the greetings with and without permission to post.
    if (!readLine().startsWith("20")) {
        setError(QStringLiteral("INN did not greet"));
        return {};
    }
    const QByteArray selected = command("GROUP " + group.toUtf8());
    // The reply holds code, count, first and last number, then the name. From "211 3 1 4
    // some.group" the loop tries numbers 1 to 4 and gets three articles.
    const QList<QByteArray> words = selected.split(' ');
    if (!selected.startsWith("211") || words.size() < 4) {
        setError(QStringLiteral("GROUP %1: %2").arg(group, QString::fromLatin1(selected)));
        return {};
    }
    QList<QByteArray> texts;
    const qint64 first = words.at(2).toLongLong();
    const qint64 last = words.at(3).toLongLong();
    // The count is checked too, because the number range of an empty group need not be empty.
    for (qint64 number = first; number <= last && words.at(1) != "0"; ++number) {
        // A number without an article gets a one-line refusal, so nothing is left to read before
        // the next one.
        if (!command("ARTICLE " + QByteArray::number(number)).startsWith("220"))
            continue;
        QByteArray text;
        for (;;) {
            const QByteArray line = readLine();
            if (line == "." || socket.state() != QAbstractSocket::ConnectedState)
                break;
            // A leading dot was doubled for transport: "..x" becomes ".x", while a lone "." has
            // already ended the loop.
            text += (line.startsWith('.') ? line.mid(1) : line) + '\n';
        }
        texts.append(text);
    }
    command("QUIT");
    return texts;
}

// The empty line after Path ends the headers. The body is appended unchanged, so it has to bring
// its own final newline.
QByteArray InnServer::article(const QString &groups, const QString &messageId,
                              const QString &subject, const QByteArray &body)
{
    return "From: Tester <tester@example.org>\nNewsgroups: " + groups.toUtf8()
            + "\nSubject: " + subject.toUtf8() + "\nMessage-ID: " + messageId.toUtf8()
            + "\nDate: " + QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toUtf8()
            + "\nPath: feeder.example.org!not-for-mail\n\n" + body;
}
