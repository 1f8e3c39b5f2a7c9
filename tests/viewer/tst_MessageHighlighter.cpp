// The quote highlighter: the quote depth of a line, the line states that
// tell headers, body and signature apart, and the formats it gives.
#include "viewer/MessageHighlighter.h"

#include "app/Config.h"
#include "support/TestEnvironment.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The highlighter's formats of one line, as "start+length:colour" with "_"
// for underlined and "@target" for a link.
QStringList formatsOf(const QTextBlock &block)
{
    QStringList out;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        QString text = u"%1+%2:%3"_s.arg(range.start)
                               .arg(range.length)
                               .arg(range.format.foreground().color().name());
        if (range.format.fontUnderline())
            text += u'_';
        if (range.format.isAnchor())
            text += u'@' + range.format.anchorHref();
        out << text;
    }
    return out;
}

// The document has to be declared before the highlighter, whose initialiser takes its address:
// members are initialised in the order of their declaration.
struct Highlighted
{
    QTextDocument document;
    MessageHighlighter *highlighter = new MessageHighlighter(&document);
};

// Options other than headerMode are set by the caller beforehand and are left alone here. The
// final pass works with the complete text, so formats and states can be read as soon as the
// function returns.
void highlight(Highlighted &h, const QString &text, bool headerMode)
{
    h.highlighter->headerMode = headerMode;
    h.highlighter->setDocument(&h.document);
    h.document.setPlainText(text);
    h.highlighter->rehighlight();
}

// One state per line, as the highlighter left it in the text block: 0 in the headers, 1 in the
// body, 2 in the signature. Qt gives -1 to a block whose state was not set.
QList<int> states(const QTextDocument &document)
{
    QList<int> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        out << block.userState();
    return out;
}

// One string per line, with the formats of the line separated by blanks. A line without formats
// adds an empty string, so the index in the list remains the line number.
QStringList formatsOfLines(const QTextDocument &document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        out << formatsOf(block).join(u' ');
    return out;
}

// A highlighter that formats a line only when asked, on a document that
// shows nothing of it until then.
struct OnDemand
{
    QTextDocument document;
    MessageHighlighter *highlighter = new MessageHighlighter(&document);

    OnDemand(bool headerMode, bool quoteColouring, bool urlHighlighting)
    {
        // The options are in place before the document is attached, and the document is still
        // empty at that time. Tests set the text afterwards, to see that this alone formats
        // nothing.
        highlighter->headerMode = headerMode;
        highlighter->quoteColouring = quoteColouring;
        highlighter->urlHighlighting = urlHighlighting;
        highlighter->setDocumentOnDemand(&document);
    }

    // Asks for the lines from the last up, so every state is worked out
    // from the line asked for, not carried down from the one before.
    void highlightAll()
    {
        // highlightLine returns whether it had to do anything, and gives false for a line that is
        // already up to date. That does not matter here, so the result is dropped.
        for (QTextBlock block = document.lastBlock(); block.isValid(); block = block.previous())
            highlighter->highlightLine(block);
    }
};

// The formats and states the highlighter gives when it formats the whole
// document.
struct Whole
{
    // Both lists have one entry per line and are compared with formatsOfLines() and states() of a
    // document formatted on demand.
    QStringList formats;
    QList<int> states;
};

// The reference for the on-demand tests: a fresh document with the same text is formatted in one
// go, with the options copied from the highlighter under test. The result is plain values, so the
// document may go away on return.
Whole wholeDocument(const QString &text, const MessageHighlighter &options)
{
    Highlighted h;
    h.highlighter->quoteColouring = options.quoteColouring;
    h.highlighter->urlHighlighting = options.urlHighlighting;
    h.highlighter->setEnabled(options.isEnabled());
    // headerMode is passed as an argument because highlight() sets it itself and would overwrite a
    // value assigned earlier.
    highlight(h, text, options.headerMode);
    return {formatsOfLines(h.document), states(h.document)};
}

} // namespace

