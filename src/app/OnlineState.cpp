#include "app/OnlineState.h"

#include "app/Config.h"

#include <QNetworkInformation>

namespace {
std::function<SystemConnection()> &probe()
{
    static std::function<SystemConnection()> p;
    return p;
}

SystemConnection askSystem()
{
    // Loading is tried once: a system without a usable back-end stays
    // without one for the run, and the option Online decides.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(
            QNetworkInformation::Feature::Reachability);
    const QNetworkInformation *information = loaded ? QNetworkInformation::instance() : nullptr;
    if (!information)
        return SystemConnection::Unknown;
    switch (information->reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return SystemConnection::Unknown;
    case QNetworkInformation::Reachability::Disconnected:
        return SystemConnection::Disconnected;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // Mail and news servers on the local network are reachable without
        // a route to the internet.
        return SystemConnection::Connected;
    }
    return SystemConnection::Unknown;
}
} // namespace

void setSystemConnectionProbe(std::function<SystemConnection()> p)
{
    probe() = std::move(p);
}

bool systemConnectedState(bool &connected)
{
    const SystemConnection state = probe() ? probe()() : askSystem();
    connected = state == SystemConnection::Connected;
    return state != SystemConnection::Unknown;
}

void setSystemOnlineState(bool)
{
    // No system-wide offline mode to switch: the program's own Online
    // option carries the choice (see isOnline).
}

bool attemptSystemConnect()
{
    // Connections are brought up by the system's network manager, not on
    // request of a program.
    return true;
}

bool isOnline()
{
    if (!configBool(Cfg::Online))
        return false;
    if (configBool(Cfg::IgnoreOnlineStatus))
        return true;
    bool connected = false;
    if (!systemConnectedState(connected))
        return true;
    return connected;
}

void setOnline(bool online)
{
    setSystemOnlineState(online);
    setConfigBool(Cfg::Online, online);
}
