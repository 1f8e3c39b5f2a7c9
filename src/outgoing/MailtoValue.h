#pragma once

#include <QString>

// The decoding of a mailto URL's values, which a new message's set-up needs
// without the rest of the URL handler (viewer/URL.h).
namespace URL {

// One value of a mailto URL: percent-escapes decoded as UTF-8, or byte by
// byte as Latin-1 when they are not UTF-8 (old links were written in the
// writer's local charset). "+" stays itself: it is a blank only in forms.
QString decodeMailtoValue(const QString &text);

} // namespace URL
