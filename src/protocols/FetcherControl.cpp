/*
 * Makes one window on request and shares it.
 */
#include "protocols/FetcherControl.h"

#include <QPointer>

namespace {
// Nulls itself when the parent deletes the window.
QPointer<FetcherControl> g_instance;
}

FetcherControl::FetcherControl(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Transfer Status"));
}

void FetcherControl::create(QWidget *parent)
{
    if (!g_instance)
        g_instance = new FetcherControl(parent);
}

FetcherControl *FetcherControl::instance()
{
    // Null until create() has run.
    return g_instance;
}
