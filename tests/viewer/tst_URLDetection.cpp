// Finding URLs and mail addresses in message text: the one pattern, the URL
// under a position, the length of a URL that starts at a position, and the
// helpers that make a found URL usable. The pattern must keep the viewer
// responsive on hostile lines, so its speed is tested too.
#include "viewer/URLDetection.h"

#include "support/TestEnvironment.h"
#include "support/ThreadCpuTime.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <regex.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every match of the pattern in a line, as a search from its start finds
// them one after the other.
QStringList matches(const QString &line)
{
    QStringList found;
    QRegularExpressionMatchIterator all = URL::pattern().globalMatch(line);
    while (all.hasNext())
        found << all.next().captured();
    return found;
}

QString repeated(const QString &piece, qsizetype length)
{
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    return text;
}

// Letters, dots and hyphens in an order no two runs repeat.
QString mixedRun(qsizetype length)
{
    const QString alphabet = u"ab.-c.d-e.-..f--g"_s;
    QString text;
    text.reserve(length);
    quint32 state = 12345;
    while (text.size() < length) {
        // The fixed start value gives the same text on each call, and the step relies on 32-bit
        // unsigned wrap-around as its modulus. The low bits of such a sequence soon repeat, so the
        // upper 16 pick the character. The first step gives 3554416254; shifted, that is 54236,
        // and modulo the 17 characters it is 6, a 'd'.
        state = state * 1103515245u + 12345u;
        text += alphabet.at((state >> 16) % alphabet.size());
    }
    return text;
}

// The URL grammar written plainly, one piece substituted into the next, as
// a POSIX extended expression: POSIX matching takes the longest match at
// the leftmost place, which is what the pattern must give, and needs no
// care for backtracking. Restricted to ASCII, as the POSIX matcher works
// on bytes.
QByteArray plainGrammar()
{
    // Names are found by plain text search, so no name may stand inside another, and no piece may
    // lead back to its own name, or the replacing below would not end. The parentheses around a
    // piece keep it whole when an operator follows: (UCHAR|[;:@&=~#])* repeats the choice, not its
    // last branch.
    const QList<std::pair<QByteArray, QByteArray>> pieces = {
            {"DOMAINLABEL", "(ALNUM|ALNUM(ALNUM|-)*ALNUM)"},
            {"TOPLABEL", "(ALPHA|ALPHA(ALNUM|-)*ALNUM)"},
            {"HOST", "((DOMAINLABEL\\.)*TOPLABEL|[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)"},
            {"PORT", "(:[0-9]+)?"},
            {"HSEGMENT", "(UCHAR|[;:@&=~#])*"},
            {"SEARCH", "(UCHAR|[;:@&=/#])*"},
            {"HPATH", "(/HSEGMENT(/HSEGMENT)*(\\?SEARCH)?)?"},
            {"FSEGMENT", "(UCHAR|[?:@&=])*"},
            {"LOGIN", "((UCHAR|[;?&=])*(:(UCHAR|[;?&=])*)?@)?"},
            {"FPATH", "(/FSEGMENT(/FSEGMENT)*(;type=[AIDaid])?)?"},
            {"GROUP", "ALPHA(ALPHA|[0-9]|[-.+_])*"},
            {"XCHAR", "(UNRESERVED|[;/?:@&=]|ESCAPE)"},
            {"UCHAR", "(UNRESERVED|ESCAPE)"},
            {"UNRESERVED", "(ALPHA|[0-9]|[-$_.+]|[!*'(),])"},
            {"ESCAPE", "(%[0-9A-Za-z][0-9A-Za-z])"},
            {"ADDRESS",
             "(ATOMCHAR+([.]ATOMCHAR+)*)@(((MAILLABEL)([.](MAILLABEL))+)|"
             "([[][0-9]{1,3}([.][0-9]{1,3}){3}[]]))"},
            {"ATOMCHAR", "(([A-Za-z]|[0-9])|[-#$%&'*+/=?^_`{|}~])"},
            {"MAILLABEL", "((([A-Za-z]|[0-9])|-)+)"},
            {"ALNUM", "(ALPHA|[0-9])"},
            {"ALPHA", "([a-z]|[A-Z])"},
    };
    QByteArray text = "((https?://HOSTPORTHPATH|ftp://LOGINHOSTPORTFPATH|"
                      "news:(\\*|GROUP|(UCHAR|[;/?:&=])+@HOST)|nntp://HOSTPORT/GROUP(/[0-9]+)?|"
                      "telnet://LOGINHOSTPORT/?|"
                      "gopher://HOSTPORT(/(XCHAR(XCHAR*(%09SEARCH(%09XCHAR*)?)?)?)?)?|"
                      "mailto:(XCHAR)+|"
                      "file://(HOST|localhost)?/FSEGMENT(/FSEGMENT)*)|"
                      "www\\.HOSTPORTHPATH|ftp\\.HOSTPORTFPATH|(ADDRESS))";
    // One pass is not enough, because a piece can bring in a name whose turn has passed: HOST,
    // third in the list, adds DOMAINLABEL, the first, which the next pass replaces. The loop ends
    // with a pass that finds no name.
    for (bool replaced = true; replaced;) {
        replaced = false;
        for (const auto &[name, piece] : pieces) {
            if (text.contains(name)) {
                text.replace(name, piece);
                replaced = true;
            }
        }
    }
    return text;
}

} // namespace

