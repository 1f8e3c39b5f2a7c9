/*
 * Scores a line in one pass over its leading marks and blanks, then tests the text behind them for
 * an attribution; the yes-or-no quoted check reuses that score, so both agree.
 */
#include "message/QuoteDepth.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A quote prefix longer than this is no prefix: the line is indented text.
constexpr int QuotePrefixLimit = 20;
// An attribution line is judged by its first characters only.
constexpr int AttributionLimit = 256;

// Applied after each single increment, so a fifth mark gives 1 and a quoted line never falls back
// to 0.
int wrappedQuoteDepth(int depth)
{
    return depth > 4 ? 1 : depth;
}

} // namespace

int quoteDepth(const QString &text, int start)
{
    int depth = 0;
    int prefix = 0;
    for (qsizetype i = start; i < text.size() && prefix < QuotePrefixLimit; ++i) {
        const QChar c = text.at(i);
        if (c == u'+' || c == u':' || c == u'>' || c == u']' || c == u'|' || c == u'}')
            depth = wrappedQuoteDepth(depth + 1);
        else if (c != u' ' && c != u'\t')
            break;
        ++prefix;
    }
    // The test starts past the prefix: "> Bob wrote:" has depth 1 from its mark and 2 with the
    // attribution.
    if (isAttributionLine(text, start + prefix))
        depth = wrappedQuoteDepth(depth + 1);
    return depth;
}

bool isQuotedLine(const QString &line)
{
    return quoteDepth(line, 0) != 0;
}

bool isAttributionLine(const QString &text, int start)
{
    if (start < 0 || start > text.size())
        return false;
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0)
        end = text.size();
    // The cut comes before the trimming, so an ending such as "wrote:" beyond the limit goes
    // unseen.
    const QString line
            = text.mid(start, qMin<qsizetype>(end - start, AttributionLimit)).toLower().trimmed();
    return line.startsWith("in article"_L1) || line.startsWith("in message"_L1)
            || line.startsWith("in <"_L1) || line.endsWith("wrote:"_L1)
            || line.endsWith("writes:"_L1) || line.endsWith("said:"_L1)
            || line.endsWith("says:"_L1);
}
