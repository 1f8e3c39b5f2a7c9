#include "app/LogFile.h"

#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/SystemUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>

std::unique_ptr<LogFile> globalLog;
namespace {
LogLineSink *s_globalLogViewer = nullptr;
QPointer<QObject> s_globalLogWindow;
} // namespace

namespace {
// True when the file holds a last line without its line feed: a write cut
// short by a crash or a full disk. The next line must not be glued to it.
bool hasTornTail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1))
        return false;
    char last = 0;
    return file.getChar(&last) && last != '\n';
}
} // namespace

LogFile::LogFile(const QString &path, qint64 sizeLimit)
    : m_path(path), m_sizeLimit(sizeLimit > 0 ? sizeLimit : 0), m_file(new QFile(path))
{ }

LogFile::~LogFile()
{
    close();
}

bool LogFile::isOpen() const
{
    return m_file->isOpen();
}

bool LogFile::open()
{
    if (m_file->isOpen())
        return true;
    const bool torn = hasTornTail(m_path);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    m_size = m_file->size();
    if (torn && m_file->write("\n", 1) == 1)
        ++m_size;
    return true;
}

void LogFile::write(const QString &text)
{
    if (!open())
        return;
    const QString line = stampedLine(text, QDateTime::currentDateTime());
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    const qint64 written = m_file->write(bytes);
    if (written < 0) {
        // Start afresh with the next line rather than keep a broken handle.
        close();
        return;
    }
    m_size += written;
    if (configBool(Cfg::FlushLogs))
        m_file->flush();
    if (m_viewer && m_viewerWindow)
        m_viewer->appendLogLine(line);
    // The line that crossed the limit stays in the file that moves aside.
    if (m_sizeLimit > 0 && m_size > m_sizeLimit)
        rotate();
}

void LogFile::close()
{
    if (m_file->isOpen())
        m_file->close();
}

void LogFile::rotate()
{
    close();
    // One rename(2) replaces the older generation: were it deleted first, a
    // failing rename would lose it and keep the full file as well.
    (void)renameFileReplacing(m_path, olderGenerationPath(m_path));
    (void)open();
}

LogLineSink *LogFile::viewer() const
{
    return m_viewerWindow ? m_viewer : nullptr;
}

void LogFile::setViewer(LogLineSink *viewer)
{
    m_viewer = viewer;
    m_viewerWindow = viewer ? viewer->logWindow() : nullptr;
}

QString LogFile::olderGenerationPath(const QString &path)
{
    return path + QLatin1String(".old");
}

QString LogFile::stampedLine(const QString &text, const QDateTime &when)
{
    QString body = text;
    body.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLocale::c().toString(when, QStringLiteral("MMM dd hh:mm:ss ")) + body;
}

QString globalLogPath()
{
    return configPathOrEmpty(QStringLiteral("Log"), false);
}

void writeGlobalLog(const QString &text)
{
    if (!configBool(Cfg::EnableLogging))
        return;
    // Making the path may show a warning, whose event loop brings further
    // status texts back here; they are dropped rather than warn again.
    static bool makingLog = false;
    if (makingLog)
        return;
    if (!globalLog) {
        makingLog = true;
        const QString path = globalLogPath();
        makingLog = false;
        if (path.isEmpty())
            return;
        auto log = std::make_unique<LogFile>(path, qint64(configInt(Cfg::MainLogSize)) * 1024);
        if (!log->open())
            return;
        // A window opened before the first line read the whole file then,
        // so it must receive every line from here on.
        log->setViewer(s_globalLogWindow ? s_globalLogViewer : nullptr);
        globalLog = std::move(log);
    }
    globalLog->write(text);
}

void setGlobalLogViewer(LogLineSink *viewer)
{
    s_globalLogViewer = viewer;
    s_globalLogWindow = viewer ? viewer->logWindow() : nullptr;
    if (globalLog)
        globalLog->setViewer(viewer);
}
