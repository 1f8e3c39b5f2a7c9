#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

// A clause's regular expression asked only whether it is found in a text,
// for every message of a run. Qt's match makes a match object, match data
// and a match context for every call, which costs more than most finds;
// this one compiles the pattern as Qt does (the same options, the same JIT)
// and finds with one set of match data per thread, recording no captures.
class FilterExpression
{
public:
    FilterExpression() = default;
    // Null (isValid false) when the pattern does not compile.
    explicit FilterExpression(const QString &pattern);

    bool isValid() const { return m_code != nullptr; }
    // Whether the pattern matches anywhere in text; false for a text that
    // is no valid UTF-16, as with Qt.
    bool foundIn(QStringView text) const;
    // The same for a text of ASCII bytes, found as they stand: ASCII is the
    // same characters in UTF-8 as in UTF-16, so the pattern compiled for
    // UTF-8 finds what foundIn finds in the text they make. False when
    // there is no such form (hasAsciiForm).
    bool hasAsciiForm() const { return m_code8 != nullptr; }
    bool foundInAscii(QByteArrayView ascii) const;

private:
    std::shared_ptr<void> m_code; // the compiled pattern, shared by copies
    std::shared_ptr<void> m_code8; // the same pattern for UTF-8 text
};
