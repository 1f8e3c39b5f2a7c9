#pragma once

#include <QSyntaxHighlighter>

// Colours a message text line by line while it is shown or edited: each
// line by its quote depth, the signature after the "-- " line in its own
// colour, and every URL underlined as a link. The block state tells a
// header line (0), a body line (1) and a signature line (2) apart.
class MessageHighlighter : public QSyntaxHighlighter
{
public:
    explicit MessageHighlighter(QObject *parent = nullptr);
    ~MessageHighlighter() override;

    // The owner changes these and then calls rehighlight().
    bool quoteColouring = true;
    bool urlHighlighting = true;
    // The text begins with a header block (the message source).
    bool headerMode = false;

    bool isEnabled() const { return m_enabled; }
    // Off: nothing at all is formatted. Re-highlights the whole document.
    void setEnabled(bool on);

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
    bool m_enabled = true;
};