// Qt Test runs a private slot as a test. Where a slot of the same name with _data behind it
// exists, it calls that first and then runs the test once for each row. The bodies fetch the
// columns by name, so a renamed column or slot has to be changed in both.
// patternAgreesWithThePlainGrammar has no rows and makes its own lines.
class TestURLDetection : public QObject
{
    Q_OBJECT

private slots:
    void patternFindsTheLongestURLs_data();
    void patternFindsTheLongestURLs();
    void patternAgreesWithThePlainGrammar();
    void patternScansHostileLinesInLinearTime_data();
    void patternScansHostileLinesInLinearTime();
    void urlAtSearchesOnlyTheLineUnderThePosition_data();
    void urlAtSearchesOnlyTheLineUnderThePosition();
    void schemePrefix_data();
    void schemePrefix();
    void urlCharacters_data();
    void urlCharacters();
    void urlLengthAt_data();
    void urlLengthAt();
    void emailAddressLength_data();
    void emailAddressLength();
    void percentDecode_data();
    void percentDecode();
    void messageIdLookUpAddress_data();
    void messageIdLookUpAddress();
};

void TestURLDetection::patternFindsTheLongestURLs_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("www host with path, query and the sentence's full stop")
            << u"See www.example.com/docs/page.html?a=1&b=2. Then"_s
            << QStringList{u"www.example.com/docs/page.html?a=1&b=2."_s};
    QTest::newRow("www host alone is taken whole")
            << u"www.example.com"_s << QStringList{u"www.example.com"_s};
    QTest::newRow("ftp host with path and type suffix")
            << u"get ftp.example.org/pub/file.tar;type=i now"_s
            << QStringList{u"ftp.example.org/pub/file.tar;type=i"_s};
    QTest::newRow("http with port, path, query and fragment")
            << u"<http://www.example.com:8080/a/b?c=d#e>"_s
            << QStringList{u"http://www.example.com:8080/a/b?c=d#e"_s};
    QTest::newRow("https with a tilde path")
            << u"https://example.org/~joe/"_s << QStringList{u"https://example.org/~joe/"_s};
    QTest::newRow("http with a dotted number")
            << u"http://192.168.0.1/x y"_s << QStringList{u"http://192.168.0.1/x"_s};
    QTest::newRow("http host does not end with a dot")
            << u"Go to http://example.com."_s << QStringList{u"http://example.com"_s};
    QTest::newRow("host label ends before a trailing hyphen")
            << u"http://a.example-/x"_s << QStringList{u"http://a.example"_s};
    // The last label of a host name has to begin with a letter, so the match falls back to a.b.
    // The /x is lost with the 1, because a path has to follow the host directly.
    QTest::newRow("digit label needs a letter label after it")
            << u"http://a.b.1/x"_s << QStringList{u"http://a.b"_s};
    QTest::newRow("ftp with login, password and type")
            << u"ftp://user:pw@ftp.example.com/pub;type=a"_s
            << QStringList{u"ftp://user:pw@ftp.example.com/pub;type=a"_s};
    // Text before an @ counts as a login if a host follows. Here -x cannot begin one, so joe is
    // read as the host itself and the match ends before the @.
    QTest::newRow("ftp login without a host after it falls back")
            << u"ftp://joe@-x"_s << QStringList{u"ftp://joe"_s};
    QTest::newRow("news group") << u"news:comp.lang.c++ is"_s
                                << QStringList{u"news:comp.lang.c++"_s};
    // A group name cannot hold a $, so as a group the match would end after abc.123. The
    // Message-ID reading goes on through the @ and the host and wins by length.
    QTest::newRow("news article by Message-ID")
            << u"news:abc.123$x@news.example.com"_s
            << QStringList{u"news:abc.123$x@news.example.com"_s};
    QTest::newRow("news all groups") << u"news:*"_s << QStringList{u"news:*"_s};
    QTest::newRow("nntp group and article number")
            << u"nntp://news.example.com/comp.lang.c/123"_s
            << QStringList{u"nntp://news.example.com/comp.lang.c/123"_s};
    QTest::newRow("telnet with login and slash")
            << u"telnet://guest@bbs.example.com:23/"_s
            << QStringList{u"telnet://guest@bbs.example.com:23/"_s};
    QTest::newRow("gopher selector") << u"gopher://gopher.example.org/1/pub%09x"_s
                                     << QStringList{u"gopher://gopher.example.org/1/pub%09x"_s};
    // %09 is either an ordinary escape in a selector or the mark before a search. A search may
    // hold # but no ?, a selector ? but no #. So 1sel%09find#x needs the search reading, while in
    // 1a%09b?c#d the plain selector reaches b?c and beats the search, which would end at b.
    QTest::newRow("gopher search holding a #")
            << u"gopher://g.example/1sel%09find#x y"_s
            << QStringList{u"gopher://g.example/1sel%09find#x"_s};
    QTest::newRow("gopher search cannot hold a ?")
            << u"gopher://g.example/1a%09b?c#d"_s << QStringList{u"gopher://g.example/1a%09b?c"_s};
    QTest::newRow("gopher selector after the search")
            << u"gopher://g.example/1s%09q#x%09more?y"_s
            << QStringList{u"gopher://g.example/1s%09q#x%09more?y"_s};
    QTest::newRow("mailto with a query") << u"mailto:joe@example.com?subject=hi"_s
                                         << QStringList{u"mailto:joe@example.com?subject=hi"_s};
    QTest::newRow("file without host")
            << u"file:///etc/motd"_s << QStringList{u"file:///etc/motd"_s};
    QTest::newRow("file on localhost")
            << u"file://localhost/tmp/x.txt"_s << QStringList{u"file://localhost/tmp/x.txt"_s};
    QTest::newRow("bare mail address") << u"Write to joe.bloggs@example.co.uk, please"_s
                                       << QStringList{u"joe.bloggs@example.co.uk"_s};
    QTest::newRow("mail address with Latin-1 letters")
            << u"M\u00fcller@ex\u00e4mple.de"_s << QStringList{u"M\u00fcller@ex\u00e4mple.de"_s};
    QTest::newRow("mail address at a bracketed number")
            << u"root@[192.168.0.1]"_s << QStringList{u"root@[192.168.0.1]"_s};
    QTest::newRow("mail domain without a dot is no address") << u"joe@localhost"_s << QStringList{};
    QTest::newRow("address beginning with www. is the longer match")
            << u"www.joe@example.com"_s << QStringList{u"www.joe@example.com"_s};
    QTest::newRow("address beginning with ftp. is the longer match")
            << u"ftp.admin@example.com"_s << QStringList{u"ftp.admin@example.com"_s};
    QTest::newRow("address whose web path ends short of the @")
            << u"www.a/b{c@d.example.org"_s << QStringList{u"www.a/b{c@d.example.org"_s};
    QTest::newRow("address whose file path ends short of the @")
            << u"ftp.a/b{c@d.example.org"_s << QStringList{u"ftp.a/b{c@d.example.org"_s};
    QTest::newRow("address whose web path stops at a bracketed number")
            << u"www.a/b@[10.0.0.1]"_s << QStringList{u"www.a/b@[10.0.0.1]"_s};
    QTest::newRow("address whose web path stops at a Latin-1 letter")
            << u"www.a/b@c.d\u00e9 x"_s << QStringList{u"www.a/b@c.d\u00e9"_s};
    QTest::newRow("web path longer than the address it holds")
            << u"www.x.org/a@b.example.org/d{e@f.example.org"_s
            << QStringList{u"www.x.org/a@b.example.org/d"_s, u"{e@f.example.org"_s};
    QTest::newRow("web path taking an @ stays a web address")
            << u"www.example.com/~joe@host.com/x"_s
            << QStringList{u"www.example.com/~joe@host.com/x"_s};
    QTest::newRow("two URLs in a line") << u"a http://x.org b joe@y.example.org c"_s
                                        << QStringList{u"http://x.org"_s, u"joe@y.example.org"_s};
    QTest::newRow("address right behind a finished URL")
            << u"http://x.org/ joe@y.example.org"_s
            << QStringList{u"http://x.org/"_s, u"joe@y.example.org"_s};
    QTest::newRow("address after dots is found from its first atom")
            << u"..a.b@c.example.org"_s << QStringList{u"a.b@c.example.org"_s};
    // A local part cannot begin with a dot, so the one behind the host is passed over. It can
    // begin with a hyphen, so the address starts at -b.
    QTest::newRow("address after a dot where the search goes on")
            << u"http://x.example.-b@c.example.org"_s
            << QStringList{u"http://x.example"_s, u"-b@c.example.org"_s};
    QTest::newRow("address after a double dot")
            << u"x..y@c.example.org"_s << QStringList{u"y@c.example.org"_s};
    // The pattern is case-sensitive, unlike schemePrefix and urlLengthAt, whose rows below expect
    // upper-case schemes to be known.
    QTest::newRow("upper-case scheme is no URL") << u"HTTP://EXAMPLE.COM"_s << QStringList{};
    QTest::newRow("a match never crosses a line")
            << u"http://x.org/a\nb/c"_s << QStringList{u"http://x.org/a"_s};
    QTest::newRow("plain words") << u"Nothing to see here."_s << QStringList{};
}

