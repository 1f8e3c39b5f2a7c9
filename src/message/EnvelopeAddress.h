#pragma once

#include <QStringView>

// Whether a bare address can stand in an envelope line of its own (the
// outbox's recipient header, an SMTP command): no line break, NUL, angle
// bracket or comma, which would end the address or forge a further line.
bool isEnvelopeAddress(QStringView address);
