#pragma once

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

private:
    std::shared_ptr<void> m_code; // the compiled pattern, shared by copies
};
