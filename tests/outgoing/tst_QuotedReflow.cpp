/*
 * Checks reflowQuotedText() by comparing its whole output with an expected string. Two data tables
 * cover it: one varies text and width under the default configuration, the other varies the
 * configured quote prefix at width 80. A last test re-wraps 150000 words and takes the result
 * apart again. The prefix reaches the function through the configuration, not as an argument, so
 * the rows depend on init() putting the defaults back first.
 */
#include "app/Config.h"
#include "outgoing/QuotedReflow.h"
#include "support/TestEnvironment.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Re-wrapping quoted text: which lines form a paragraph, where the lines
// break, and which quote markers a paragraph is written back with.
class TestQuotedReflow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    // Qt Test calls this before each data row, so a prefix set by theConfiguredPrefixIsUsed() is
    // gone before the next row or test starts.
    void init() { resetConfigDefaults(); }

    void paragraphsAreRewrapped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");

        QTest::newRow("two lines of one depth are joined")
                << u"> a b\n> c"_s << 80 << u"> a b c\n"_s;
        QTest::newRow("a blank line between paragraphs stays")
                << u"> a\n\n> b"_s << 80 << u"> a\n\n> b\n"_s;
        QTest::newRow("a marker-only line passes unchanged")
                << u"> a\n> \n> b"_s << 80 << u"> a\n> \n> b\n"_s;
        QTest::newRow("an indented line passes unchanged and ends the paragraph")
                << u"> a\n>   code();\n> b"_s << 80 << u"> a\n>   code();\n> b\n"_s;
        QTest::newRow("a line indented by a tab passes unchanged")
                << u"> a\n>\tcode();\n> b"_s << 80 << u"> a\n>\tcode();\n> b\n"_s;
        QTest::newRow("a change of depth starts a paragraph")
                << u"> a\n> > b\n> > c"_s << 80 << u"> a\n> > b c\n"_s;
        // Both lines have depth two, whatever the blanks between their markers, so they join and
        // are written back in the "> > " form.
        QTest::newRow("markers without blanks count each")
                << u">>a\n> >b"_s << 80 << u"> > a b\n"_s;
        QTest::newRow("a word longer than the limit stays whole")
                << QString(u"> "_s + QString(30, u'x') + u" y"_s) << 20
                << QString(u"> "_s + QString(30, u'x') + u"\n> y\n"_s);
        // The prefix counts towards the width: "> aaa bbb" has 9 characters, and with " ccc" it
        // would have 13, over the 12 allowed.
        QTest::newRow("at the last blank before the limit")
                << u"> aaa bbb ccc ddd"_s << 12 << u"> aaa bbb\n> ccc ddd\n"_s;
        QTest::newRow("at the first blank after the limit when none is before")
                << u"> aaaaaaaaaaaa bb"_s << 10 << u"> aaaaaaaaaaaa\n> bb\n"_s;
        QTest::newRow("at a tab") << u"> aaa\tbbb"_s << 7 << u"> aaa\n> bbb\n"_s;
        // The LF leaves an empty last line behind it, and that line is written with an LF of its
        // own, hence two at the end.
        QTest::newRow("a text ending with LF gains one empty line")
                << u"> a\n"_s << 80 << u"> a\n\n"_s;
        // "three four" has 10 characters, one more than the width, so the two words part.
        QTest::newRow("unquoted text is reflowed without a prefix")
                << u"one\ntwo three four"_s << 9 << u"one two\nthree\nfour\n"_s;
        QTest::newRow("unquoted indented text passes unchanged")
                << u"  code();\nnext"_s << 80 << u"  code();\nnext\n"_s;
        // Only the line with text loses its trailing blanks; lines of a marker and blanks keep
        // theirs.
        QTest::newRow("blanks inside a line are kept, around it dropped")
                << u">    \n> a  b   \n>  \n"_s << 80 << u">    \n> a  b\n>  \n\n"_s;
        QTest::newRow("a deep quote in a narrow width")
                << u"> > > a b c"_s << 8 << u"> > > a\n> > > b\n> > > c\n"_s;
        // The prefix alone has 4 characters, twice the width; a line still takes one word, so the
        // wrapping moves on.
        QTest::newRow("a width below the prefix length")
                << u"> > a b"_s << 2 << u"> > a\n> > b\n"_s;
        QTest::newRow("the empty text") << QString() << 80 << u"\n"_s;
    }

    void paragraphsAreRewrapped()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(reflowQuotedText(text, width), expected);
    }

    // A reply quoted with the user's own prefix keeps it; a quote the
    // source already had keeps its "> "; with no marker of its own the
    // usual ">" still marks a quote, so nothing is lost.
    void theConfiguredPrefixIsUsed_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("a bar") << u"| "_s << u"| a\n| b"_s << u"| a b\n"_s;
        QTest::newRow("a bar without its blank")
                << u"| "_s << u"|a\n| b"_s << u"| a b\n"_s;
        QTest::newRow("an older quote inside")
                << u"| "_s << u"| a\n| > b\n| >c"_s << u"| a\n| > b c\n"_s;
        QTest::newRow("markers of another quote do not join")
                << u"| "_s << u"| a\n> b"_s << u"| a\n> b\n"_s;
        QTest::newRow("a foreign quote alone") << u"| "_s << u">a\n> b"_s << u"> a b\n"_s;
        QTest::newRow("a marker without a blank")
                << u">"_s << u">a\n>b"_s << u">a b\n"_s;
        QTest::newRow("a marker outside ASCII") << u"» "_s << u"» a\n»b"_s << u"» a b\n"_s;
        QTest::newRow("a marker of several characters")
                << u"MW> "_s << u"MW> a\nMW> b"_s << u"MW> a b\n"_s;
        // Both blanks belong to the prefix here, so the text does not count as indented and the
        // lines join.
        QTest::newRow("a prefix of two blanks after the marker")
                << u">  "_s << u">  a\n>  b"_s << u">  a b\n"_s;
        QTest::newRow("an empty prefix") << QString() << u"> a\n> b"_s << u"> a b\n"_s;
        // A prefix without a visible marker quotes nothing, so these lines are indented text and
        // stay as they are.
        QTest::newRow("a prefix of blanks leaves the indented text")
                << u"   "_s << u"   a\n   b"_s << u"   a\n   b\n"_s;
    }

    void theConfiguredPrefixIsUsed()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        QFETCH(QString, expected);
        setConfigString(Cfg::QuotePrefix, prefix);
        QCOMPARE(reflowQuotedText(text, 80), expected);
    }

    // A quoted paragraph of a megabyte keeps every word, in lines that fit.
    void aLongParagraphKeepsEveryWord()
    {
        QStringList words;
        for (int i = 0; i < 150000; ++i)
            words.append(QString::number(i % 991));
        // A source line has at most 49 characters (prefix 2, twelve words of up to 3, 11 blanks),
        // so filling 72 means joining words across line ends.
        QString text;
        for (qsizetype i = 0; i < words.size(); i += 12)
            text += u"> "_s + words.mid(i, 12).join(u' ') + u'\n';
        const QString reflowed = reflowQuotedText(text, 72);
        // The text ends with LF, which adds an empty line to the result. Both LFs must go before
        // the split, or an empty entry would fail the prefix check below.
        QVERIFY(reflowed.endsWith(u"\n\n"_s));
        const QStringList lines = reflowed.chopped(2).split(u'\n');
        QStringList content;
        for (const QString &line : lines) {
            QVERIFY2(line.size() <= 72, qPrintable(line));
            QVERIFY(line.startsWith(u"> "_s));
            content.append(line.mid(2));
        }
        QCOMPARE(content.join(u' '), words.join(u' '));
    }
};

QUILLOMAR_TEST_MAIN(TestQuotedReflow)
#include "tst_QuotedReflow.moc"
