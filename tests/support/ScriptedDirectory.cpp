/*
 * Plays an LDAP server for a test: a background thread accepts one client at a time, cuts its
 * bytes into BER messages, records them and sends fixed or scripted replies. run() hands each
 * accepted connection to serve(), which calls answer() for each complete message, and replies
 * leave through sendAll(). The static builders nest BER elements and can be used by the test's
 * scripts too. Recorded bytes and operations are shared with the test's thread under m_mutex; the
 * stop flag and the counters are atomic.
 */
#include "support/ScriptedDirectory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QByteArray element(unsigned char tag, const QByteArray &content)
{
    return ScriptedDirectory::element(tag, content);
}

QByteArray integer(int value)
{
    QByteArray bytes;
    do {
        bytes.prepend(char(value & 0xff));
        value >>= 8;
    } while (value > 0);
    // A set top bit would read as a negative number, so a zero byte goes first: 128 becomes 02 02
    // 00 80. The value itself must not be negative.
    if (static_cast<unsigned char>(bytes.at(0)) & 0x80)
        bytes.prepend('\0');
    return element(0x02, bytes);
}

QByteArray result(int code, const QByteArray &text = QByteArray())
{
    // The explicit lengths keep the NUL byte, which would otherwise end the literal. The code
    // takes a single byte, and 04 00 is an empty matched DN.
    return QByteArray("\x0a\x01", 2) + char(code) + QByteArray("\x04\x00", 2)
            + element(0x04, text);
}

// A BER length at pos: the value, and pos moved past it; -1 when not all
// there yet.
qsizetype readLength(const QByteArray &data, qsizetype &pos)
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

// The size of an element whose content has size bytes.
qint64 elementSize(qint64 size)
{
    return 1 + ScriptedDirectory::berLength(size).size() + size;
}

QByteArray head(unsigned char tag, qint64 size)
{
    return QByteArray(1, char(tag)) + ScriptedDirectory::berLength(size);
}
} // namespace

ScriptedDirectory::ScriptedDirectory(bool answerSearch, Answer answer, bool endSearch)
    : m_answerSearch(answerSearch), m_answer(std::move(answer)), m_endSearch(endSearch)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the kernel pick a free one, which getsockname() then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size);
    ::listen(m_listener, 4);
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
    m_port = ntohs(address.sin_port);
    // Started last, once the socket listens and the members are set, so a client can connect as
    // soon as the constructor returns.
    m_thread = std::thread([this] { run(); });
}

ScriptedDirectory::~ScriptedDirectory()
{
    m_stop = true;
    // The thread polls the listener, so it must have ended before the descriptor is closed.
    m_thread.join();
    ::close(m_listener);
}

QByteArray ScriptedDirectory::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QList<QPair<int, int>> ScriptedDirectory::operations() const
{
    QMutexLocker lock(&m_mutex);
    return m_operations;
}

bool ScriptedDirectory::saw(int tag) const
{
    for (const auto &operation : operations()) {
        if (operation.first == tag)
            return true;
    }
    return false;
}

QByteArray ScriptedDirectory::berLength(qint64 length)
{
    if (length < 0x80)
        return QByteArray(1, char(length));
    QByteArray bytes;
    for (; length > 0; length >>= 8)
        bytes.prepend(char(length & 0xff));
    // The first byte holds the count of length bytes that follow: 127 is 7f, 128 is 81 80, 300 is
    // 82 01 2c.
    return char(0x80 | bytes.size()) + bytes;
}

QByteArray ScriptedDirectory::element(unsigned char tag, const QByteArray &content)
{
    return QByteArray(1, char(tag)) + berLength(content.size()) + content;
}

QByteArray ScriptedDirectory::message(int id, unsigned char tag, const QByteArray &content)
{
    return element(0x30, integer(id) + element(tag, content));
}

