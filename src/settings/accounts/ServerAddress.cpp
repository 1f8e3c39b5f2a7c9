/*
 * Splits typed server text into a host and a port; the host's own form is not checked. parse()
 * picks a form by the leading bracket or the number of colons, then leaves the port text to
 * parsePort(), so the number rules sit in one place. On BadPort the host may already be filled in
 * while port stays 0, so status has to be read first.
 */
#include "settings/accounts/ServerAddress.h"

int ServerAddress::parsePort(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return 0;
    // toInt would take a sign and blanks; a port is digits only.
    if (digits.size() > 5)
        return -1;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    // At most five digits remain, so toInt cannot overflow: "99999" fails the range and "00080"
    // gives 80.
    const int port = digits.toInt();
    return port >= 1 && port <= 65535 ? port : -1;
}

ServerAddress ServerAddress::parse(const QString &text)
{
    ServerAddress address;
    const QString whole = text.trimmed();
    QString portText;
    bool portGiven = false;
    if (whole.startsWith(u'[')) {
        const qsizetype close = whole.indexOf(u']');
        if (close < 0) {
            address.host = whole.mid(1).trimmed();
        } else {
            address.host = whole.mid(1, close - 1).trimmed();
            const QString rest = whole.mid(close + 1);
            if (!rest.isEmpty()) {
                if (!rest.startsWith(u':')) {
                    address.status = Status::BadPort;
                    return address;
                }
                portGiven = true;
                portText = rest.mid(1);
            }
        }
    } else if (whole.count(u':') == 1) {
        const qsizetype colon = whole.indexOf(u':');
        address.host = whole.left(colon).trimmed();
        portGiven = true;
        portText = whole.mid(colon + 1);
    } else {
        // No colon, or an IPv6 literal without brackets, which has no port.
        address.host = whole;
    }
    if (portGiven) {
        const int port = parsePort(portText);
        // Zero is refused too: "host:" has a colon but no digits, for which parsePort() returns 0.
        if (port <= 0) {
            address.status = Status::BadPort;
            return address;
        }
        address.port = port;
    }
    address.status = address.host.isEmpty() ? Status::NoHost : Status::Ok;
    return address;
}
