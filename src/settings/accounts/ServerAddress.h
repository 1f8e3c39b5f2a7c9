#pragma once

#include <QString>

// A server as the user types it into the account dialogs: a host name, an
// IPv4 address or an IPv6 literal, optionally followed by ":port" ("[v6]"
// brackets around a literal that has a port). Blanks around the whole text
// and around the host are dropped.
struct ServerAddress
{
    enum class Status {
        Ok,
        NoHost, // nothing before the port
        BadPort, // a port that is not a whole number from 1 to 65535
    };

    Status status = Status::NoHost;
    QString host; // without brackets
    int port = 0; // the port typed, or 0 when none was
    bool hasPort() const { return port != 0; }

    // "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 literal such
    // as "::1" (two colons or more and no brackets: no port).
    static ServerAddress parse(const QString &text);
    // A port field's text: 0 for an empty field, -1 for anything that is
    // not a whole number from 1 to 65535, else the number.
    static int parsePort(const QString &text);
};
