#include "app/HostLookup.h"

#include "app/Config.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostInfo>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace {
// Long enough for a resolver that tries two name servers with the usual
// five-second time-outs; short enough that a dead network cannot hold the
// program for minutes.
int g_lookupTimeout = 20000;

HostLookupHooks &hooks()
{
    static HostLookupHooks h;
    return h;
}

// Found addresses by exact host name; kept for the whole run, also while
// CacheDNS is off, so turning the option on again finds them.
QHash<QString, QString> &hostAddressCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

QList<QHostAddress> systemAddresses(const QString &name)
{
    // A literal needs no resolver, and QHostInfo would turn it into a slow
    // reverse look-up.
    QHostAddress literal;
    if (literal.setAddress(name))
        return {literal};

    QList<QHostAddress> result;
    bool finished = false;
    QEventLoop loop;
    // The callback is bound to this context: when the wait times out and the
    // function returns, a late answer is dropped instead of writing into
    // this frame.
    QObject context;
    const int id = QHostInfo::lookupHost(name, &context, [&](const QHostInfo &info) {
        if (info.error() == QHostInfo::NoError)
            result = info.addresses();
        finished = true;
        loop.quit();
    });
    if (!finished) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(g_lookupTimeout);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!finished)
        QHostInfo::abortHostLookup(id);
    return result;
}

// QHostInfo does not give the canonical name, so the resolver is asked
// directly. getaddrinfo cannot be interrupted: it runs on a thread of its
// own that is left to finish alone when it takes too long; it shares
// nothing with the caller but the reference-counted state.
QString systemCanonicalName(const QString &name)
{
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
        QByteArray canonical;
    };
    auto state = std::make_shared<State>();
    const QByteArray bytes = name.toUtf8();
    std::thread([state, bytes] {
        addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_CANONNAME;
        addrinfo *list = nullptr;
        QByteArray canonical;
        if (::getaddrinfo(bytes.constData(), nullptr, &hints, &list) == 0) {
            if (list && list->ai_canonname)
                canonical = QByteArray(list->ai_canonname);
            ::freeaddrinfo(list);
        }
        const std::lock_guard<std::mutex> guard(state->mutex);
        state->canonical = canonical;
        state->finished = true;
        state->changed.notify_all();
    }).detach();

    const QDeadlineTimer deadline(g_lookupTimeout);
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->finished && !deadline.hasExpired()) {
        lock.unlock();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        state->changed.wait_for(lock, std::chrono::milliseconds(20),
                                [&state] { return state->finished; });
    }
    return state->finished ? QString::fromUtf8(state->canonical) : QString();
}
} // namespace

int hostLookupTimeout()
{
    return g_lookupTimeout;
}

void setHostLookupTimeout(int milliseconds)
{
    g_lookupTimeout = qMax(0, milliseconds);
}

void setHostLookupHooks(const HostLookupHooks &h)
{
    hooks() = h;
}

QString localHostName()
{
    const QString name
            = hooks().systemHostName ? hooks().systemHostName() : QHostInfo::localHostName();
    if (name.isEmpty() || name.contains(QLatin1Char('.')))
        return name;
    const QString canonical
            = hooks().canonicalName ? hooks().canonicalName(name) : systemCanonicalName(name);
    return canonical.isEmpty() ? name : canonical;
}

QString resolveHostAddress(const QString &hostName)
{
    if (hostName.isEmpty())
        return QString();
    const bool useCache = configBool(Cfg::CacheDNS);
    if (useCache) {
        const QString cached = hostAddressCache().value(hostName);
        if (!cached.isEmpty())
            return cached;
    }

    const QList<QHostAddress> addresses
            = hooks().addresses ? hooks().addresses(hostName) : systemAddresses(hostName);
    // The engines connect to what comes back as IPv4; a host without an IPv4
    // address gives the empty text, and the engine connects by name instead.
    for (const QHostAddress &address : addresses) {
        bool isIPv4 = false;
        address.toIPv4Address(&isIPv4);
        if (!isIPv4)
            continue;
        const QString text = QHostAddress(address.toIPv4Address()).toString();
        if (useCache)
            hostAddressCache().insert(hostName, text);
        return text;
    }
    return QString();
}
