/*
 * Keeps the one installed vCard opener and passes it the bodies of parts recognised by kind or
 * file name.
 */
#include "viewer/VCardOpenHook.h"

#include "message/MessageStructure.h"

namespace {

// Created on first use, so installing an opener does not depend on static initialisation order.
VCardOpener &vCardOpener()
{
    static VCardOpener opener;
    return opener;
}

} // namespace

bool isVCardPart(const MessagePart &part)
{
    return part.kind == KindVCard || part.name.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive);
}

void setVCardOpener(VCardOpener opener)
{
    vCardOpener() = std::move(opener);
}

bool openVCardAttachment(const MessagePart &part, const QByteArray &body, QWidget *parent)
{
    if (!isVCardPart(part) || !vCardOpener())
        return false;
    vCardOpener()(body, parent);
    return true;
}
