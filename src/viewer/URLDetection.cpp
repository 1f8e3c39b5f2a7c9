#include "viewer/URLDetection.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// The public news-search service that shows an article by its Message-ID;
// it takes the query "q=msgid:<id>" on the path "/groups".
constexpr auto MessageIdLookUpBase = "http://groups.google.com/groups"_L1;

// The pieces of the URL grammar (RFC 1738 with "~" and "#" in web paths and
// "/" and "#" in web searches). A match is the longest text the grammar
// allows at the leftmost place: "www.example.com" whole, not cut after the
// "c" of its last label as the first alternative that fits would cut it.
// Every repetition is possessive or atomic, so a label, a path or a local
// part is scanned once from each place a match may begin, never re-split:
// the grammar written plainly nests quantifiers inside quantifiers and, on
// a long line of letters, dots and hyphens, backtracks for minutes.

// One escape: "%" and any two letters or digits.
constexpr auto Escape = "%[0-9A-Za-z]{2}"_L1;
// The "unreserved" characters of a URL, as they go into a class.
constexpr auto Unreserved = "A-Za-z0-9\\-$_.+!*'(),"_L1;

// A run of the given characters (besides the unreserved ones) and escapes.
QString run(QLatin1StringView extra)
{
    return u"(?:[%1%2]|%3)*+"_s.arg(Unreserved, extra, Escape);
}

// A host: dot-separated labels of letters, digits and inner hyphens whose
// last one begins with a letter, or a dotted number of four parts. A label
// that begins with a digit may only stand before a dot, so the labels are
// taken as digit labels up to a letter label, again and again; the first
// round that finds no letter label ends the host before its dot. When the
// label form matches it is the longer of the two.
QString host()
{
    const QString digitLabel = u"(?>[0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)"_s;
    const QString letterLabel = u"(?>[A-Za-z](?:[A-Za-z0-9-]*[A-Za-z0-9])?)"_s;
    const QString labels = u"(?:%1\\.)*+%2"_s.arg(digitLabel, letterLabel);
    return u"(?>%1(?:\\.%1)*+|[0-9]++\\.[0-9]++\\.[0-9]++\\.[0-9]++)"_s.arg(labels);
}

QString hostPort()
{
    return host() + u"(?::[0-9]++)?+"_s;
}

// "/" segments "/" ... and an optional "?" search of a web address;
// withAt false: the same up to the first "@".
QString webPath(bool withAt = true)
{
    const QLatin1StringView path = withAt ? "/;:@&=~#"_L1 : "/;:&=~#"_L1;
    const QLatin1StringView search = withAt ? ";:@&=/#"_L1 : ";:&=/#"_L1;
    return u"(?:/%1(?:\\?%2)?+)?+"_s.arg(run(path), run(search));
}

// "/" segments of a file address and the optional type suffix; withAt
// false: up to the first "@".
QString filePath(bool withAt = true)
{
    return u"(?:/%1(?:;type=[AIDaid])?+)?+"_s.arg(run(withAt ? "/?:@&="_L1 : "/?:&="_L1));
}

// An optional "user:password@": the host follows a login only when there is
// one, else the address goes on without it.
QString loginHostPort()
{
    const QString login = u"(?>%1(?::%1)?+@)"_s.arg(run(";?&="_L1));
    return u"(?:%1%2|%2)"_s.arg(login, hostPort());
}

QString xchars()
{
    return run(";/?:@&="_L1);
}

// A gopher selector: a selector, then after "%09" a search that may hold
// "#" but no "?", then after another "%09" a selector again. A "%09" is also
// an ordinary escape, so where the search begins is decided by what comes
// later: only a search reaches a "#", only a selector a "?". So the search
// begins at the last "%09" before the first "#" (when no "?" stands between
// them), and the last selector at the last "%09" before the "?" that ends
// the search (when no "#" stands between). Each is found by going back
// once, atomically, from the end of a run.
QString gopherPath()
{
    const QString selectorItem = u"(?:[%1;/?:@&=]|%2)"_s.arg(Unreserved, Escape);
    const QString searchItem = u"(?:[%1;:@&=/#]|%2)"_s.arg(Unreserved, Escape);
    const QString bothRun = run(";:@&=/"_L1); // what a selector and a search share
    const QString tab = u"%09"_s;
    // The "?" check looks ahead once; the arguments would read "%09" as a
    // place holder, so the pieces are joined by hand.
    const QString search = bothRun + u"#(?:(?="_s + searchItem + u"*+\\?)(?>"_s + searchItem
            + u"*(?="_s + tab + u"))"_s + tab + bothRun + u"\\?"_s + xchars() + u"|"_s + searchItem
            + u"*+)"_s;
    return u"(?:/(?:(?>"_s + selectorItem + u"+(?="_s + tab + u"))"_s + tab + search + u"|"_s
            + xchars() + u"))?+"_s;
}

QString group()
{
    return u"[A-Za-z][A-Za-z0-9\\-.+_]*+"_s;
}

