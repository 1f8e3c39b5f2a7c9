/*
 * Counts and flags the lines of a body, breaks long lines, prefixes text for quoting, merges
 * address lists by bare address and finds out whether a recipient's folder forbids archiving. The
 * public functions do not call one another and leave their arguments unchanged. Lines are mostly
 * handled as views into the caller's text, which must stay alive and unmodified meanwhile.
 * quoteText depends on settings read at each call, and the archiving check on the mailing lists
 * and groups known at that moment.
 */
#include "outgoing/OutgoingText.h"

#include "accounts/MailingList.h"
#include "app/Config.h"
#include "outgoing/QuotedReflow.h"
#include "message/AddressList.h"
#include "message/QuoteDepth.h"
#include "store/Group.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QStringView>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype AnalysedLongLine = 80;
constexpr qsizetype AnalysedVeryLongLine = 1024;

// Measures and scans one line. Its length is counted in characters as the
// user sees them, so a pair of surrogates is one.
void scanAnalysedLine(QStringView line, LineAnalysis &result)
{
    qsizetype characters = 0;
    // Remembers whether the previous unit opened a surrogate pair, so that its second half is not
    // counted again: an emoji stored as two units adds 1. A low surrogate standing alone still
    // counts.
    bool afterHighSurrogate = false;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (!(afterHighSurrogate && c.isLowSurrogate()))
            ++characters;
        afterHighSurrogate = c.isHighSurrogate();
        if (u == u'\t')
            result.hasTab = true;
        else if (u < 32 || u == 127)
            result.hasControlChar = true;
        else if (u > 127)
            result.has8Bit = true;
    }
    // The limit itself is allowed: 80 characters are not long, 81 are. Flags are set but not reset
    // here, so they add up over all lines of the body.
    if (characters > AnalysedLongLine)
        result.hasLongLine = true;
    if (characters > AnalysedVeryLongLine)
        result.hasVeryLongLine = true;
}

} // namespace

LineAnalysis analyseLines(const QString &text)
{
    LineAnalysis result;
    QList<QStringView> lines = QStringView(text).split(u'\n');
    // Removes empty lines alone; a last line holding a blank stays and is scanned. This also keeps
    // trailing empty lines out of the signature count.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();

    bool inSignature = false;
    for (const QStringView line : std::as_const(lines)) {
        // Tested first, so after the separator even quoted or blank lines count as signature, and
        // so does a second "-- ".
        if (inSignature) {
            ++result.signatureLines;
        } else if (line == u"-- ") {
            inSignature = true;
        } else if (line.trimmed().isEmpty()) {
            // A line of blanks is neither new text nor quote.
        } else if (isQuotedLine(line.toString())) {
            ++result.quotedLines;
            // One line of new text, such as an attribution, may stand above a quote without
            // setting the flag; the second one sets it at the next quoted line.
            if (result.textLines > 1)
                result.replyAboveQuote = true;
        } else {
            ++result.textLines;
        }
        scanAnalysedLine(line, result);
    }
    return result;
}

QString hardWrap(const QString &text, int column)
{
    QString result;
    result.reserve(text.size() + text.size() / 32 + 1);
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (QStringView line : lines) {
        // The rest of the line is kept as a view, so a long paragraph is
        // broken in one pass instead of being copied once per break.
        while (column > 0 && line.size() > column) {
            // With column 10, "hello world foo" breaks at index 5, and the remaining "world foo"
            // has 9 characters and fits.
            const qsizetype blank = lineBreakPosition(line, column);
            if (blank < 0)
                break;
            result += line.left(blank);
            result += u'\n';
            // Skipping the blank makes the view shorter on each pass, so the loop ends even when
            // the blank is at index 0.
            line = line.mid(blank + 1);
        }
        result += line;
        result += u'\n';
    }
    return result;
}

QString quoteText(const QString &text, int width)
{
    if (!configBool(Cfg::QuoteText))
        return text;
    const QString prefix = configString(Cfg::QuotePrefix);
    const bool quoteSignature = configBool(Cfg::QuoteSigs);

    QString result;
    result.reserve(text.size() + text.size() / 8 + prefix.size() + 1);
    qsizetype start = 0;
    // The body runs at least once, so an empty text gives one prefixed line, and "a\n" gives two,
    // the second with the prefix alone.
    for (;;) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\n' && text.at(end) != QChar::ParagraphSeparator)
            ++end;
        QStringView line = QStringView(text).mid(start, end - start);
        // A CR before the LF would end up inside the quoted line.
        if (end < text.size() && text.at(end) == u'\n' && line.endsWith(u'\r'))
            line.chop(1);
        // Compared after the CR is gone, so a separator ending in CRLF is recognised too. Leaving
        // the loop drops the separator and all that follows it.
        if (line == u"-- " && !quoteSignature)
            break;
        result += prefix;
        result += line;
        result += u'\n';
        if (end >= text.size())
            break;
        start = end + 1;
    }

    // Wrapping comes after quoting because the width includes the prefix, and the reflow needs the
    // markers to tell paragraphs apart.
    if (configBool(Cfg::AutoWrapCompose) && width > 0)
        return reflowQuotedText(result, width);
    return result;
}

QString subtractAddressList(const QString &list, const QString &remove)
{
    const QStringList addresses = splitAddressList(list);
    QSet<QString> removed;
    if (!remove.isEmpty()) {
        for (const QString &address : splitAddressList(remove))
            removed.insert(extractAddress(address).toLower());
    }

    // Walking from the end keeps each address at its last place.
    QSet<QString> seen;
    QStringList kept;
    for (auto it = addresses.crbegin(); it != addresses.crend(); ++it) {
        // Bare, lower-case addresses are the key for both sets, while the entry is kept as
        // written, display name included. From "a, b, A, c" less "c", the walk keeps "A" and then
        // "b", and reversing gives "b, A".
        const QString bare = extractAddress(*it).toLower();
        if (seen.contains(bare))
            continue;
        seen.insert(bare);
        if (!removed.contains(bare))
            kept.append(it->trimmed());
    }
    std::reverse(kept.begin(), kept.end());
    return kept.join(", "_L1);
}

bool recipientsForbidArchiving(const QString &recipientText, const QString &newsgroupsText)
{
    QList<Group *> groups;
    for (const QString &address : splitAddressList(recipientText)) {
        const MailingList *list = MailingList::findByAddress(extractAddress(address));
        if (!list)
            continue;
        // Null folders are left out here and below, because the final test uses each pointer
        // unchecked.
        if (Group *folder = Group::byId(list->groupId()))
            groups.append(folder);
    }
    for (const QString &part : newsgroupsText.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        if (Group *group = Group::findOrCreate(name, Group::NewsgroupType, nullptr, false, false))
            groups.append(group);
    }
    // One forbidding folder is enough; with no known folder at all the answer is false.
    return std::any_of(groups.cbegin(), groups.cend(),
                       [](const Group *group) { return group->hasFlag(Group::NoArchiving); });
}
