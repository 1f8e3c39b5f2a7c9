// The directory connection on its own: what goes on the wire when a server
// will not secure the connection, what happens to a search still running
// when the session goes, and the texts it builds for the library. A real
// server never refuses StartTLS on demand, nor holds a search open, so a
// small directory peer in a thread of its own plays those parts.

#include "contacts/LDAPSession.h"

#include "addressbook/ExternalImports.h"
#include "addressbook/LDAPAddressBook.h"
#include "app/Config.h"

#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// LDAP operations by their BER tags (RFC 4511 section 4).
enum Tag : unsigned char {
    BindRequest = 0x60,
    UnbindRequest = 0x42,
    SearchRequest = 0x63,
    AbandonRequest = 0x50,
    ExtendedRequest = 0x77,
};

// A directory that refuses StartTLS ("unavailable"), accepts every bind,
// and answers a search with no entries, or not at all. It records every
// byte and every operation it was sent. Runs in a thread of its own, as
// the session's connecting blocks the test's thread.
class StubDirectory
{
public:
    explicit StubDirectory(bool answerSearch) : m_answerSearch(answerSearch)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~StubDirectory()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }

    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }
    QByteArray received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    // (operation tag, message id) in the order received.
    QList<QPair<int, int>> operations() const
    {
        QMutexLocker lock(&m_mutex);
        return m_operations;
    }
    bool saw(int tag) const
    {
        for (const auto &operation : operations()) {
            if (operation.first == tag)
                return true;
        }
        return false;
    }

private:
    static QByteArray message(int id, unsigned char tag, const QByteArray &content)
    {
        QByteArray op = QByteArray(1, char(tag)) + char(content.size()) + content;
        QByteArray body = QByteArray("\x02\x01", 2) + char(id) + op;
        return QByteArray(1, '\x30') + char(body.size()) + body;
    }
    static QByteArray result(int code, const QByteArray &text = QByteArray())
    {
        return QByteArray("\x0a\x01", 2) + char(code) + QByteArray("\x04\x00", 2) + '\x04'
                + char(text.size()) + text;
    }
    // A BER length at pos: the value, and pos moved past it; -1 when not
    // all there yet.
    static qsizetype length(const QByteArray &data, qsizetype &pos)
    {
        if (pos >= data.size())
            return -1;
        const unsigned char first = data.at(pos++);
        if (first < 0x80)
            return first;
        qsizetype value = 0;
        for (int i = 0; i < (first & 0x7f); ++i) {
            if (pos >= data.size())
                return -1;
            value = (value << 8) | static_cast<unsigned char>(data.at(pos++));
        }
        return value;
    }

    void answer(int client, int id, int tag)
    {
        QByteArray reply;
        if (tag == ExtendedRequest)
            reply = message(id, 0x78, result(52, "StartTLS not supported"));
        else if (tag == BindRequest)
            reply = message(id, 0x61, result(0));
        else if (tag == SearchRequest && m_answerSearch)
            reply = message(id, 0x65, result(0));
        if (!reply.isEmpty())
            (void)!::write(client, reply.constData(), reply.size());
    }

    void serve(int client)
    {
        QByteArray pending;
        while (!m_stop) {
            pollfd wait{client, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0)
                break;
            pending.append(buffer, got);
            {
                QMutexLocker lock(&m_mutex);
                m_received.append(buffer, got);
            }
            for (;;) {
                qsizetype pos = 1;
                const qsizetype size = length(pending, pos);
                if (size < 0 || pos + size > pending.size())
                    break;
                const QByteArray body = pending.mid(pos, size);
                pending.remove(0, pos + size);
                // INTEGER message id, then the operation's tag.
                qsizetype at = 1;
                const qsizetype idLength = length(body, at);
                int id = 0;
                for (qsizetype i = 0; i < idLength; ++i)
                    id = (id << 8) | static_cast<unsigned char>(body.at(at + i));
                const int tag = static_cast<unsigned char>(body.at(at + idLength));
                {
                    QMutexLocker lock(&m_mutex);
                    m_operations.append({tag, id});
                }
                answer(client, id, tag);
            }
        }
        ::close(client);
    }

    void run()
    {
        while (!m_stop) {
            pollfd wait{m_listener, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_connections;
            serve(client);
        }
    }

    const bool m_answerSearch;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable QMutex m_mutex;
    QByteArray m_received;
    QList<QPair<int, int>> m_operations;
};

