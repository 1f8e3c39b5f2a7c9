#pragma once

#include <QMap>
#include <QString>

// Text that is to stand in a header line: a CR LF pair becomes one blank and
// any other CR, LF or NUL a blank, so nothing typed, decoded or expanded
// can end the line or add a header. Not trimmed.
QString singleLineHeaderText(QString text);

// A structured header value such as a Content-Type or Content-Disposition:
// the main value and its parameters, with RFC 2231 continuations
// ("name*0", "name*1*", ...) and charset-encoded values ("name*") joined
// and decoded into one entry under the base name.
struct HeaderValue
{
    // The text before the first ";" outside double quotes, trimmed.
    QString value;
    // Lower-cased parameter name to its decoded value (quotes removed,
    // backslash escapes resolved).
    QMap<QString, QString> params;

    // Fills the value from a header's text. Parameters of an earlier parse
    // stay unless replaced. False when there is no main value (the text is
    // empty, only separators, or blank before the first ";"); malformed
    // parameter pieces are skipped, never fatal.
    [[nodiscard]] bool parse(const QString &text);

    // The parameter's value by case-insensitive name; empty when absent.
    QString param(const QString &name) const;
};
