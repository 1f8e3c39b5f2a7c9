/*
 * Runs a small HTTPS server as a python3 child process and steers it through files in m_directory.
 * The setters write the reply files, the script reads them again at each request, and its log and
 * peak files carry results back to requests() and peakConcurrentRequests(). Nothing but the port
 * travels over the child's output. Replies can therefore be set before or after start(), but url()
 * needs the port that a successful start() stores.
 */
#include "support/TestHttpsServer.h"

#include "app/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {
// In milliseconds, for each single wait: the launch, the port line and the end after a kill.
const int StartTimeout = 30000;

// Reads its reply afresh for each request from files the test rewrites
// (atomically, so a request never sees half a reply): "status", "headers"
// (one "Name: value" per line) and "body", from "paths/<SHA-1 of the path
// and query>" when that folder exists, else from the top folder; waits
// "delay" milliseconds before replying; writes the most requests it ever
// served at once to "peak". Prints the port it listens on.
const char ServerScript[] = R"PY(
import hashlib, http.server, os, ssl, sys, threading, time

certificate, key, directory = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()
running = 0

def read(name, default=b"", folder=directory):
    try:
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        # The handshake runs here, on the connection's own thread, so a
        # client that stalls or refuses it cannot hold up the others.
        self.request.settimeout(30)
        self.request.do_handshake()
        super().setup()

    def do_GET(self):
        global running
        with open(os.path.join(directory, "requests.log"), "ab") as log:
            log.write(self.path.encode("latin-1") + b"\n")
        with lock:
            running += 1
            # The file, not a variable, holds the peak, so that a test can
            # start counting afresh by removing it.
            if running > int(read("peak", b"0")):
                with open(os.path.join(directory, "peak.new"), "w") as f:
                    f.write(str(running))
                os.replace(os.path.join(directory, "peak.new"), os.path.join(directory, "peak"))
        try:
            # A reply of this path and query of its own, else the common one.
            folder = os.path.join(directory, "paths",
                                  hashlib.sha1(self.path.encode("latin-1")).hexdigest())
            if not os.path.isdir(folder):
                folder = directory
            delay = int(read("delay", b"0"))
            if delay > 0:
                time.sleep(delay / 1000.0)
            status = int(read("status", b"200", folder))
            body = read("body", b"", folder)
            self.send_response(status)
            for line in read("headers", b"", folder).decode("latin-1").splitlines():
                name, _, value = line.partition(":")
                if name:
                    self.send_header(name.strip(), value.strip())
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body)
            except OSError:
                pass
        finally:
            with lock:
                running -= 1

    def log_message(self, *args):
        pass

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that refuse our certificate end the handshake rudely; that
        # is what the tests want to see, not a traceback.
        pass

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server = Server(("127.0.0.1", 0), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True,
                                    do_handshake_on_connect=False)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";
} // namespace

TestHttpsServer::~TestHttpsServer()
{
    stop();
}

bool TestHttpsServer::start(const QString &certificatePath, const QString &keyPath)
{
    // Makes a second start() a restart. The folder is kept, so replies, delay and logged requests
    // carry over from the earlier run.
    stop();
    if (!m_directory.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    const QString script = m_directory.filePath(QStringLiteral("server.py"));
    if (!writeFileAtomically(script, QByteArray(ServerScript))) {
        m_error = QStringLiteral("cannot write %1").arg(script);
        return false;
    }
    // Python's error messages go straight to the test's own error output, while standard output
    // stays a pipe for the port number.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"),
                    {script, certificatePath, keyPath, m_directory.path()});
    if (!m_process.waitForStarted(StartTimeout)) {
        m_error = QStringLiteral("cannot start python3: ") + m_process.errorString();
        return false;
    }
    // The number may arrive in pieces, so the loop waits for a complete line. The wait also fails
    // when the script exits early, for instance because it could not load the certificate.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(StartTimeout)) {
            m_error = QStringLiteral("the HTTPS server did not start");
            stop();
            return false;
        }
    }
    bool ok = false;
    // The system picks the port, as the script binds to port 0. "43127\n" gives 43127; text that
    // is no number, or one above 65535, clears ok.
    m_port = QString::fromLatin1(m_process.readLine().trimmed()).toUShort(&ok);
    if (!ok || m_port == 0) {
        m_error = QStringLiteral("the HTTPS server gave no port");
        stop();
        return false;
    }
    return true;
}

void TestHttpsServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // The script serves forever, so it has to be killed. Waiting afterwards lets the process
        // be gone before start() launches the next one.
        m_process.kill();
        m_process.waitForFinished(StartTimeout);
    }
    m_port = 0;
}

QUrl TestHttpsServer::url(const QString &host) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPort(m_port);
    return url;
}

bool TestHttpsServer::setReply(int status, const QByteArray &body, const Headers &headers)
{
    QByteArray headerText;
    for (const auto &header : headers)
        headerText += header.first + ": " + header.second + '\n';
    // The three files are replaced one after another, so set the reply before sending the request
    // that should get it. The script adds Content-Length from the body itself; a header of that
    // name given here would be sent twice.
    return writeFileAtomically(m_directory.filePath(QStringLiteral("headers")), headerText)
            && writeFileAtomically(m_directory.filePath(QStringLiteral("body")), body)
            && writeFileAtomically(m_directory.filePath(QStringLiteral("status")),
                                   QByteArray::number(status));
}

bool TestHttpsServer::setPathReply(const QString &pathAndQuery, int status, const QByteArray &body,
                                   const Headers &headers)
{
    // Hashing turns slashes and question marks into one flat folder name of 40 hex digits. The
    // script hashes the request line's target the same way, so pathAndQuery must match what the
    // client sends character for character, percent-encoding included: "/a?b=1" does not serve
    // "/a".
    const QString folder = m_directory.filePath(
            QStringLiteral("paths/")
            + QString::fromLatin1(QCryptographicHash::hash(pathAndQuery.toLatin1(),
                                                           QCryptographicHash::Sha1)
                                          .toHex()));
    if (!QDir().mkpath(folder))
        return false;
    QByteArray headerText;
    for (const auto &header : headers)
        headerText += header.first + ": " + header.second + '\n';
    // Once the folder exists it replaces the common reply entirely; the script does not fall back
    // to the top folder for single files.
    return writeFileAtomically(folder + QStringLiteral("/headers"), headerText)
            && writeFileAtomically(folder + QStringLiteral("/body"), body)
            && writeFileAtomically(folder + QStringLiteral("/status"), QByteArray::number(status));
}

bool TestHttpsServer::setDelay(int milliseconds)
{
    // The script reads this from the top folder, so the delay also holds for replies set by
    // setPathReply(). 0 turns it off for later requests.
    return writeFileAtomically(m_directory.filePath(QStringLiteral("delay")),
                               QByteArray::number(milliseconds));
}

int TestHttpsServer::peakConcurrentRequests() const
{
    QFile file(m_directory.filePath(QStringLiteral("peak")));
    // The file appears with the first request, so its absence means a peak of 0.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toInt();
}

void TestHttpsServer::clearRequests()
{
    QFile::remove(m_directory.filePath(QStringLiteral("requests.log")));
    // Without this file the script compares with 0, so the next request writes a new peak.
    QFile::remove(m_directory.filePath(QStringLiteral("peak")));
    // Replies set for single paths go as well, while the common reply and the delay stay.
    QDir(m_directory.filePath(QStringLiteral("paths"))).removeRecursively();
}

QStringList TestHttpsServer::requests() const
{
    QFile file(m_directory.filePath(QStringLiteral("requests.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList list;
    // The log ends in a newline, so "/a\n/b\n" splits into "/a", "/b" and an empty piece, which
    // the loop drops.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            list.append(QString::fromLatin1(line));
    }
    return list;
}