// The first tests check fixed results of formatting a whole document: depths, states, links and
// colours. The on-demand tests need no such tables. They compare line-by-line formatting with that
// of the whole document, so an error common to both shows up only in the first group.
class TestMessageHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void quoteDepth_data();
    void quoteDepth();
    void attributionLines_data();
    void attributionLines();
    void lineStates_data();
    void lineStates();
    void linesColouredByDepthAndSignature();
    void urlsBecomeLinks_data();
    void urlsBecomeLinks();
    void disabledKeepsTheTextsOwnFormats();
    void coloursFollowTheOptions_data();
    void coloursFollowTheOptions();
    void onDemandGivesTheSameFormats_data();
    void onDemandGivesTheSameFormats();
    void onDemandFollowsEditsAndOptions_data();
    void onDemandFollowsEditsAndOptions();
};

void TestMessageHighlighter::init()
{
    // The tables expect the default colours, and coloursFollowTheOptions changes them in the
    // settings, so each row has to start from the defaults.
    resetConfigDefaults();
}

// Marks are counted up to 4, then the depth starts over at 1: n marks give (n - 1) % 4 + 1, so
// five give 1 and six give 2. A depth of 0 is left for lines without a quote. Column "start" is
// the offset in the text where the line begins.
void TestMessageHighlighter::quoteDepth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("depth");

    QTest::newRow("plain line") << u"text"_s << 0 << 0;
    QTest::newRow("one mark") << u"> text"_s << 0 << 1;
    QTest::newRow("two marks with blanks") << u"> > text"_s << 0 << 2;
    QTest::newRow("five marks wrap to 1") << u">>>>>text"_s << 0 << 1;
    QTest::newRow("six marks give 2") << u">>>>>>text"_s << 0 << 2;
    QTest::newRow("bar and colon") << u"|: text"_s << 0 << 2;
    QTest::newRow("every mark kind") << u"+]}"_s << 0 << 3;
    QTest::newRow("tab in the prefix") << u">\t> x"_s << 0 << 2;
    // These two rows fix the limit for blanks in a row before a mark: with 19 the mark still
    // counts, with 20 the prefix is over and the line is not quoted.
    QTest::newRow("20 blanks end the prefix") << QString(20, u' ') + u"> x"_s << 0 << 0;
    QTest::newRow("19 blanks and a mark") << QString(19, u' ') + u"> x"_s << 0 << 1;
    // An attribution line counts one level deeper than its marks, so that it gets the colour of
    // the quote it introduces. Without marks that is 0 + 1 = 1, and in the next row 2 + 1 = 3.
    QTest::newRow("attribution line") << u"Someone wrote:"_s << 0 << 1;
    QTest::newRow("quoted attribution in article")
            << u">> In article <abc> someone says:"_s << 0 << 3;
    // Four marks and the attribution make 5, which wraps to 1 like five marks do.
    QTest::newRow("attribution after four marks wraps") << u">>>> Joe said:"_s << 0 << 1;
    // Offset 2 is the mark after the first line feed, so the "x" before it plays no part.
    QTest::newRow("line from a start in the middle") << u"x\n> y\nz"_s << 2 << 1;
    QTest::newRow("scan stops at the line feed") << u">\n>"_s << 0 << 1;
    QTest::newRow("empty") << QString() << 0 << 0;
}

void TestMessageHighlighter::quoteDepth()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, depth);
    QCOMPARE(MessageHighlighter::quoteDepth(text, start), depth);
    // isQuotedLine takes no offset and looks at the beginning of the text, so only rows that start
    // at 0 can be compared. Since the depth wraps to 1 and not to 0, a deep quote still counts as
    // quoted.
    if (start == 0)
        QCOMPARE(MessageHighlighter::isQuotedLine(text), depth != 0);
}

// Two kinds of line qualify: those ending in one of the four verbs with a colon, blanks around
// them ignored, and those beginning with "in article", "in message" or "in <", for which case does
// not matter.
void TestMessageHighlighter::attributionLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("attribution");

    QTest::newRow("wrote") << u"  Ann wrote:  "_s << true;
    QTest::newRow("writes") << u"Ann writes:"_s << true;
    QTest::newRow("said") << u"Ann said:"_s << true;
    QTest::newRow("says") << u"Ann says:"_s << true;
    QTest::newRow("in article, upper case") << u"IN ARTICLE <x@y>, Ann"_s << true;
    QTest::newRow("in message") << u"In message <x@y> Ann"_s << true;
    QTest::newRow("in <") << u"in <x@y> Ann"_s << true;
    QTest::newRow("only the first line counts") << u"Ann\nwrote:"_s << false;
    // The verb and its colon have to end the line; here more text follows them.
    QTest::newRow("wrote in the middle") << u"Ann wrote: yes"_s << false;
    // The verb starts at offset 300, beyond the part of the line that is looked at, which bounds
    // the cost for very long lines.
    QTest::newRow("beyond 256 characters") << QString(300, u'x') + u" wrote:"_s << false;
}

