#pragma once

#include <QString>

class QColor;

// Text helpers that need Qt Gui's rich-text document and colours.

// The plain text of a rich-text document made from html. Paragraph and line
// breaks become LF and no-break spaces become ordinary blanks, so the text
// can be quoted, searched and copied like any typed text; every other
// character, in any script, is kept.
QString htmlToPlainText(const QString &html);

// The translated name (context "extlib") of one of the 17 standard colours,
// compared by red, green, blue and alpha; "Custom" for any other colour and
// for an invalid one.
QString colourName(const QColor &colour);