void TestURLDetection::patternFindsTheLongestURLs()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    // An invalid QRegularExpression matches nothing, which would let the rows with an empty list
    // pass.
    QVERIFY(URL::pattern().isValid());
    QCOMPARE(matches(line), expected);
}

void TestURLDetection::patternAgreesWithThePlainGrammar()
{
    regex_t plain;
    // regcomp returns 0 on success. A failing QCOMPARE returns from the function here, before the
    // guard below exists, so regfree runs for a compiled expression alone. Later the guard also
    // frees it when a round fails.
    QCOMPARE(regcomp(&plain, plainGrammar().constData(), REG_EXTENDED), 0);
    const auto freePlain = qScopeGuard([&plain] { regfree(&plain); });

    // Lines made of URL pieces in random order, so that hosts, paths, local
    // parts and schemes meet in every way.
    const QList<QByteArray> tokens
            = {"a",         "b",         "z",     "1",       "0",   "9",         ".",
               ".",         "-",         "/",     "@",       "@",   ":",         "?",
               "#",         "~",         "%",     "{",       "(",   "+",         ";",
               "=",         "&",         "[",     "]",       " ",   "www.",      "ftp.",
               "http://",   "ftp://",    "news:", "nntp://", "com", "mailto:",   "file://",
               "telnet://", "gopher://", "%09",   "%09",     "x.y", "[1.2.3.4]", "1.2.3.4",
               "a/b"};
    QRandomGenerator random(20261216);
    for (int round = 0; round < 20000; ++round) {
        QByteArray line;
        // A line has 1 to 30 tokens, as bounded() leaves out its upper end. The dot, the @ and %09
        // are listed twice and so come up twice as often as the others. The seed is fixed, so a
        // failing line comes back on the next run.
        for (int i = 1 + random.bounded(30); i > 0; --i)
            line += tokens.at(random.bounded(int(tokens.size())));
        QStringList expected;
        // Each search starts where the last match ended, as in matches(). regexec sees the rest of
        // the line as a text of its own, so what stands before the offset has no say in a match,
        // and the pattern has to agree with that.
        for (qsizetype offset = 0; offset < line.size();) {
            regmatch_t match;
            if (regexec(&plain, line.constData() + offset, 1, &match, offset ? REG_NOTBOL : 0) != 0)
                break;
            expected << QString::fromLatin1(
                    line.mid(offset + match.rm_so, match.rm_eo - match.rm_so));
            // An empty match would leave the offset where it is; going at least one character past
            // its start keeps the loop moving.
            offset += qMax<qsizetype>(match.rm_eo, match.rm_so + 1);
        }
        QCOMPARE(matches(QString::fromLatin1(line)), expected);
    }
}

