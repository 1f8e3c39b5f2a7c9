#pragma once

#include <QPlainTextEdit>
#include <QString>

class MessageHighlighter;

// The plain-text sibling of MessageEdit, suited to long texts: the view of a
// message's source and plain bodies and the editor of a message edited in
// place. Same quote highlighter, link hover and clicks (links are the URLs
// written in the text), find and replace and paragraph rewrap; no images,
// no HTML.
class MessageSourceEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit MessageSourceEdit(QWidget *parent = nullptr);
    ~MessageSourceEdit() override;

    MessageHighlighter *highlighter() const { return m_highlighter; }

    bool find(bool again);
    int replace();
    // Whether find again has a search to repeat.
    bool hasSearch() const { return !m_searchText.isEmpty(); }
    // Rewraps the paragraph at the caret (MessageEdit::rewrapParagraph).
    void rewrap(int width);
    // The selection as the text engine gives it: lines separated by U+2029.
    QString selectedPlainText() const;
    // Whether the text was changed since it was set.
    bool isModified() const;
    // The URL written in the text at a viewport point, with its scheme
    // prefix; only the line under the point is searched.
    QString textUrlAt(const QPoint &pos) const;
    QString linkAt(const QPoint &pos) const { return textUrlAt(pos); }

signals:
    void gainedFocus();
    void lostFocus();
    void status(const QString &text, bool temp);
    void leftKeyPressed(bool shift);
    void rightKeyPressed(bool shift);

public slots:
    void clearSelection();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Formats the lines on screen that have no formats yet.
    void highlightShownLines();

    QString m_searchText;
    bool m_searchCaseSensitive = false;
    bool m_searchBackwards = false;
    bool m_searchWholeWords = false;
    bool m_linkStatusShown = false;
    QString m_pressedLink;
    MessageHighlighter *m_highlighter = nullptr;
};
