#include "outgoing/QuotedReflow.h"

#include "app/Config.h"

#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isReflowBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The markers a quoted line may begin with: the configured prefix as
// written, its marker without blanks, and ">", which every program uses.
struct ReflowMarkers
{
    QString prefix;
    QString mark;
};

struct ReflowLine
{
    // The markers of the line in their configured form, joined: the
    // prefix the line's paragraph is written back with.
    QString prefix;
    QStringView content;
};

// Takes the markers off the front of a line; each one may be followed by
// one blank, which goes with it.
ReflowLine splitReflowLine(QStringView line, const ReflowMarkers &markers)
{
    ReflowLine result;
    QStringView rest = line;
    for (;;) {
        if (!markers.mark.isEmpty() && markers.prefix != markers.mark
            && rest.startsWith(markers.prefix)) {
            rest = rest.mid(markers.prefix.size());
            result.prefix += markers.prefix;
            continue;
        }
        QString piece;
        if (!markers.mark.isEmpty() && rest.startsWith(markers.mark)) {
            rest = rest.mid(markers.mark.size());
            piece = markers.prefix;
        } else if (rest.startsWith(u'>')) {
            rest = rest.mid(1);
            piece = u"> "_s;
        } else {
            break;
        }
        if (rest.startsWith(u' '))
            rest = rest.mid(1);
        result.prefix += piece;
    }
    result.content = rest;
    return result;
}

// Appends the paragraph text broken into lines of at most limit characters
// where blanks allow, each behind the prefix.
void appendReflowed(QString &result, QStringView text, const QString &prefix, qsizetype limit)
{
    while (text.size() > limit) {
        const qsizetype position = lineBreakPosition(text, limit);
        if (position < 0)
            break;
        const QStringView part = text.left(position).trimmed();
        if (!part.isEmpty()) {
            result += prefix;
            result += part;
            result += u'\n';
        }
        text = text.mid(position + 1);
    }
    const QStringView rest = text.trimmed();
    if (!rest.isEmpty()) {
        result += prefix;
        result += rest;
        result += u'\n';
    }
}

} // namespace

qsizetype lineBreakPosition(QStringView line, qsizetype column)
{
    qsizetype blank = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (isReflowBlank(line.at(i)))
            blank = i;
        if (i >= column && blank >= 0)
            return blank;
    }
    return -1;
}

QString reflowQuotedText(const QString &text, int width)
{
    ReflowMarkers markers;
    markers.prefix = configString(Cfg::QuotePrefix);
    markers.mark = markers.prefix.trimmed();

    const QList<QStringView> lines = QStringView(text).split(u'\n');
    QString result;
    result.reserve(text.size() + text.size() / 16 + 1);
    qsizetype index = 0;
    while (index < lines.size()) {
        QString paragraph;
        QString prefix;
        bool started = false;
        while (index < lines.size()) {
            const ReflowLine line = splitReflowLine(lines.at(index), markers);
            // A change of markers, a blank line or an indented line ends
            // the paragraph; the last two are never joined with anything.
            if (started && line.prefix != prefix)
                break;
            if (line.content.trimmed().isEmpty())
                break;
            if (isReflowBlank(line.content.front()))
                break;
            prefix = line.prefix;
            started = true;
            paragraph += line.content.trimmed();
            paragraph += u' ';
            ++index;
        }
        if (!started) {
            result += lines.at(index);
            result += u'\n';
            ++index;
            continue;
        }
        appendReflowed(result, paragraph, prefix, width - prefix.size());
    }
    return result;
}