void TestURLDetection::patternScansHostileLinesInLinearTime_data()
{
    QTest::addColumn<QString>("line");

    const qsizetype size = 100 * 1024;
    QTest::newRow("letters, dots and hyphens") << mixedRun(size);
    // There is no @, so no address comes of it, yet each of the 51200 letters could begin a local
    // part that runs to the end. A scan that tries them one after the other reads the line over
    // and over.
    QTest::newRow("a.a.a.a") << repeated(u"a."_s, size);
    QTest::newRow("x@y.y.y.y") << u"x@"_s + repeated(u"y."_s, size);
    QTest::newRow("x@x@x@") << repeated(u"x@"_s, size);
    QTest::newRow("http:// and a-a-a-") << u"http://"_s + repeated(u"a-"_s, size);
    QTest::newRow("www. and a-a-a-") << u"www."_s + repeated(u"a-"_s, size);
    QTest::newRow("www. and digit labels") << u"www."_s + repeated(u"1-1."_s, size);
    QTest::newRow("www. repeated behind hyphens") << repeated(u"-www."_s, size);
    // Each %09 could begin the search, but the ? behind it ends a search at once, while the # at
    // the end fits a search and no selector. The next row turns this round, with # behind each %09
    // and a ? at the end.
    QTest::newRow("gopher:// and tabs before a #")
            << u"gopher://a/b"_s + repeated(u"%09?"_s, size) + u"#"_s;
    QTest::newRow("gopher:// search and tabs before a ?")
            << u"gopher://a/b%09#"_s + repeated(u"%09#"_s, size) + u"?"_s;
    // No @ comes in this line or the next, so a login or Message-ID once begun is not finished. In
    // the news: row its characters go on to the end, and the match has to fall back to the group
    // a.
    QTest::newRow("ftp:// and login characters") << repeated(u"ftp://a"_s, size);
    QTest::newRow("news: and Message-ID characters") << u"news:"_s + repeated(u"a;"_s, size);
    QTest::newRow("one long word") << repeated(u"a"_s, size);
}

