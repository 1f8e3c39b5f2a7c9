#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The word splitter of the junk classifier, for one line of a message's
// classifier text (Message::classifierTokens builds the lines).
//
// Words are made of ASCII letters (lower-cased), ASCII digits, "!", "$",
// "'" and the pound sign; "-" joins too, except between a digit and a
// number (so a range splits), and "," and "." only between a digit and a
// number (amounts and decimals). Everything else ends a word. A finished
// word loses what is not an ASCII letter or digit at both ends; one of 3 to
// 15 characters that is not all digits becomes the token prefix + word,
// appended to tokens unless seen already holds it.
void addClassifierTokens(QStringView line, QStringView prefix, QStringList &tokens,
                         QSet<QString> &seen);
