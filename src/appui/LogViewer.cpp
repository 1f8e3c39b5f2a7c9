#include "appui/LogViewer.h"

#include "app/LogFile.h"
#include "appui/LogViewerWidget.h"
#include "app/SystemUtils.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<LogViewer> globalLogViewer;

LogViewer::LogViewer(const QString &path, QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    m_view = new LogViewerWidget(this);
    layout->addWidget(m_view);

    addCloseButtonRow(layout);

    // A missing file reads as empty text.
    QString text = readTextFile(LogFile::olderGenerationPath(path)) + readTextFile(path);
    // Without its final line feed the text ends on its last line, so lines
    // appended later follow it directly instead of after an empty paragraph.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    m_view->setPlainText(text);
}

void LogViewer::append(const QString &line)
{
    m_view->appendPlainText(line);
}

void LogViewer::accept()
{
    announceClosed();
    kQDialog::accept();
}

void LogViewer::reject()
{
    announceClosed();
    kQDialog::reject();
}

void LogViewer::closeEvent(QCloseEvent *event)
{
    announceClosed();
    event->accept();
}

void LogViewer::announceClosed()
{
    // Closing by the frame may pass through closeEvent and reject() both;
    // the owner must hear of it once.
    if (m_closeAnnounced)
        return;
    m_closeAnnounced = true;
    emit logViewerClosed();
}

void showGlobalLog(QWidget *parent)
{
    if (!globalLogViewer) {
        // Everything written so far must be in the file the window reads.
        if (globalLog)
            globalLog->close();
        const QString path = globalLogPath();
        if (path.isEmpty())
            return;
        auto *viewer = new LogViewer(path, parent);
        QObject *application = QCoreApplication::instance();
        if (application && application->metaObject()->indexOfSlot("slotLogViewerClosed()") >= 0)
            QObject::connect(viewer, SIGNAL(logViewerClosed()), application,
                             SLOT(slotLogViewerClosed()));
        else
            QObject::connect(viewer, &LogViewer::logViewerClosed, viewer, &forgetGlobalLogViewer);
        viewer->setWindowTitle(QCoreApplication::translate("Tovrel", "Global Log"));
        globalLogViewer = viewer;
        setGlobalLogViewer(viewer);
    }
    globalLogViewer->show();
    globalLogViewer->raise();
    globalLogViewer->activateWindow();
}

void forgetGlobalLogViewer()
{
    setGlobalLogViewer(nullptr);
    globalLogViewer = nullptr;
}