void TestURLDetection::patternScansHostileLinesInLinearTime()
{
    QFETCH(QString, line);
    URL::pattern(); // compiled outside the clock
    const auto scan = [](const QString &text) {
        const qint64 start = threadCpuNanoseconds();
        (void)matches(text);
        URL::urlAt(text, int(text.size()) - 1);
        return threadCpuNanoseconds() - start;
    };
    // Linear: 32 times the line takes about 32 times as long (somewhat
    // more once it outgrows the caches or the machine gets busy), where a
    // scan that goes back over the line takes a thousand times (the naive
    // grammar takes minutes on these lines). Processor time is compared,
    // which the other tests of a parallel run do not add to; still the
    // short line is timed three times and the fastest kept, the whole line
    // twice, and 50 ms of slack absorb what a busy machine's caches cost.
    const QString part = line.left(line.size() / 32);
    const qint64 small = qMin(qMin(scan(part), scan(part)), scan(part));
    const qint64 whole = qMin(scan(line), scan(line));
    // With 1 ms for the part the limit is 178 ms: a linear scan takes about 32 ms and passes, a
    // quadratic one 32 times 32, about 1024 ms, and fails. The slack can hide a quadratic scan
    // only while the part takes less than about 0.056 ms.
    QVERIFY2(whole < 128 * small + 50000000,
             qPrintable(u"%1 ms for the line, %2 ms for a 32nd"_s.arg(whole / 1000000)
                                .arg(small / 1000000)));
    // And never long in absolute terms, sanitizers and load included.
    QVERIFY2(whole < 5000000000LL, qPrintable(u"%1 ms"_s.arg(whole / 1000000)));
}

