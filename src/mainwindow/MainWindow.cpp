#include "mainwindow/MainWindow.h"

#include "app/LogFile.h"
#include "app/OnlineState.h"
#include "app/ProductInfo.h"

#include <QLabel>
#include <QStatusBar>

QPointer<MainWindow> mainWindow;

MainWindow::MainWindow(Group *, int, QWidget *parent)
    : QMainWindow(parent), m_status(new QLabel(this)), m_baseStatus(tr("Ready"))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(productName());
    statusBar()->addWidget(m_status, 1);
    m_status->setText(m_baseStatus);
    resize(900, 600);
}

MainWindow::~MainWindow() = default;

QWidget *MainWindow::openGroupViewer(Group *, int, bool)
{
    return nullptr;
}

QWidget *MainWindow::findGroupViewer(Group *)
{
    return nullptr;
}

void MainWindow::showGroup(Group *, int) { }

void MainWindow::updateActions() { }

void MainWindow::setStatus(const QString &text, bool temporary, bool permanent)
{
    if (permanent) {
        m_baseStatus = text.isEmpty() ? tr("Ready") : text;
        m_status->setText(m_baseStatus);
        return;
    }
    if (temporary) {
        statusBar()->showMessage(text);
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!text.isEmpty()) {
        m_status->setText(text);
        m_lastStatus = now;
        writeGlobalLog(text);
    } else if (!m_lastStatus.isValid() || m_lastStatus.secsTo(now) > 5) {
        m_status->setText(m_baseStatus);
    }
}

void MainWindow::updateOnlineState(bool force)
{
    const int online = isOnline() ? 1 : 0;
    if (!force && online == m_onlineState)
        return;
    m_onlineState = online;
    // Going offline stops the accounts' transfers once they exist; the
    // indicator and the work-offline action come with the window's menus.
}

QString MainWindow::statusText() const
{
    return m_status->text();
}