QByteArray ScriptedDirectory::entry(int id, const QByteArray &dn,
                                    const QList<QPair<QByteArray, QList<QByteArray>>> &attributes)
{
    QByteArray list;
    for (const auto &[name, values] : attributes) {
        QByteArray set;
        for (const QByteArray &value : values)
            set += element(0x04, value);
        list += element(0x30, element(0x04, name) + element(0x31, set));
    }
    return message(id, 0x64, element(0x04, dn) + element(0x30, list));
}

QByteArray ScriptedDirectory::entryHead(int id, const QByteArray &dn, const QByteArray &attribute,
                                        qint64 valueSize)
{
    // A BER length comes before its content, so sizes are worked out from the innermost element
    // outwards. With a one-byte attribute name, a four-byte dn and valueSize 300: set is 304,
    // partial 3 + 308 = 311, list 315 and operation 6 + 319 = 325.
    const qint64 set = elementSize(valueSize);
    const qint64 partial = elementSize(attribute.size()) + elementSize(set);
    const qint64 list = elementSize(partial);
    const qint64 operation = elementSize(dn.size()) + elementSize(list);
    const QByteArray id_ = integer(id);
    return head(0x30, id_.size() + elementSize(operation)) + id_ + head(0x64, operation)
            + element(0x04, dn) + head(0x30, list) + head(0x30, partial)
            + element(0x04, attribute) + head(0x31, set) + head(0x04, valueSize);
}

bool ScriptedDirectory::sendAll(int client, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (m_stop)
            return false;
        pollfd wait{client, POLLOUT, 0};
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        if (wait.revents & (POLLERR | POLLHUP))
            return false;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would by default end the test process. A short write is resumed from done.
        const ssize_t wrote = ::send(client, bytes.constData() + done, size_t(bytes.size() - done),
                                     MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

void ScriptedDirectory::answer(int client, int id, int tag)
{
    if (tag == ExtendedRequest) {
        (void)sendAll(client, message(id, 0x78, result(52, "StartTLS not supported")));
    } else if (tag == BindRequest) {
        (void)sendAll(client, message(id, 0x61, result(0)));
    } else if (tag == SearchRequest && m_answerSearch) {
        if (m_answer) {
            // Nothing is read from the client during this loop, so an abandon sent meanwhile is
            // recorded only after the answer has ended. The script is called on this thread, not
            // the test's.
            for (qint64 piece = 0;; ++piece) {
                const QByteArray bytes = m_answer(id, piece);
                if (bytes.isEmpty())
                    break;
                if (!sendAll(client, bytes))
                    return;
                m_sent += bytes.size();
            }
        }
        if (m_endSearch)
            (void)sendAll(client, message(id, 0x65, result(0)));
    }
}

void ScriptedDirectory::serve(int client)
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
            // Starts past the outer tag byte. An incomplete message stays in pending until more
            // bytes arrive, and one read may complete several messages.
            qsizetype pos = 1;
            const qsizetype size = readLength(pending, pos);
            if (size < 0 || pos + size > pending.size())
                break;
            const QByteArray body = pending.mid(pos, size);
            pending.remove(0, pos + size);
            // INTEGER message id, then the operation's tag.
            qsizetype at = 1;
            // For a body of 02 01 05 63 ..., idLength is 1 and at becomes 2, so id is 5 and the
            // tag 63 is found at index 3.
            const qsizetype idLength = readLength(body, at);
            int id = 0;
            for (qsizetype i = 0; i < idLength; ++i)
                id = (id << 8) | static_cast<unsigned char>(body.at(at + i));
            const int tag = static_cast<unsigned char>(body.at(at + idLength));
            {
                // Recorded before the reply goes out, so a test whose client already has the reply
                // finds the operation in the list.
                QMutexLocker lock(&m_mutex);
                m_operations.append({tag, id});
            }
            answer(client, id, tag);
        }
    }
    ::close(client);
}

void ScriptedDirectory::run()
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
