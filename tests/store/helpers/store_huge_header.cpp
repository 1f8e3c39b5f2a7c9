// Child of the storing memory test: stores one arriving message whose
// header is folded over many lines into a fresh store of its own, and prints what the process held at
// peak while the message was stored, beyond what it held before the
// message was made. Memory is measured in a process of its own so that
// nothing the test did before counts, and with the peak reset once the
// message is made (Linux's clear_refs), so only the storing counts.
//
// Usage: store_huge_header <megabytes>
// Output: "size <bytes> before <KiB> peak <KiB>" on standard output.

#include "accounts/AccountStoreServices.h"
#include "app/Config.h"
#include "filters/FilterStoreServices.h"
#include "protocols/EngineStoreServices.h"
#include "store/Group.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unknown.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// One field folded over lines of about 70 bytes up to the size, then a
// short body: the header is nearly the whole message.
QByteArray foldedMessage(qsizetype size)
{
    QByteArray text;
    text.reserve(size + 256);
    text += "From: someone@example.org\nTo: you@example.org\nSubject: folded\n"
            "Message-ID: <folded@example.org>\nX-Folded: start\n";
    const QByteArray line = "\tcontinued words of a folded header line that goes on and on\n";
    while (text.size() + line.size() < size - 16)
        text += line;
    text += "\nbody\n";
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private configuration directory: the fresh store below empties it.
    TestEnvironment environment;
    QGuiApplication app(argc, argv);
    installAccountStoreServices();
    installFilterStoreServices();
    installEngineStoreServices();
    if (argc < 2)
        return 2;
    const qsizetype size = qsizetype(QByteArray(argv[1]).toInt()) << 20;
    if (!loadConfig(false) || !startFreshStore() || !Group::inbox())
        return 3;

    const qint64 before = statusKiB("VmRSS");
    QByteArray text = foldedMessage(size);
    // The peak so far (making the message) is not the store's.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 4;
    clear.close();
    if (!Group::storeIncomingMessage(Group::inbox(), text, false, nullptr, 0, 0,
                                     {.filterAsMail = true}))
        return 5;
    const qint64 peak = statusKiB("VmHWM");
    std::printf("size %lld before %lld peak %lld\n", static_cast<long long>(text.size()),
                static_cast<long long>(before), static_cast<long long>(peak));
    return 0;
}
