#pragma once

#include <QLabel>

// The status bar's text: one line that never widens the window. A text
// longer than the room it has is cut with "..." at the end and shown whole
// in its tool tip, and it is cut again whenever the window is resized, so
// the indicators beside it keep their place whatever a transfer reports.
class StatusLine : public QLabel
{
public:
    explicit StatusLine(const QString &text, QWidget *parent);

    // The whole text, however much of it fits.
    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);
    // Whether the line had to be cut to fit.
    bool isElided() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