const QString Password = u"Sekr3t-pässwort"_s;

} // namespace

class TestLDAPSession : public QObject
{
    Q_OBJECT

private slots:
    // Without StartTLS a password never leaves the program; a search
    // without one goes on in clear, as it carries nothing secret.
    void noPasswordInClear_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("connects");
        QTest::newRow("password") << u"cn=admin,dc=example,dc=org"_s << Password << false;
        QTest::newRow("password without user") << QString() << Password << false;
        QTest::newRow("anonymous") << QString() << QString() << true;
    }
    void noPasswordInClear()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, connects);
        StubDirectory directory(true);
        LDAPSession session(nullptr);
        session.server = u"127.0.0.1"_s;
        session.port = directory.port();
        session.user = user;
        session.password = password;
        QCOMPARE(session.connectToServer(), connects);
        QTRY_VERIFY(directory.saw(ExtendedRequest));
        if (connects) {
            QVERIFY(session.startSearch(QString(), u"(objectClass=person)"_s, {u"mail"_s}));
            QSignalSpy finished(&session, &LDAPSession::finished);
            QVERIFY(finished.wait(5000));
            QCOMPARE(finished.at(0).at(0).toBool(), true);
            QVERIFY(directory.saw(BindRequest));
        } else {
            QVERIFY2(session.errorString().contains(u"StartTLS"_s),
                     qPrintable(session.errorString()));
            QVERIFY(!directory.saw(BindRequest));
        }
        QVERIFY(!directory.received().contains(Password.toUtf8()));
    }

    // A name without a password is an unauthenticated bind that servers
    // let through unchecked: it is refused before any connection.
    void userWithoutPasswordRefused()
    {
        StubDirectory directory(true);
        LDAPSession session(nullptr);
        session.server = u"127.0.0.1"_s;
        session.port = directory.port();
        session.user = u"cn=admin,dc=example,dc=org"_s;
        QVERIFY(!session.connectToServer());
        QVERIFY2(session.errorString().contains(u"password"_s), qPrintable(session.errorString()));
        QTest::qWait(200);
        QCOMPARE(directory.connections(), 0);
    }

    // Ending the session while its search runs tells the server to stop
    // (abandon, then unbind): it does not go on sending to nobody.
    void deletingAbandonsTheSearch()
    {
        StubDirectory directory(false);
        auto *session = new LDAPSession(nullptr);
        session->server = u"127.0.0.1"_s;
        session->port = directory.port();
        QVERIFY(session->connectToServer());
        QVERIFY(session->startSearch(u"dc=example,dc=org"_s, u"(objectClass=person)"_s,
                                     {u"mail"_s}));
        QTRY_VERIFY(directory.saw(SearchRequest));
        QVERIFY(session->isSearching());
        int searchId = 0;
        for (const auto &operation : directory.operations()) {
            if (operation.first == SearchRequest)
                searchId = operation.second;
        }
        delete session;
        QTRY_VERIFY(directory.saw(UnbindRequest));
        // AbandonRequest ::= [APPLICATION 16] MessageID, before the unbind.
        const QByteArray received = directory.received();
        const QByteArray abandon = QByteArray("\x50\x01", 2) + char(searchId);
        const qsizetype abandoned = received.indexOf(abandon);
        QVERIFY(abandoned > 0);
        QVERIFY(abandoned < received.lastIndexOf(QByteArray("\x42\x00", 2)));
    }

    // Closing the import dialog while its search runs abandons the search
    // at once, without waiting for the time-out.
    void closingTheDialogAbandons()
    {
        QVERIFY(loadConfig(false));
        StubDirectory directory(false);
        showLDAPImport(nullptr);
        QPointer<LDAPAddressBook> dialog = LDAPAddressBook::instance();
        QVERIFY(dialog);
        for (auto *label : dialog->findChildren<QLabel *>()) {
            auto *edit = qobject_cast<QLineEdit *>(label->buddy());
            if (label->text() == u"LDAP &server:"_s)
                edit->setText(u"127.0.0.1"_s);
            else if (label->text() == u"&Port:"_s)
                edit->setText(QString::number(directory.port()));
        }
        for (auto *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == u"Search"_s)
                button->click();
        }
        QTRY_VERIFY(directory.saw(SearchRequest));
        QVERIFY(dialog->session() && dialog->session()->isSearching());
        QElapsedTimer clock;
        clock.start();
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
        QTRY_VERIFY(directory.saw(UnbindRequest));
        QVERIFY(directory.saw(AbandonRequest));
        QVERIFY(clock.elapsed() < 2000);
    }

    // A server that never answers the search ends it after the time-out,
    // from the event loop, which keeps running meanwhile.
    void silentServerTimesOut()
    {
        StubDirectory directory(false);
        LDAPSession session(nullptr);
        session.server = u"127.0.0.1"_s;
        session.port = directory.port();
        QVERIFY(session.connectToServer());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(session.startSearch(QString(), u"(objectClass=person)"_s, {u"mail"_s}));
        QSignalSpy finished(&session, &LDAPSession::finished);
        int loopTurns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&loopTurns] { ++loopTurns; });
        ticker.start(100);
        QVERIFY(finished.wait((LDAPSession::TimeoutSeconds + 5) * 1000));
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(clock.elapsed() >= LDAPSession::TimeoutSeconds * 1000 - 100);
        QVERIFY(clock.elapsed() < (LDAPSession::TimeoutSeconds + 3) * 1000);
        QVERIFY2(loopTurns > 50, qPrintable(QString::number(loopTurns)));
        QVERIFY2(session.errorString().contains(u"Timed out"_s, Qt::CaseInsensitive),
                 qPrintable(session.errorString()));
        QTRY_VERIFY(directory.saw(AbandonRequest));
    }

    void filterEscaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << u"organizationalPerson"_s << u"organizationalPerson"_s;
        QTest::newRow("star") << u"a*"_s << u"a\\2a"_s;
        QTest::newRow("parentheses") << u"*)(uid=*"_s << u"\\2a\\29\\28uid=\\2a"_s;
        QTest::newRow("backslash") << u"a\\b"_s << u"a\\5cb"_s;
        QTest::newRow("NUL") << QString(QChar(0)) << u"\\00"_s;
        QTest::newRow("UTF-8 stays") << u"Müller"_s << u"Müller"_s;
    }
    void filterEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(LDAPSession::escapeFilterValue(text), escaped);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("uri");
        QTest::newRow("host, default port") << u"ldap.example.org"_s << 389
                                            << u"ldap://ldap.example.org:389"_s;
        QTest::newRow("port 636 is TLS") << u"ldap.example.org"_s << 636
                                         << u"ldaps://ldap.example.org:636"_s;
        QTest::newRow("ldaps address") << u"ldaps://ldap.example.org"_s << 389
                                       << u"ldaps://ldap.example.org:389"_s;
        QTest::newRow("ldap address on 636") << u"ldap://ldap.example.org/"_s << 636
                                             << u"ldap://ldap.example.org:636"_s;
        QTest::newRow("not a number") << u"ldap.example.org"_s << 0
                                      << u"ldap://ldap.example.org"_s;
        QTest::newRow("IPv6") << u"::1"_s << 389 << u"ldap://[::1]:389"_s;
        QTest::newRow("port typed into the name") << u"host:1234"_s << 389
                                                  << u"ldap://host:389"_s;
        QTest::newRow("blanks") << u"  host  "_s << 389 << u"ldap://host:389"_s;
    }
    void addresses()
    {
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, uri);
        QCOMPARE(LDAPSession::uri(server, port), uri);
    }
};

QUILLOMAR_TEST_MAIN(TestLDAPSession)
#include "tst_LDAPSession.moc"
