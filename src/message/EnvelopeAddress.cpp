/*
 * Scans the address once and fails at the first forbidden character; empty text passes.
 */
#include "message/EnvelopeAddress.h"

bool isEnvelopeAddress(QStringView address)
{
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == 0 || u == u'<' || u == u'>' || u == u',')
            return false;
    }
    return true;
}
