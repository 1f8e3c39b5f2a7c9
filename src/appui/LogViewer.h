#pragma once

#include "app/LogFile.h"
#include "widgets/kQDialog.h"

#include <QPointer>

class LogViewerWidget;

// A window showing a log file: its older generation first, then the file
// itself, with lines logged while it is open added at the end. Deletes
// itself when closed. However it is closed (its button, Escape or the window
// frame), it emits logViewerClosed() exactly once, so its owner can stop
// passing it lines before it goes.
class LogViewer : public kQDialog, public LogLineSink
{
    Q_OBJECT
public:
    LogViewer(const QString &path, QWidget *parent = nullptr);

    // Adds line as a new paragraph at the end.
    void append(const QString &line);
    void appendLogLine(const QString &line) override { append(line); }
    QObject *logWindow() override { return this; }

    LogViewerWidget *view() const { return m_view; }

signals:
    void logViewerClosed();

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void announceClosed();

    LogViewerWidget *m_view = nullptr;
    bool m_closeAnnounced = false;
};

// The one "Global Log" window, or null.
extern QPointer<LogViewer> globalLogViewer;

// Shows the "Global Log" window, creating it when there is none.
void showGlobalLog(QWidget *parent);

// Forgets the "Global Log" window once it closes: the global log stops
// passing it lines. Called by the application's slotLogViewerClosed.
void forgetGlobalLogViewer();
