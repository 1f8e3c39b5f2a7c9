#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

// The local host's name and the addresses of server names.
//
// A look-up waits for its answer before it returns, as the protocol engines
// expect, but it never waits longer than hostLookupTimeout(): while it
// waits, timers, sockets and painting go on, user input stays queued until
// it is over (so no command can start a second operation underneath the
// caller). Callers must not keep pointers into state that those timers may
// change.

// The local host name: a name that contains a "." as the system gives it,
// otherwise the official (canonical) name found by looking it up, or the
// plain name when that look-up fails. Empty when the system has no name.
QString localHostName();

// The first IPv4 address of the host in dotted decimal form, or the empty
// text when the name does not resolve or has no IPv4 address in time (the
// engine then connects by name). While the option CacheDNS is set, an
// address found once for the exact (case-sensitive) name is kept for the
// rest of the run and given again without asking the resolver; failures are
// never kept.
QString resolveHostAddress(const QString &hostName);

// How long one look-up may take, in milliseconds.
int hostLookupTimeout();
void setHostLookupTimeout(int milliseconds);

// Replacements for the system's resolver, for tests. An empty member uses
// the system.
struct HostLookupHooks
{
    // The name the system gives this host.
    std::function<QString()> systemHostName;
    // Every address of the name; an empty list when it does not resolve.
    std::function<QList<QHostAddress>(const QString &name)> addresses;
    // The canonical name of the host; empty when it does not resolve.
    std::function<QString(const QString &name)> canonicalName;
};
void setHostLookupHooks(const HostLookupHooks &hooks);
