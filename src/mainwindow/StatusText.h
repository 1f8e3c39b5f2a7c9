#pragma once

#include <QString>

// The text with every secret a protocol line can carry replaced by "***":
// the argument of POP3 PASS and APOP, of NNTP AUTHINFO PASS, the password
// of an IMAP LOGIN, and the data of an AUTH or AUTHENTICATE exchange.
// Everything else is kept as it stands.
QString withoutSecrets(const QString &text);
