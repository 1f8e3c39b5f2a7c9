// Starts a Dovecot through the test harness, prints its folder and the
// daemon's process id, then crashes without stopping anything: the harness
// must still leave no daemon behind.

#include "support/DovecotServer.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto *server = new DovecotServer; // never deleted: the crash is the point
    server->addUser(QStringLiteral("crash"), QStringLiteral("pw"));
    if (!server->start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server->errorString()));
        return 2;
    }
    std::printf("%s\n", qPrintable(server->base()));
    std::fflush(stdout);
    std::abort();
}
