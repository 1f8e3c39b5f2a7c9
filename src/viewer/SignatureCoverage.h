#pragma once

#include "message/ClearSignedText.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTextEdit>

#include <optional>

class QTextDocument;

// Where the text on screen is not covered by the message's signature. The
// message keeps the covered runs of a part's text as offsets; the views
// shade everything outside them, in the plain view (the part's text as it
// is) and in the rich view (the part's HTML, laid out by Qt). The shading
// and its tool tip are the mark: nothing a sender writes can make or end
// it, unlike any line of text.
//
// For HTML the covered runs are carried through Qt's layout by two
// private-use characters put into the source around each run (outside any
// tag) and taken out of the document again; any occurrence of them the
// sender wrote, literally or as a character reference, is replaced first.
// When the marks do not come back in pairs (a run that starts inside a
// comment or a style sheet) nothing of the part counts as covered.
class SignatureCoverage
{
public:
    // The HTML with the marks around each covered run (offsets into html).
    // runs: how many runs were marked.
    static QString markCoveredRuns(const QString &html, const QList<TextRange> &covered,
                                   qsizetype &runs);
    // Takes every mark out of document and returns the covered runs as
    // positions in it; null when they do not make runs pairs of marks.
    static std::optional<QList<TextRange>> takeMarks(QTextDocument *document, qsizetype runs);
    // The shading of everything in document outside covered (positions in
    // it), leaving out runs of nothing but white space and breaks; with
    // fullWidth each shaded line is shaded to the view's edge.
    static QList<QTextEdit::ExtraSelection> uncoveredSelections(QTextDocument *document,
                                                                const QList<TextRange> &covered,
                                                                const QColor &background,
                                                                bool fullWidth);
    // The shading colour on a view of that background.
    static QColor shadingColour(const QColor &background);
};