void TestMessageHighlighter::attributionLines()
{
    QFETCH(QString, text);
    QFETCH(bool, attribution);
    QCOMPARE(MessageHighlighter::isAttributionLine(text, 0), attribution);
}

// The state of a line follows from the line before it and its own text. Once the signature has
// begun, the lines after it keep state 2, even a quoted one.
void TestMessageHighlighter::lineStates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("headerMode");
    QTest::addColumn<QList<int>>("states");

    QTest::newRow("body and signature")
            << u"a\n-- \nsig\n> quoted"_s << false << QList<int>{1, 2, 2, 2};
    // The signature mark is two dashes and one blank, and nothing else on the line. This row lacks
    // the blank, and the next one has text after it.
    QTest::newRow("dashes without the blank") << u"a\n--\nb"_s << false << QList<int>{1, 1, 1};
    QTest::newRow("dashes with more text") << u"a\n-- x\nb"_s << false << QList<int>{1, 1, 1};
    // A mark on the first line starts no signature, so both lines stay in the body. There has to
    // be a body line before it.
    QTest::newRow("signature on the first line") << u"-- \nsig"_s << false << QList<int>{1, 1};
    QTest::newRow("headers, empty line, body")
            << u"From: a\nSubject: b\n\nbody\n-- \nsig"_s << true << QList<int>{0, 0, 1, 1, 2, 2};
    // Within the headers the mark means nothing. Only the empty line ends them.
    QTest::newRow("dashes in the headers")
            << u"From: a\n-- \nX: y\n\nb"_s << true << QList<int>{0, 0, 0, 1, 1};
}

void TestMessageHighlighter::lineStates()
{
    QFETCH(QString, text);
    QFETCH(bool, headerMode);
    QFETCH(QList<int>, states);
    Highlighted h;
    highlight(h, text, headerMode);
    // The fetched column is a local variable named states and hides the function of that name; the
    // leading colons reach the function.
    QCOMPARE(::states(h.document), states);
}

// Covers each source of colour once: no quote, depth 1, depth 2, an attribution that counts as
// depth 1, the signature mark and a line of the signature. The last one begins with a quote mark
// but keeps the signature's grey, so the signature wins over the depth.
void TestMessageHighlighter::linesColouredByDepthAndSignature()
{
    Highlighted h;
    highlight(h, u"plain\n> one\n>> two\nAnn wrote:\n-- \n> sig"_s, false);
    const QStringList expected = {u"0+5:#000000"_s,  u"0+5:#00007f"_s, u"0+6:#ff0000"_s,
                                  u"0+10:#00007f"_s, u"0+3:#7f7f7f"_s, u"0+5:#7f7f7f"_s};
    QStringList got;
    for (QTextBlock block = h.document.begin(); block.isValid(); block = block.next())
        got << formatsOf(block).join(u' ');
    QCOMPARE(got, expected);

    // Without quote colouring nothing but links is formatted.
    h.highlighter->quoteColouring = false;
    // Changing the option field alone reformats nothing; the new pass applies it. The text has no
    // links, so no format may be left on any line.
    h.highlighter->rehighlight();
    for (QTextBlock block = h.document.begin(); block.isValid(); block = block.next())
        QVERIFY2(formatsOf(block).isEmpty(), qPrintable(block.text()));
}