// The letters of Latin-1 above ASCII, as they go into a class.
constexpr auto LatinLetters = "\\x{C0}-\\x{D6}\\x{D8}-\\x{F6}\\x{F8}-\\x{FF}"_L1;

// The characters of an atom of a mail address's local part: ASCII and
// Latin-1 letters, digits and the atom's punctuation.
QString atomClass(bool withSlash)
{
    return u"A-Za-z0-9%1\\-#$%&'*+=?^_`{|}~"_s.arg(LatinLetters) + (withSlash ? u"/"_s : QString());
}

// A mail address: dot-separated atoms, "@", and at least two dot-separated
// labels or a bracketed dotted IPv4 number.
QString address(bool withSlash)
{
    const QString atom = u"[%1]++"_s.arg(atomClass(withSlash));
    const QString label = u"[A-Za-z0-9%1-]++"_s.arg(LatinLetters);
    return u"(?>%1(?:\\.%1)*+@(?:%2(?:\\.%2)++|\\[[0-9]{1,3}(?:\\.[0-9]{1,3}){3}\\]))"_s.arg(atom,
                                                                                             label);
}

// A mail address may begin where the search begins (\G), or where neither
// an atom character nor an atom character and a dot (both after the search
// began) stand before. A search tries every place from left to right, and
// an address that matches inside a run of atoms also matches from the
// run's start, which came first: skipping those places changes no match
// and keeps a long run of atoms from being rescanned from each character.
QString addressStart()
{
    const QString atom = u"[%1/]"_s.arg(atomClass(false));
    return u"(?:\\G|(?<!%1)(?:(?<!%1\\.)|(?<=\\G\\.)))"_s.arg(atom);
}

QString patternText()
{
    const QStringList schemes = {
            u"https?://"_s + hostPort() + webPath(),
            u"ftp://"_s + loginHostPort() + filePath(),
            u"news:(?:(?:[%1;/?:&=]|%2)++@%3|\\*|%4)"_s.arg(Unreserved, Escape, host(), group()),
            u"nntp://"_s + hostPort() + u"/"_s + group() + u"(?:/[0-9]++)?+"_s,
            u"telnet://"_s + loginHostPort() + u"/?+"_s,
            u"gopher://"_s + hostPort() + gopherPath(),
            u"mailto:(?:[%1;/?:@&=]|%2)++"_s.arg(Unreserved, Escape),
            u"file://"_s + host() + u"?+/"_s + run("/?:@&="_L1),
    };
    QStringList all;
    for (const QString &scheme : schemes)
        all << u"(?>"_s + scheme + u")"_s;
    // A "www." or "ftp." host may also begin a mail address; the longer of
    // the two is taken. An address whose local part has no "/" wins: the
    // host ends before its "@". Otherwise the address wins when the web or
    // file address ends in the local part, short of its "@", or when its
    // path takes the "@" but stops in the domain: at the "[" of a bracketed
    // number or at a Latin-1 letter, which no path holds. Else the web or
    // file address is the longer one.
    const QString webUpToAt = u"(?>www\\."_s + hostPort() + webPath(false) + u"|ftp\\."_s
            + hostPort() + filePath(false) + u")"_s;
    const QString addressLonger
            = u"(?:[%1.]++@|@(?:\\[|[A-Za-z0-9.-]*+[%2]))"_s.arg(atomClass(true), LatinLetters);
    all << addressStart() + address(false);
    all << addressStart() + u"(?="_s + webUpToAt + addressLonger + u")"_s + address(true);
    all << u"(?>www\\."_s + hostPort() + webPath() + u")"_s;
    all << u"(?>ftp\\."_s + hostPort() + filePath() + u")"_s;
    all << addressStart() + address(true);
    return u"(?:"_s + all.join(u'|') + u")"_s;
}

