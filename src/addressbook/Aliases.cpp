/*
 * Replaces alias names in an address list by the addresses they stand for, through as many levels
 * as needed. Names are trimmed and lowercased before lookup, and elements that match no alias pass
 * through unchanged. Two sets stop loops: one holds the names open on the current path, the other
 * the names already reported.
 */
#include "addressbook/Aliases.h"

#include "app/BoxPresenter.h"
#include "message/AddressList.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QStringList>

namespace {

QHash<QString, QString> &addressAliasTable()
{
    static QHash<QString, QString> table;
    return table;
}

// Aliases being expanded or found naming themselves during this and, unless
// reset, earlier expansions.
QSet<QString> &selfReferenceMarks()
{
    static QSet<QString> marks;
    return marks;
}

void expandInto(const QString &text, QStringList &out, QSet<QString> &open)
{
    const QStringList elements = splitAddressList(text);
    for (const QString &element : elements) {
        const QString key = element.trimmed().toLower();
        const auto found = addressAliasTable().constFind(key);
        if (found == addressAliasTable().cend()) {
            out.append(element);
            continue;
        }
        // With a = "b, c" and b = "a", expanding "a" opens a, then b, then meets a again: it
        // warns, keeps "a" as text and goes on to "c". A marked name is kept as text without a
        // second warning.
        if (open.contains(key) || selfReferenceMarks().contains(key)) {
            if (!selfReferenceMarks().contains(key)) {
                selfReferenceMarks().insert(key);
                showWarning(QCoreApplication::translate(
                                    "Aliases", "The distribution list '%1' refers to itself")
                                    .arg(element));
            }
            out.append(element);
            continue;
        }
        open.insert(key);
        expandInto(*found, out, open);
        // Closing the name lets two sibling lists both contain it without counting as a loop.
        open.remove(key);
    }
}

} // namespace

void setAddressAlias(const QString &name, const QString &addresses)
{
    const QString key = name.trimmed().toLower();
    // Blank addresses remove the alias.
    if (addresses.trimmed().isEmpty())
        addressAliasTable().remove(key);
    else
        addressAliasTable().insert(key, addresses);
}

void clearAddressAliases()
{
    addressAliasTable().clear();
    selfReferenceMarks().clear();
}

QString expandAliases(const QString &text, bool resetMarks)
{
    // Without the reset, names marked by earlier calls stay unexpanded and cause no new warning.
    if (resetMarks)
        selfReferenceMarks().clear();
    QStringList out;
    QSet<QString> open;
    expandInto(text, out, open);
    return out.join(QLatin1String(", "));
}