void TestMessageHighlighter::urlsBecomeLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("headerMode");
    QTest::addColumn<bool>("quoteColouring");
    QTest::addColumn<QStringList>("formats"); // one entry per line

    QTest::newRow("link in a body line") << u"see www.example.com now"_s << false << false
                                         << QStringList{u"4+15:#0000ff_@www.example.com"_s};
    // The link takes its characters away from the quote colour: the quote format covers only the 2
    // characters before it, and the link the 15 from offset 2 on.
    QTest::newRow("link over the quote colour")
            << u"> joe@example.org"_s << false << true
            << QStringList{u"0+2:#00007f 2+15:#0000ff_@joe@example.org"_s};
    QTest::newRow("two links in a line")
            << u"http://a.example b@c.example.org"_s << false << false
            << QStringList{u"0+16:#0000ff_@http://a.example 17+15:#0000ff_@b@c.example.org"_s};
    // With headerMode on, only header lines get links. The URL in the body stays plain, as do the
    // empty line and the body's colour.
    QTest::newRow("source view links headers only")
            << u"From: joe@example.org\n\nhttp://body.example/"_s << true << false
            << QStringList{u"6+15:#0000ff_@joe@example.org"_s, QString(), QString()};
    QTest::newRow("links in the signature")
            << u"-- \nhttp://sig.example/"_s << false << false
            << QStringList{QString(), u"0+19:#0000ff_@http://sig.example/"_s};
}

void TestMessageHighlighter::urlsBecomeLinks()
{
    QFETCH(QString, text);
    QFETCH(bool, headerMode);
    QFETCH(bool, quoteColouring);
    QFETCH(QStringList, formats);
    Highlighted h;
    // Set before highlight(), which formats the text with the options it finds.
    h.highlighter->quoteColouring = quoteColouring;
    highlight(h, text, headerMode);
    QStringList got;
    for (QTextBlock block = h.document.begin(); block.isValid(); block = block.next())
        got << formatsOf(block).join(u' ');
    QCOMPARE(got, formats);

    // With links off, no range may carry a target any more. Quote colours may remain, so the test
    // looks at the anchors and not for an empty list.
    h.highlighter->urlHighlighting = false;
    h.highlighter->rehighlight();
    for (QTextBlock block = h.document.begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            QVERIFY(!range.format.isAnchor());
    }
}

void TestMessageHighlighter::disabledKeepsTheTextsOwnFormats()
{
    Highlighted h;
    h.highlighter->setDocument(&h.document);
    // The span gives the text a colour of its own, stored in the document, over which the
    // highlighter lays its formats.
    h.document.setHtml(u"<p><span style=\"color:#123456\">&gt; http://x.example/</span></p>"_s);
    h.highlighter->rehighlight();
    QVERIFY(!formatsOf(h.document.begin()).isEmpty());

    // Takes effect at once: the formats have to be gone without a call of rehighlight(), and they
    // have to be back just as directly when it is enabled again below.
    h.highlighter->setEnabled(false);
    QVERIFY(!h.highlighter->isEnabled());
    QVERIFY(formatsOf(h.document.begin()).isEmpty());
    // The text's own colour is what shows.
    QTextCursor cursor(h.document.begin());
    // charFormat() describes the character before the cursor, so one step to the right makes it
    // that of the quote mark. It reads the format stored in the document, which the highlighter
    // must not have changed.
    cursor.movePosition(QTextCursor::Right);
    QCOMPARE(cursor.charFormat().foreground().color().name(), u"#123456"_s);

    h.highlighter->setEnabled(true);
    QVERIFY(!formatsOf(h.document.begin()).isEmpty());
}

// Kinds 0 to 4 are the quote depths, 5 is the signature and 6 a URL. Any other number, here 9,
// falls back to the colour of unquoted text. The key is stored as int and cast back in the test.
void TestMessageHighlighter::coloursFollowTheOptions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("defaultColour");

    QTest::newRow("no quote") << 0 << int(Cfg::ReadColourFG) << u"#000000"_s;
    QTest::newRow("depth 1") << 1 << int(Cfg::ReadColourQ1) << u"#00007f"_s;
    QTest::newRow("depth 2") << 2 << int(Cfg::ReadColourQ2) << u"#ff0000"_s;
    QTest::newRow("depth 3") << 3 << int(Cfg::ReadColourQ3) << u"#ff00ff"_s;
    QTest::newRow("depth 4") << 4 << int(Cfg::ReadColourQ4) << u"#ff7f00"_s;
    QTest::newRow("signature") << 5 << int(Cfg::ReadColourSig) << u"#7f7f7f"_s;
    QTest::newRow("URL") << 6 << int(Cfg::ReadColourURL) << u"#0000ff"_s;
    QTest::newRow("unknown kind") << 9 << int(Cfg::ReadColourFG) << u"#000000"_s;
}

