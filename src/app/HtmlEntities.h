#pragma once

#include <QStringView>

#include <span>

// The character entity names of HTML 4.01 (252 of them, "nbsp" to "euro")
// with their code points. Names compare case-sensitively: "Agrave" and
// "agrave" are different characters.
struct HtmlEntity
{
    const char *name;
    char16_t codePoint;
};

// Every entity, in the order the HTML 4.01 entity sets list them.
std::span<const HtmlEntity> htmlEntities();

// The code point of the named entity (without "&" and ";"), or 0 when the
// name is unknown. The lookup table is built on the first call and kept for
// the rest of the run.
char16_t htmlEntityCodePoint(QStringView name);
