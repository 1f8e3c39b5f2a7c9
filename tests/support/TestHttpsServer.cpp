#include "support/TestHttpsServer.h"

#include "app/SafeFile.h"

#include <QFile>

namespace {
const int StartTimeout = 30000;

// Reads its reply afresh for each request from files the test rewrites
// (atomically, so a request never sees half a reply): "status", "headers"
// (one "Name: value" per line) and "body". Prints the port it listens on.
const char ServerScript[] = R"PY(
import http.server, os, ssl, sys

certificate, key, directory = sys.argv[1], sys.argv[2], sys.argv[3]

def read(name, default=b""):
    try:
        with open(os.path.join(directory, name), "rb") as f:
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
        with open(os.path.join(directory, "requests.log"), "ab") as log:
            log.write(self.path.encode("latin-1") + b"\n")
        status = int(read("status", b"200"))
        body = read("body")
        self.send_response(status)
        for line in read("headers").decode("latin-1").splitlines():
            name, _, value = line.partition(":")
            if name:
                self.send_header(name.strip(), value.strip())
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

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
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"),
                    {script, certificatePath, keyPath, m_directory.path()});
    if (!m_process.waitForStarted(StartTimeout)) {
        m_error = QStringLiteral("cannot start python3: ") + m_process.errorString();
        return false;
    }
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(StartTimeout)) {
            m_error = QStringLiteral("the HTTPS server did not start");
            stop();
            return false;
        }
    }
    bool ok = false;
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
    return writeFileAtomically(m_directory.filePath(QStringLiteral("headers")), headerText)
            && writeFileAtomically(m_directory.filePath(QStringLiteral("body")), body)
            && writeFileAtomically(m_directory.filePath(QStringLiteral("status")),
                                   QByteArray::number(status));
}

QStringList TestHttpsServer::requests() const
{
    QFile file(m_directory.filePath(QStringLiteral("requests.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList list;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            list.append(QString::fromLatin1(line));
    }
    return list;
}