void TestMessageHighlighter::coloursFollowTheOptions()
{
    QFETCH(int, kind);
    QFETCH(int, key);
    QFETCH(QString, defaultColour);
    QCOMPARE(MessageHighlighter::colourForKind(kind), defaultColour);
    // The setting holds red, green and blue from the high byte to the low one. Each byte here is
    // below 0x10, so the result also shows that leading zeros are kept.
    setConfigInt(Cfg::Key(key), 0x0a0b0c);
    QCOMPARE(MessageHighlighter::colourForKind(kind), u"#0a0b0c"_s);
    // Bits above the colour are no part of it.
    setConfigInt(Cfg::Key(key), int(0xff123456u));
    QCOMPARE(MessageHighlighter::colourForKind(kind), u"#123456"_s);
}

void TestMessageHighlighter::onDemandGivesTheSameFormats_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("headerMode");
    QTest::addColumn<bool>("quoteColouring");
    QTest::addColumn<bool>("urlHighlighting");
    QTest::addColumn<bool>("enabled");

    // Holds one of everything that can go wrong out of order: quotes, an attribution, links within
    // and outside a quote, an empty line and a signature with a quote mark in it.
    const QString body
            = u"plain\n> one\n>> two\nAnn wrote:\n> joe@example.org and http://a.example/x\n"
              "\nsee www.example.com\n-- \n> sig http://sig.example/"_s;
    QTest::newRow("quotes, links, signature") << body << false << true << true << true;
    QTest::newRow("links only") << body << false << false << true << true;
    QTest::newRow("colours only") << body << false << true << false << true;
    QTest::newRow("disabled") << body << false << true << true << false;
    // "X: -- " lies in the headers and the later "-- " in the body, so a line asked for first has
    // to find out where the headers end before it can judge a mark.
    QTest::newRow("source: links in the headers only")
            << u"From: joe@example.org\nX: -- \n\nhttp://body.example/\n-- \nsig"_s << true << false
            << true << true;
    QTest::newRow("source beginning with an empty line")
            << u"\nFrom: a@example.org\n\nbody"_s << true << false << true << true;
    // The first mark starts no signature but the second does. Working out a state from below has
    // to reach the first line to tell them apart.
    QTest::newRow("signature mark on the first line")
            << u"-- \n> not a signature\n-- \nsig"_s << false << true << true << true;
    QTest::newRow("mark without its blank") << u"a\n--\n> b"_s << false << true << true << true;
}

// Formatting a line when it is shown gives it what formatting the whole
// text gives it, whatever order the lines are asked for in.
void TestMessageHighlighter::onDemandGivesTheSameFormats()
{
    QFETCH(QString, text);
    QFETCH(bool, headerMode);
    QFETCH(bool, quoteColouring);
    QFETCH(bool, urlHighlighting);
    QFETCH(bool, enabled);

    OnDemand lazy(headerMode, quoteColouring, urlHighlighting);
    // Applied before the text is set, so the disabled row never formats a line with the
    // highlighter on.
    lazy.highlighter->setEnabled(enabled);
    QVERIFY(lazy.highlighter->isOnDemand());
    QCOMPARE(lazy.highlighter->document(), &lazy.document);
    lazy.document.setPlainText(text);
    // Setting the text formats nothing.
    for (const QString &line : formatsOfLines(lazy.document))
        QVERIFY2(line.isEmpty(), qPrintable(line));

    lazy.highlightAll();
    // Formatted in a document of its own, so the reference cannot touch the formats being checked.
    const Whole whole = wholeDocument(text, *lazy.highlighter);
    QCOMPARE(formatsOfLines(lazy.document), whole.formats);
    // While the highlighter is disabled only the formats have to agree; the states are compared
    // when it is enabled.
    if (enabled)
        QCOMPARE(states(lazy.document), whole.states);
    // A line asked for again is left as it is.
    QVERIFY(!lazy.highlighter->highlightLine(lazy.document.begin()));
}

