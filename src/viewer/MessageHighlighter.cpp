#include "viewer/MessageHighlighter.h"

#include "app/Config.h"
#include "message/QuoteDepth.h"
#include "viewer/URLDetection.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextCharFormat>

using namespace Qt::Literals::StringLiterals;

namespace {

enum LineState { HeaderLine = 0, BodyLine = 1, SignatureLine = 2 };

constexpr int SignatureKind = 5;
constexpr int UrlKind = 6;

} // namespace

MessageHighlighter::MessageHighlighter(QObject *parent) : QSyntaxHighlighter(parent) { }

MessageHighlighter::~MessageHighlighter() = default;

void MessageHighlighter::setEnabled(bool on)
{
    m_enabled = on;
    rehighlight();
}

int MessageHighlighter::quoteDepth(const QString &text, int start)
{
    return ::quoteDepth(text, start);
}

bool MessageHighlighter::isAttributionLine(const QString &text, int start)
{
    return ::isAttributionLine(text, start);
}

QString MessageHighlighter::colourForKind(int kind)
{
    Cfg::Key key = Cfg::ReadColourFG;
    switch (kind) {
    case 1:
        key = Cfg::ReadColourQ1;
        break;
    case 2:
        key = Cfg::ReadColourQ2;
        break;
    case 3:
        key = Cfg::ReadColourQ3;
        break;
    case 4:
        key = Cfg::ReadColourQ4;
        break;
    case SignatureKind:
        key = Cfg::ReadColourSig;
        break;
    case UrlKind:
        key = Cfg::ReadColourURL;
        break;
    default:
        break;
    }
    return QString::asprintf("#%06x", unsigned(configInt(key)) & 0xffffffu);
}

void MessageHighlighter::highlightBlock(const QString &text)
{
    if (!m_enabled)
        return;

    const int previous = previousBlockState();
    int state = BodyLine;
    if (previous < 0)
        state = headerMode ? HeaderLine : BodyLine;
    else if (previous == HeaderLine)
        state = text.isEmpty() ? BodyLine : HeaderLine;
    else if (previous == BodyLine)
        state = text == "-- "_L1 ? SignatureLine : BodyLine;
    else
        state = SignatureLine;

    if (quoteColouring) {
        const int kind = state == SignatureLine ? SignatureKind : quoteDepth(text, 0);
        QTextCharFormat format;
        format.setForeground(QColor(colourForKind(kind)));
        setFormat(0, int(text.size()), format);
    }

    // In the message source only the header lines get links: long encoded
    // bodies are not scanned.
    if (urlHighlighting && (state == HeaderLine || !headerMode)) {
        const QColor urlColour(colourForKind(UrlKind));
        // One global match: the subject is checked for valid UTF-16 once,
        // not once per URL of the line.
        QRegularExpressionMatchIterator matches = URL::pattern().globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            QTextCharFormat format;
            format.setFontUnderline(true);
            format.setAnchor(true);
            format.setAnchorHref(match.captured());
            format.setForeground(urlColour);
            setFormat(int(match.capturedStart()), int(match.capturedLength()), format);
        }
    }

    setCurrentBlockState(state);
}
