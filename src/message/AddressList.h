#pragma once

#include <QString>
#include <QStringList>

class QRegularExpression;

// Address headers handled as text. Deliberately simple: double quotes and
// closed parenthesised comments protect a comma (a backslash protects a
// double quote), and the first "<" or "(" decides what an element's address
// is. RFC 5322 groups
// ("name: a, b;") give their members; the commas of an obsolete route
// address ("<@a.com,@b.com:user@c.com>") do not split. Every function takes
// any text, however malformed.

// The elements of an address list, white space simplified, empty elements
// dropped, quote characters kept. A group gives its member elements, an
// empty group ("undisclosed-recipients:;") none: a group name is nobody to
// write to.
QStringList splitAddressList(const QString &text);

// One entry of an address list as written: a group with its name and
// member elements, or a single element outside any group (isGroup false,
// one member, empty name). For writers that must keep the groups.
struct AddressGroup
{
    QString name; // trimmed, quote characters kept
    bool isGroup = false;
    QStringList members; // as splitAddressList gives them
};

// The entries of an address list in order; the members of all of them,
// joined, are splitAddressList of the text.
QList<AddressGroup> splitAddressGroups(const QString &text);

// The bare address of one element: between the first "<" and the next ">"
// (without a route "@a.com,@b.com:" before it), else before the first "("
// that has a ")" after it, else the element; trimmed. In list mode a text
// with a comma or a colon gives the addresses of all its elements joined
// with ", ".
QString extractAddress(const QString &text, bool listMode = false);

// The display name of one element: before the first "<" (the address when
// "<" comes first), else inside the first "(...)", else the element itself
// with fallback and nothing without. Quote characters are left in place.
// In list mode a text with a comma or a colon gives the names of all its
// elements (each with fallback) joined with ", ".
QString extractDisplayName(const QString &text, bool listMode = false, bool fallback = true);

// extractAddress of every element of splitAddressList, empty ones included.
QStringList extractAddresses(const QString &text);

// Whether the whole text is one mailbox: a bare address with at most one
// trailing "(comment)", or an optional display name (atoms, quoted strings
// or encoded words; a dot needs quotes) and "<address>". No blanks inside
// the angle brackets; domains need two labels or a [1.2.3.4] literal.
bool isValidAddress(const QString &text);

// The bare address rule (local part "@" domain), unanchored and
// case-sensitive, for input validators.
QRegularExpression addressSpecRegExp();