// Each edit changes the meaning of lines it does not touch, or the line's own formats. Characters
// from "position" on are removed, "removed" of them, and then "inserted" goes in at the same
// place.
void TestMessageHighlighter::onDemandFollowsEditsAndOptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("headerMode");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");

    // Offset 2 is the start of the second line. The new mark turns the quote and the link line
    // below it into signature, although their text stays the same.
    QTest::newRow("signature mark typed above")
            << u"a\n> b\nc http://c.example/"_s << false << 2 << 0 << u"-- \n"_s;
    QTest::newRow("signature mark removed") << u"a\n-- \nb\n> c"_s << false << 2 << 4 << QString();
    // Offset 8 is the start of "To: b". The empty line put there ends the headers, so the two
    // lines after it become body and the URL loses its link.
    QTest::newRow("header block ended early")
            << u"From: a\nTo: b\nX: http://h.example/\n\nbody"_s << true << 8 << 0 << u"\n"_s;
    QTest::newRow("link typed") << u"see \n> next"_s << false << 4 << 0 << u"www.example.com"_s;
    // Offset 3 is the line feed after "> a". Without it the two quotes become one line, "> a>> b",
    // with the depth of the first.
    QTest::newRow("lines joined") << u"> a\n>> b\nc"_s << false << 3 << 1 << QString();
}

// After an edit, an undo or a change of the options, the lines asked for
// again get the formats of the new text.
void TestMessageHighlighter::onDemandFollowsEditsAndOptions()
{
    QFETCH(QString, text);
    QFETCH(bool, headerMode);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);

    // Header mode and quote colouring start out opposite to each other, and both are flipped
    // later, so every row is seen in both combinations.
    OnDemand lazy(headerMode, !headerMode, true);
    lazy.document.setPlainText(text);
    // The lines have to be formatted before the edit; otherwise there would be no outdated formats
    // for the edit to invalidate.
    lazy.highlightAll();
    // Asks for every line again and compares the outcome with a fresh document of the current text
    // and options. A failed check leaves only the lambda, so the test asks currentTestFailed()
    // after a step before it goes on to the next; the step's name in the message tells which one
    // failed.
    const auto check = [&lazy](const char *step) {
        lazy.highlightAll();
        const Whole whole = wholeDocument(lazy.document.toPlainText(), *lazy.highlighter);
        QVERIFY2(formatsOfLines(lazy.document) == whole.formats,
                 qPrintable(u"%1: %2 against %3"_s.arg(QLatin1String(step),
                                                       formatsOfLines(lazy.document).join(u'|'),
                                                       whole.formats.join(u'|'))));
        if (lazy.highlighter->isEnabled())
            QCOMPARE(states(lazy.document), whole.states);
    };

    QTextCursor cursor(&lazy.document);
    cursor.setPosition(position);
    // Selects the characters to remove. With 0 of them the selection is empty, and removing it
    // changes nothing.
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    // The edit block joins removal and insertion into one undo step, so the single undo() below
    // brings back the original text.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(inserted);
    cursor.endEditBlock();
    check("edited");
    QVERIFY(!QTest::currentTestFailed());
    lazy.document.undo();
    QCOMPARE(lazy.document.toPlainText(), text);
    check("undone");
    QVERIFY(!QTest::currentTestFailed());

    lazy.highlighter->headerMode = !lazy.highlighter->headerMode;
    lazy.highlighter->quoteColouring = !lazy.highlighter->quoteColouring;
    // The options are plain fields, and assigning them tells the highlighter nothing. reformat()
    // makes it drop what it has worked out, so that lines asked for again are formatted anew.
    lazy.highlighter->reformat();
    check("headers and colours switched");
    QVERIFY(!QTest::currentTestFailed());
    lazy.highlighter->urlHighlighting = false;
    lazy.highlighter->reformat();
    check("links off");
    QVERIFY(!QTest::currentTestFailed());
    // Unlike the option fields, setEnabled() needs no reformat() after it: the next check already
    // expects the formats to be gone.
    lazy.highlighter->setEnabled(false);
    check("disabled");
    QVERIFY(!QTest::currentTestFailed());
    lazy.highlighter->setEnabled(true);
    // Enabling has to bring back formats and states under the options as they are now: flipped,
    // and with links off.
    check("enabled again");
}

// The included moc output belongs to the class above and needs its full definition, so it comes
// last.
QUILLOMAR_TEST_MAIN(TestMessageHighlighter)
#include "tst_MessageHighlighter.moc"
