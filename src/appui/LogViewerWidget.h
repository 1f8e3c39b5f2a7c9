#pragma once

#include <QPlainTextEdit>

// The read-only text of a log window. Each time it is shown it scrolls to
// the end, where the newest lines are.
class LogViewerWidget : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LogViewerWidget(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};