void TestURLDetection::urlAtSearchesOnlyTheLineUnderThePosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("expected");

    const QString text = u"first http://a.example/x\nsecond www.b.example\nthird"_s;
    QTest::newRow("inside the first URL") << text << 10 << u"http://a.example/x"_s;
    QTest::newRow("at its first character") << text << 6 << u"http://a.example/x"_s;
    QTest::newRow("just after its end") << text << 24 << QString();
    QTest::newRow("before it in the line") << text << 2 << QString();
    QTest::newRow("on the second line") << text << 35 << u"www.b.example"_s;
    QTest::newRow("on a line without one") << text << 48 << QString();
    QTest::newRow("second of two in a line")
            << u"x@a.example.org and y@b.example.org"_s << 25 << u"y@b.example.org"_s;
    QTest::newRow("between two in a line")
            << u"x@a.example.org and y@b.example.org"_s << 17 << QString();
    QTest::newRow("a line's start does not join the line before")
            << u"http://a.example/x\nyz"_s << 20 << QString();
    QTest::newRow("position beyond the text") << text << 1000 << QString();
    QTest::newRow("negative position") << text << -1 << QString();
}

void TestURLDetection::urlAtSearchesOnlyTheLineUnderThePosition()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(QString, expected);
    QCOMPARE(URL::urlAt(text, pos), expected);
}

void TestURLDetection::schemePrefix_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("http") << u"http://x.org"_s << QString();
    QTest::newRow("upper-case HTTPS") << u"HTTPS://x.org"_s << QString();
    QTest::newRow("news") << u"news:comp.lang.c"_s << QString();
    QTest::newRow("rlogin") << u"rlogin:host"_s << QString();
    QTest::newRow("www") << u"www.example.com/a?b."_s << u"http://"_s;
    QTest::newRow("WWW") << u"WWW.EXAMPLE.COM"_s << u"http://"_s;
    QTest::newRow("ftp host") << u"ftp.example.org/pub;type=i"_s << u"ftp://"_s;
    QTest::newRow("mail address") << u"joe@example.com"_s << u"tovrel:"_s;
    QTest::newRow("nothing known") << u"example.com"_s << QString();
}

void TestURLDetection::schemePrefix()
{
    QFETCH(QString, url);
    QFETCH(QString, prefix);
    QCOMPARE(URL::schemePrefix(url), prefix);
}

