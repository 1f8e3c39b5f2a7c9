/*
 * Regroups the postal lines of a card's two blocks in place; a street "A\r\nB\nC\nD" becomes "A",
 * "B" and "C, D".
 */
#include "contacts/ContactCard.h"

#include <QStringList>

namespace {

void splitBlockLines(ContactDetails &block)
{
    QString joined = block.address + u'\n' + block.address2 + u'\n' + block.address3;
    joined.remove(u'\r');
    const QStringList pieces = joined.split(u'\n', Qt::SkipEmptyParts);
    // value() yields an empty string past the end, so missing lines blank their fields.
    block.address = pieces.value(0);
    block.address2 = pieces.value(1);
    block.address3 = pieces.size() > 2 ? pieces.mid(2).join(QLatin1String(", ")) : QString();
}

} // namespace

void ContactCard::splitAddressLines()
{
    splitBlockLines(home);
    splitBlockLines(work);
}
