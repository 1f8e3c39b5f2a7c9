#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextLayout>

class QTextBlock;

// Colours a message text line by line while it is shown or edited: each
// line by its quote depth, the signature after the "-- " line in its own
// colour, and every URL underlined as a link. The block state tells a
// header line (0), a body line (1) and a signature line (2) apart.
//
// Two ways to work: attached with setDocument(), every line is formatted
// as the text is set or edited (editors, printing); attached with
// setDocumentOnDemand(), a line is formatted only when its view asks for
// it, just before the line is painted (the viewer's plain view, where a
// text may have hundreds of thousands of lines and formatting them all
// cost more than the rest of showing it). Both give every line the same
// formats.
class MessageHighlighter : public QSyntaxHighlighter
{
public:
    explicit MessageHighlighter(QObject *parent = nullptr);
    ~MessageHighlighter() override;

    // The owner changes these and then calls reformat().
    bool quoteColouring = true;
    bool urlHighlighting = true;
    // The text begins with a header block (the message source).
    bool headerMode = false;

    bool isEnabled() const { return m_enabled; }
    // Off: nothing at all is formatted. Formats the document again.
    void setEnabled(bool on);
    // Formats the document again after the options above changed: the
    // whole document at once, or on demand each line as it is next shown.
    void reformat();

    // Attaches to document without following its changes: the text is
    // formatted line by line through highlightLine(). The document should
    // be empty yet (a filled one is formatted whole once, as setDocument()
    // does). setDocument() returns to formatting every line.
    void setDocumentOnDemand(QTextDocument *document);
    bool isOnDemand() const;
    // On demand: gives the line its formats unless it has them since the
    // text or the options last changed. A line whose formats change is
    // laid out again; the document's layout is not asked to repaint, as
    // the caller is about to paint the line. Returns whether they changed.
    bool highlightLine(const QTextBlock &block);

    // The quote depth, 0 to 4, of the line that begins at start (the rule
    // of message/QuoteDepth.h).
    static int quoteDepth(const QString &text, int start);
    static bool isQuotedLine(const QString &line) { return quoteDepth(line, 0) != 0; }
    static bool isAttributionLine(const QString &text, int start);
    // "#rrggbb" of a colour kind: 0 to 4 quote depths, 5 signature, 6 URL.
    static QString colourForKind(int kind);

protected:
    void highlightBlock(const QString &text) override;

private:
    // The state of a line that follows a line in state previous (-1: the
    // first line).
    int lineState(int previous, const QTextBlock &block) const;
    // A line's formats in its state: ordered, apart, none empty or plain,
    // neighbours with the same format joined (as Qt keeps them).
    QList<QTextLayout::FormatRange> lineFormats(const QString &text, int state) const;
    // On demand: the state of a line, working out those above it that are
    // not known yet.
    int stateOf(const QTextBlock &block);
    void onDemandTextChanged(int from);

    bool m_enabled = true;
    // The document formatted on demand; null when attached the usual way.
    QPointer<QTextDocument> m_onDemand;
    // On demand: the lines above this block number have their state.
    int m_statesKnown = 0;
    // On demand: the numbers of the lines formatted since the text or the
    // options last changed. An edit forgets them all: only the lines on
    // screen are formatted, so formatting them again is cheap.
    QSet<int> m_formatted;
};