void TestURLDetection::urlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<bool>("bracketed");
    QTest::addColumn<bool>("belongs");

    QTest::newRow("letter of any script") << u"\u0436"_s << 0 << false << true;
    QTest::newRow("digit") << u"7"_s << 0 << false << true;
    // Between brackets a line feed and parentheses belong to the URL; a blank, a tab and > do not
    // even there.
    QTest::newRow("line feed in brackets") << u"\n"_s << 0 << true << true;
    QTest::newRow("line feed in plain text") << u"\n"_s << 0 << false << false;
    QTest::newRow("full stop before a letter") << u".a"_s << 0 << false << true;
    QTest::newRow("full stop before a blank") << u". "_s << 0 << false << false;
    QTest::newRow("full stop at the end") << u"."_s << 0 << false << true;
    QTest::newRow("comma before a blank") << u", and"_s << 0 << false << false;
    QTest::newRow("comma at the end") << u","_s << 0 << false << true;
    QTest::newRow("colon before a slash") << u":/"_s << 0 << false << true;
    QTest::newRow("semicolon before a quote") << u";\""_s << 0 << false << false;
    QTest::newRow("question mark before a blank") << u"? x"_s << 0 << false << false;
    QTest::newRow("question mark before text") << u"?x"_s << 0 << false << true;
    QTest::newRow("parenthesis in brackets") << u"("_s << 0 << true << true;
    QTest::newRow("parenthesis in plain text") << u")"_s << 0 << false << false;
    QTest::newRow("blank") << u" "_s << 0 << true << false;
    QTest::newRow("angle bracket") << u">"_s << 0 << true << false;
    QTest::newRow("apostrophe") << u"'"_s << 0 << false << false;
    QTest::newRow("brace") << u"{"_s << 0 << false << false;
    QTest::newRow("tilde") << u"~"_s << 0 << false << true;
    QTest::newRow("non-ASCII symbol") << u"\u00a7"_s << 0 << false << false;
    QTest::newRow("full stop before a non-ASCII letter") << u".\u00e9"_s << 0 << false << false;
    QTest::newRow("control character") << u"\t"_s << 0 << true << false;
    QTest::newRow("outside the text") << u"a"_s << 3 << false << false;
}

void TestURLDetection::urlCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(bool, bracketed);
    QFETCH(bool, belongs);
    QCOMPARE(URL::isUrlCharacter(text, pos, bracketed), belongs);
}

void TestURLDetection::urlLengthAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("length");

    QTest::newRow("http followed by a comma and a word")
            << u"http://example.com/x, and more"_s << 0 << 20;
    // The three dots are dropped together, not just the last: news: and comp.lang.c make 5 + 11 =
    // 16. Where dots are all there is, no group is left and the length is 0, not 5.
    QTest::newRow("news URL ending a sentence with dots")
            << u"See news:comp.lang.c... then"_s << 4 << 16;
    QTest::newRow("news URL of dots only") << u"news:..."_s << 0 << 0;
    QTest::newRow("after <url: up to the first blank")
            << u"<url:http://a.example/x y>"_s << 5 << 18;
    QTest::newRow("after <URL: in upper case") << u"<URL:http://a.example/x>"_s << 5 << 18;
    // The position is that of the URL itself; the character just before it decides the mode.
    // Between brackets f(x) counts whole, 17 + 4 = 21, while plain text ends before the
    // parenthesis at 18. An opening < without its > is not enough for the first.
    QTest::newRow("after < parentheses stay") << u"<http://a.example/f(x)>"_s << 1 << 21;
    QTest::newRow("after [ parentheses stay") << u"[http://a.example/f(x)]"_s << 1 << 21;
    QTest::newRow("after < a line break stays") << u"<http://a.example/\nmore>"_s << 1 << 22;
    QTest::newRow("plain mode stops at a parenthesis") << u"http://a.example/f(x)"_s << 0 << 18;
    QTest::newRow("< without > is plain mode") << u"<http://a.example/f(x)"_s << 1 << 18;
    QTest::newRow("http:// alone") << u"http:// x"_s << 0 << 0;
    QTest::newRow("www. alone") << u"www."_s << 0 << 0;
    QTest::newRow("www. with a host") << u"www.example.org."_s << 0 << 16;
    QTest::newRow("ftp. with a host") << u"ftp.example.org"_s << 0 << 15;
    QTest::newRow("ftp:// with a host") << u"FTP://Example.org"_s << 0 << 17;
    QTest::newRow("mailto") << u"mailto:joe@example.com"_s << 0 << 22;
    QTest::newRow("file") << u"file:/tmp/x"_s << 0 << 11;
    QTest::newRow("mail address") << u"joe@example.com."_s << 0 << 15;
    QTest::newRow("mail address stops at a quote") << u"joe@example.com\" x"_s << 0 << 15;
    QTest::newRow("word") << u"hello world"_s << 0 << 0;
    // The text has 1013 characters, so a URL longer than the limit comes out cut, not refused.
    QTest::newRow("plain mode looks at 512 characters at most")
            << u"http://x.org/"_s + repeated(u"a"_s, 1000) << 0 << 512;
    QTest::newRow("position outside the text") << u"www.x.org"_s << 20 << 0;
}

