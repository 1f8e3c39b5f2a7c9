#pragma once

#include <QByteArray>
#include <QString>

class Message;

// The macro language of message templates and its expansion.
//
// A template is a whole message (header lines, an empty line, the body)
// kept as 8-bit UTF-8 text with macros standing in it as plain text:
// "%name" or "%name[argument]", the name a run of ASCII letters compared
// without case, the argument anything up to the next "]" on the same line.
// "%%" is one literal "%" and never starts a macro. A name the table does
// not know, and a macro with nothing to give, expand to nothing.
//
// Expansion works on decoded text: a template saved with its body in
// quoted-printable or base64, or with RFC 2047 words in its header lines,
// is decoded first, so macros typed next to non-ASCII text are still found.
// Values go in as UTF-8 and no byte of the template is transcoded to a
// narrower charset, so no 8-bit character is lost on the way.
//
// Header safety: a value put into a header line has CR, LF and NUL turned
// into blanks, so a decoded Subject of "x\nBcc: y" stays inside its line;
// "body" and the bare "header" (whole text blocks) expand in the body only
// and give nothing in a header line.

// How the source message is read before its values fill the macros.
enum class TemplateSource {
    // Signatures and encryption taken off: the user answers the message
    // as the viewer shows it.
    Decrypted,
    // The stored text, nothing decrypted: for answers nobody watches (a
    // filter's respond-with-template, an automatic forward), which must
    // never put a decrypted text into a message that goes out unread.
    AsStored,
};

// The value of one macro (name already in lower case) for the source, as
// the source is (no PGP processing here).
QString templateMacroValue(const QString &name, const QString &argument, const Message &source);

// A template file's bytes as the macros are expanded in: CRs dropped,
// header fields with encoded words decoded to UTF-8, a text body in
// quoted-printable or base64 (or in an 8-bit charset other than UTF-8)
// decoded to UTF-8 and declared "8bit" and "charset=utf-8". Every other
// byte stays as it is.
QByteArray decodedTemplate(const QByteArray &bytes);

// The expansion of a decoded template for a source as it is (no PGP
// processing here): every line is followed by LF, the empty one after a
// final line break included.
QByteArray expandTemplateLines(const QByteArray &decoded, const Message &source);

// The new message's bytes (UTF-8, LF line ends) made from a template file's
// bytes and a source message (an empty Message for a template used alone).
QByteArray expandTemplateBytes(const QByteArray &templateBytes, const Message &source,
                               TemplateSource how = TemplateSource::Decrypted);

// The same as a Message (no group, no article, no account).
Message expandTemplate(const QByteArray &templateBytes, const Message &source,
                       TemplateSource how = TemplateSource::Decrypted);
