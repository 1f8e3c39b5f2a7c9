#pragma once

// What every benchmark program sets up around itself: a private home so
// that its store and configuration never touch the user's, message boxes
// printed instead of shown, and its peak memory read from the kernel.

#include "accounts/AccountStoreServices.h"
#include "app/BoxPresenter.h"
#include "filters/FilterStoreServices.h"
#include "protocols/EngineStoreServices.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

// HOME and the XDG data and configuration folders inside dir.
inline void usePrivateHome(const QString &dir)
{
    qputenv("HOME", dir.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toLocal8Bit());
}

// The store's ties to the accounts, the filters and the engines, as the
// program installs them at start-up.
inline void installStoreServices()
{
    installAccountStoreServices();
    installFilterStoreServices();
    installEngineStoreServices();
}

// Every message box is written to stderr and answered with its default.
inline void printMessageBoxes()
{
    setMessageBoxHandler([](const MessageBoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return MessageBoxAnswer{};
    });
}

// The process's peak resident memory in KiB (VmHWM); -1 when unknown.
inline qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The system's three load averages ("1.20 0.80 0.50"), "?" when unknown.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}
