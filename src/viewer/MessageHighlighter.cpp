#include "viewer/MessageHighlighter.h"

#include "app/Config.h"
#include "message/QuoteDepth.h"
#include "viewer/URLDetection.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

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
    reformat();
}

void MessageHighlighter::reformat()
{
    if (!isOnDemand()) {
        rehighlight();
        return;
    }
    // The states too: whether the text begins with headers may have changed.
    m_statesKnown = 0;
    m_formatted.clear();
    // The views of the document paint again, formatting what they show.
    if (QAbstractTextDocumentLayout *layout = m_onDemand->documentLayout())
        emit layout->update();
}

void MessageHighlighter::setDocumentOnDemand(QTextDocument *document)
{
    setDocument(document);
    m_onDemand = document;
    m_statesKnown = 0;
    m_formatted.clear();
    if (!document)
        return;
    // Qt's highlighter formats every line a change touches, as the change
    // is made: setting a long text would format all of it.
    disconnect(document, &QTextDocument::contentsChange, this, nullptr);
    // A document reports changes of its text only once it has a layout:
    // one without a view gets Qt's default one.
    (void)document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this, [this, document](int from, int, int) {
        if (m_onDemand == document)
            onDemandTextChanged(from);
    });
}

bool MessageHighlighter::isOnDemand() const
{
    return m_onDemand && m_onDemand == document();
}

void MessageHighlighter::onDemandTextChanged(int from)
{
    // A line's state follows from the lines above it: those above the
    // change keep theirs.
    const QTextBlock changed = m_onDemand->findBlock(from);
    m_statesKnown = qMin(m_statesKnown, changed.isValid() ? changed.blockNumber() : 0);
    m_formatted.clear();
}

int MessageHighlighter::stateOf(const QTextBlock &target)
{
    const int number = target.blockNumber();
    if (number < m_statesKnown)
        return target.userState();
    QTextBlock block = m_onDemand->findBlockByNumber(m_statesKnown);
    int state = block.previous().isValid() ? block.previous().userState() : -1;
    int line = m_statesKnown;
    for (; block.isValid() && line <= number; block = block.next(), ++line) {
        state = lineState(state, block);
        block.setUserState(state);
    }
    m_statesKnown = line;
    return state;
}

bool MessageHighlighter::highlightLine(const QTextBlock &block)
{
    if (!isOnDemand() || !block.isValid() || block.document() != m_onDemand)
        return false;
    const int number = block.blockNumber();
    QTextLayout *layout = block.layout();
    // While an input method composes text in the line, its formats show
    // what is being composed; the line is formatted after the commit, an
    // edit like any other.
    if (m_formatted.contains(number) || !layout->preeditAreaText().isEmpty())
        return false;
    m_formatted.insert(number);
    const int state = stateOf(block);
    const QList<QTextLayout::FormatRange> formats
            = m_enabled ? lineFormats(block.text(), state) : QList<QTextLayout::FormatRange>();
    if (layout->formats() == formats)
        return false;
    layout->setFormats(formats);
    // Lays the line out again with its formats, and keeps the change from
    // being reported with the next edit of the text.
    m_onDemand->markContentsDirty(block.position(), block.length());
    return true;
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

int MessageHighlighter::lineState(int previous, const QTextBlock &block) const
{
    if (previous < 0)
        return headerMode ? HeaderLine : BodyLine;
    // Only an empty line and the "-- " line change the state: the text is
    // read only for a line as long as the mark, so working out the states
    // down to a line far below costs little.
    if (previous == HeaderLine)
        return block.length() == 1 ? BodyLine : HeaderLine;
    if (previous == BodyLine)
        return block.length() == 4 && block.text() == "-- "_L1 ? SignatureLine : BodyLine;
    return SignatureLine;
}

QList<QTextLayout::FormatRange> MessageHighlighter::lineFormats(const QString &text,
                                                                int state) const
{
    QList<QTextLayout::FormatRange> out;
    const auto add = [&out](qsizetype start, qsizetype length, const QTextCharFormat &format) {
        if (length <= 0 || format == QTextCharFormat())
            return;
        if (!out.isEmpty() && out.last().format == format
            && out.last().start + out.last().length == start) {
            out.last().length += int(length);
            return;
        }
        out.append({int(start), int(length), format});
    };

    QTextCharFormat lineFormat;
    if (quoteColouring) {
        const int kind = state == SignatureLine ? SignatureKind : quoteDepth(text, 0);
        lineFormat.setForeground(QColor(colourForKind(kind)));
    }

    qsizetype done = 0;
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
            add(done, match.capturedStart() - done, lineFormat);
            add(match.capturedStart(), match.capturedLength(), format);
            done = match.capturedEnd();
        }
    }
    add(done, text.size() - done, lineFormat);
    return out;
}

void MessageHighlighter::highlightBlock(const QString &text)
{
    if (!m_enabled)
        return;
    const int state = lineState(previousBlockState(), currentBlock());
    for (const QTextLayout::FormatRange &range : lineFormats(text, state))
        setFormat(range.start, range.length, range.format);
    setCurrentBlockState(state);
}
