#include "message/PGP.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<PGP> g_pgp;
}

PGP *PGP::instance()
{
    return g_pgp;
}

PGP *createPGP()
{
    if (!g_pgp)
        g_pgp = new PGP;
    g_pgp->setParent(QCoreApplication::instance());
    return g_pgp;
}