bool startsWithAny(const QString &text, std::initializer_list<QLatin1StringView> prefixes)
{
    for (QLatin1StringView prefix : prefixes) {
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

namespace URL {

const QRegularExpression &pattern()
{
    static const QRegularExpression expression = [] {
        QRegularExpression compiled(patternText());
        compiled.optimize();
        Q_ASSERT(compiled.isValid());
        return compiled;
    }();
    return expression;
}

QString urlAt(const QString &text, int pos)
{
    if (pos < 0 || pos > text.size())
        return QString();
    // Matches never cross a line, so only the line under pos is searched.
    const qsizetype lineStart = pos == 0 ? 0 : text.lastIndexOf(u'\n', pos - 1) + 1;
    qsizetype lineEnd = text.indexOf(u'\n', lineStart);
    if (lineEnd < 0)
        lineEnd = text.size();
    const QString line = text.mid(lineStart, lineEnd - lineStart);
    const qsizetype inLine = pos - lineStart;
    // One global match: each match() call checks the whole subject for
    // valid UTF-16 again, which made a line of many URLs quadratic; the
    // iterator checks it once.
    QRegularExpressionMatchIterator matches = pattern().globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > inLine)
            break;
        if (inLine < match.capturedEnd())
            return match.captured();
    }
    return QString();
}

QString schemePrefix(const QString &url)
{
    if (startsWithAny(url,
                      {"http:"_L1, "https:"_L1, "ftp:"_L1, "mailto:"_L1, "gopher:"_L1, "telnet:"_L1,
                       "rlogin:"_L1, "news:"_L1, "nntp:"_L1}))
        return QString();
    if (url.startsWith("www."_L1, Qt::CaseInsensitive))
        return u"http://"_s;
    if (url.startsWith("ftp."_L1, Qt::CaseInsensitive))
        return u"ftp://"_s;
    if (emailAddressLength(url) != 0)
        return u"tovrel:"_s;
    return QString();
}

int emailAddressLength(const QString &text)
{
    static const QRegularExpression expression = [] {
        QRegularExpression compiled(u"\\A"_s + address(true));
        compiled.optimize();
        return compiled;
    }();
    const QRegularExpressionMatch match = expression.match(text);
    return match.hasMatch() ? int(match.capturedLength()) : 0;
}

bool isUrlCharacter(const QString &text, int pos, bool bracketed)
{
    if (pos < 0 || pos >= text.size())
        return false;
    QChar c = text.at(pos);
    if (c.isLetterOrNumber())
        return true;
    if (c == u'\n')
        return bracketed;
    // Sentence punctuation inside a URL is judged by what follows it, so a
    // full stop or comma that ends a sentence is left out.
    if ((c == u'.' || c == u':' || c == u',' || c == u';') && pos + 1 < text.size()) {
        ++pos;
        c = text.at(pos);
    }
    const char16_t u = c.unicode();
    if (u <= 0x20 || u >= 0x7f)
        return false;
    switch (u) {
    case u'"':
    case u'\'':
    case u'\\':
    case u'<':
    case u'>':
    case u'{':
    case u'}':
        return false;
    case u'(':
    case u')':
        return bracketed;
    case u',':
    case u'?':
        return !(pos + 1 < text.size() && text.at(pos + 1) == u' ');
    default:
        return true;
    }
}

int urlLengthAt(const QString &text, int pos)
{
    if (pos < 0 || pos >= text.size())
        return 0;
    QString candidate;
    bool bracketed = true;
    const auto upTo = [&](QChar close) {
        const qsizetype end = text.indexOf(close, pos);
        if (end < 0)
            return false;
        candidate = text.mid(pos, end - pos);
        return true;
    };
    const bool afterUrlTag = pos >= 5
            && QStringView(text).mid(pos - 5, 5).compare("<url:"_L1, Qt::CaseInsensitive) == 0;
    const QChar before = pos > 0 ? text.at(pos - 1) : QChar();
    if (!(afterUrlTag && upTo(u'>')) && !(before == u'<' && upTo(u'>'))
        && !(before == u'[' && upTo(u']'))) {
        candidate = text.mid(pos, 512);
        bracketed = false;
    }

    int kept = 0;
    while (kept < candidate.size() && isUrlCharacter(candidate, kept, bracketed))
        ++kept;
    QString url = candidate.left(kept);

    const auto followedBy = [&](std::initializer_list<QLatin1StringView> prefixes) {
        for (QLatin1StringView prefix : prefixes) {
            if (url.size() > prefix.size() && url.startsWith(prefix, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    if (url.startsWith("news:"_L1, Qt::CaseInsensitive)
        || url.startsWith("nntp:"_L1, Qt::CaseInsensitive)) {
        // A news URL that ends a sentence keeps none of its trailing dots.
        while (url.endsWith(u'.'))
            url.chop(1);
        if (url.size() > 5)
            return int(url.size());
    } else if (followedBy({"file:"_L1, "ftp://"_L1, "ftp."_L1, "gopher:"_L1, "mailto:"_L1,
                           "rlogin:"_L1, "telnet:"_L1, "http://"_L1, "https://"_L1, "www."_L1})) {
        return int(url.size());
    }
    return emailAddressLength(url);
}

QString percentDecode(const QString &text)
{
    QString result = text;
    // Each replacement may make a new escape with the one or two characters
    // in front of it ("%2541" gives "%41", then "A"), never earlier, so the
    // search goes on two characters back instead of from the start.
    qsizetype i = 0;
    while (i + 2 < result.size()) {
        if (result.at(i) == u'%') {
            const int high = hexValue(result.at(i + 1));
            const int low = hexValue(result.at(i + 2));
            if (high >= 0 && low >= 0) {
                result.replace(i, 3, QChar(char16_t(high * 16 + low)));
                i = qMax<qsizetype>(0, i - 2);
                continue;
            }
        }
        ++i;
    }
    return result;
}

QString messageIdLookUpAddress(const QString &messageId)
{
    QString id = messageId;
    if (id.startsWith(u'<') && id.endsWith(u'>') && id.size() >= 2)
        id = id.mid(1, id.size() - 2);
    id.replace(u'+', "%2b"_L1).replace(u'?', "%3f"_L1).replace(u'=', "%3d"_L1);
    return MessageIdLookUpBase + "?q=msgid:"_L1 + id + "&ic=1"_L1;
}

} // namespace URL