void TestURLDetection::urlLengthAt()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(int, length);
    QCOMPARE(URL::urlLengthAt(text, pos), length);
}

void TestURLDetection::emailAddressLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    QTest::newRow("address and more") << u"joe@example.com and"_s << 15;
    QTest::newRow("dotted local part") << u"a.b-c+d@mail.example.org"_s << 24;
    QTest::newRow("bracketed number") << u"joe@[10.0.0.1]"_s << 14;
    QTest::newRow("not at the very start") << u" joe@example.com"_s << 0;
    QTest::newRow("domain without a dot") << u"joe@example"_s << 0;
    QTest::newRow("local part with a double dot") << u"a..b@example.com"_s << 0;
    QTest::newRow("empty") << QString() << 0;
}

void TestURLDetection::emailAddressLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(URL::emailAddressLength(text), length);
}

void TestURLDetection::percentDecode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("blank") << u"a%20b"_s << u"a b"_s;
    // Decoding looks again at what it has just produced: %25 becomes %, which with the 41 behind
    // it makes %41 and then A. In the next row %34 gives the 4 that completes %41 for the % before
    // it, so a sign already passed can still become part of an escape.
    QTest::newRow("decoded percent decoded again") << u"%2541"_s << u"A"_s;
    QTest::newRow("percent made from the digits behind") << u"%%341"_s << u"A"_s;
    QTest::newRow("not hexadecimal") << u"%zz"_s << u"%zz"_s;
    QTest::newRow("cut short") << u"abc%4"_s << u"abc%4"_s;
    QTest::newRow("upper half is one character each") << u"%C3%A9"_s << u"\u00c3\u00a9"_s;
    QTest::newRow("lower-case digits") << u"%7e"_s << u"~"_s;
}

void TestURLDetection::percentDecode()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(URL::percentDecode(text), decoded);
}

void TestURLDetection::messageIdLookUpAddress_data()
{
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<QString>("address");

    // The brackets go as a pair; a single < stays. The escapes use lower-case digits. An unescaped
    // + in a query is commonly read as a blank, which would change the ID; the @ is left as it is.
    QTest::newRow("brackets removed, +, = and ? escaped")
            << u"<a+b=c?d@news.example>"_s
            << u"http://groups.google.com/groups?q=msgid:a%2bb%3dc%3fd@news.example&ic=1"_s;
    QTest::newRow("without brackets")
            << u"x@y"_s << u"http://groups.google.com/groups?q=msgid:x@y&ic=1"_s;
    QTest::newRow("one bracket stays")
            << u"<x@y"_s << u"http://groups.google.com/groups?q=msgid:<x@y&ic=1"_s;
}

void TestURLDetection::messageIdLookUpAddress()
{
    QFETCH(QString, messageId);
    QFETCH(QString, address);
    QCOMPARE(URL::messageIdLookUpAddress(messageId), address);
}

// The .moc include below brings in the meta-object code that Q_OBJECT asks for. A class declared
// in a source file needs it there, or the test does not link.
QUILLOMAR_TEST_MAIN(TestURLDetection)
#include "tst_URLDetection.moc"
