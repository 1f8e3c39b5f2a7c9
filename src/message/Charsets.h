#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class QTextCodec;

// The fixed charset table of outgoing messages and address-book cards: a
// number (the IANA MIBenum, except 82 for iso-8859-6, 1000 for utf-16 and
// 16 for iso-2022-jp-2) paired with the MIME name written into messages.
// Menus carry the number as item id; messages carry the name. Row order
// matters for every look-up: iso-8859-1 and us-ascii share 4, and the
// first row wins.

// The name of the first row with that number; empty when none (0 included).
QString charsetName(int mib);

// The number of the first row whose name equals name lower-cased; 0 when
// none. Only the table's own names are known, not their aliases.
int charsetMib(const QString &name);

// The number of the first row, in table order, whose codec (looked up by
// number) can encode the whole text; 0 when none can. ASCII, Latin-1 and
// the empty text give 4.
int charsetForText(const QString &text);

// One entry of the charset menu: the label (already translated), its
// charset number, or a separator when mib is 0.
struct CharsetMenuEntry
{
    QString label;
    int mib = 0;
};

// One submenu of the charset menu with its title and entries.
struct CharsetSubmenu
{
    QString title;
    QList<CharsetMenuEntry> entries;
};

// The layout of the charset menu: the top entries, then the submenus in
// the order they are added to the top menu ("ISO", "Windows", "Other").
// Every number in it is a row of the table.
QList<CharsetMenuEntry> charsetMenuTopEntries();
QList<CharsetSubmenu> charsetSubmenus();


// The text codec for a charset name as messages spell it (any case, blanks
// around it ignored), or null when the codec library knows none. Looked up
// once per name and then answered from a small process-wide cache; safe to
// call from any thread. Absurdly long names are answered null without a
// look-up.
QTextCodec *codecForCharset(QByteArrayView name);

// Bytes of a message turned into text with the named charset. Without a
// codec for the name the bytes are read as UTF-8 when they are valid UTF-8
// (unlabelled or mislabelled 8-bit text today is nearly always UTF-8) and
// as Latin-1 otherwise, so no byte is ever lost.
QString textFromCharset(QByteArrayView bytes, QByteArrayView charset);

// Whether the bytes are well-formed UTF-8 (ASCII included).
bool isValidUtf8(QByteArrayView bytes);

// UTF-8 when the bytes are valid UTF-8, else Latin-1 (one character per
// byte). The fallback reading of bytes without a usable charset.
QString textFromUnlabelledBytes(QByteArrayView bytes);
