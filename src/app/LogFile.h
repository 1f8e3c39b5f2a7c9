#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class QDateTime;
class QFile;
class QObject;

// A window that shows a log's lines as they are written. The windows
// implement it; a log keeps only a guarded reference to the window object,
// so a window that is gone receives nothing.
class LogLineSink
{
public:
    virtual void appendLogLine(const QString &line) = 0;
    virtual QObject *logWindow() = 0;

protected:
    ~LogLineSink() = default;
};

// An append-only text log: every line is "MMM dd hh:mm:ss " followed by the
// logged text with its line breaks turned into blanks, ended by one line
// feed, in UTF-8. When the file grows past the size limit it is moved to its
// name followed by ".old" (replacing the older generation) and a new file is
// started. New files are private (0600): logs hold server conversations.
//
// Closed after construction; the first open() or write() opens it, close()
// writes out what is buffered (the log windows call it before reading the
// file) and the next write() opens it again.
class LogFile
{
public:
    // A size limit of 0 or less means no limit. Opens nothing.
    LogFile(const QString &path, qint64 sizeLimit);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Opens the file for appending unless it is open already; true when the
    // log is open afterwards.
    [[nodiscard]] bool open();
    // Appends one stamped line; when the log cannot be opened the line is
    // dropped without a message.
    void write(const QString &text);
    void close();
    // Moves the file to its older generation and starts a new one. When the
    // move fails, writing goes on in the old file.
    void rotate();

    bool isOpen() const;
    QString path() const { return m_path; }
    qint64 sizeLimit() const { return m_sizeLimit; }

    // The window that receives every new line; set and cleared by the owner
    // of the window. Not owned; a window that is gone receives nothing.
    LogLineSink *viewer() const;
    void setViewer(LogLineSink *viewer);

    // The name of the older generation of the log at path.
    static QString olderGenerationPath(const QString &path);
    // text as one log line (without its line feed) stamped with when. The
    // month is always in English, so logs read the same in every locale.
    static QString stampedLine(const QString &text, const QDateTime &when);

private:
    QString m_path;
    qint64 m_sizeLimit;
    std::unique_ptr<QFile> m_file;
    // Bytes in the file including those still buffered, for the size limit.
    qint64 m_size = 0;
    LogLineSink *m_viewer = nullptr;
    QPointer<QObject> m_viewerWindow;
};

// The global log "Log" in the configuration directory, or null until the
// first line is written while logging is enabled. Lives until the process
// ends; its destruction at exit writes out what is still buffered.
extern std::unique_ptr<LogFile> globalLog;

// Appends text to the global log when the EnableLogging option is set. A
// log that cannot be opened is dropped, and the next call tries again.
void writeGlobalLog(const QString &text);

// The "Global Log" window that receives the global log's lines from now on,
// or null. Set by the window's opener (showGlobalLog).
void setGlobalLogViewer(LogLineSink *viewer);
// The global log's path in the configuration directory, or empty (with a
// warning) when it cannot be made.
QString globalLogPath();

