#include "mainwindow/MainWindow.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/LogFile.h"
#include "app/OnlineState.h"
#include "app/ProductInfo.h"
#include "protocols/FetcherControl.h"

#include <QLabel>
#include <QStatusBar>

QPointer<MainWindow> mainWindow;

MainWindow::MainWindow(Group *, int, QWidget *parent)
    : QMainWindow(parent), m_status(new QLabel(this)), m_online(new QLabel(this)),
      m_baseStatus(tr("Ready"))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(productName());
    statusBar()->addWidget(m_status, 1);
    m_status->setText(m_baseStatus);
    statusBar()->addPermanentWidget(m_online);
    setTransferCount(0);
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
    setTransferCount(m_transferCount);
    // Nothing may keep talking to servers once the program is offline.
    if (!online)
        Account::abortAll();
}

void MainWindow::setTransferCount(int running)
{
    m_transferCount = running;
    const QString state = isOnline() ? tr("Online") : tr("Offline");
    m_online->setText(running > 0 ? QStringLiteral("%1 (%2)").arg(state).arg(running) : state);
    m_showsErrors = Account::hasErrors();
    m_online->setToolTip(m_showsErrors ? tr("Transfer errors occurred") : QString());
}

QString MainWindow::onlineIndicatorText() const
{
    return m_online->text();
}

void MainWindow::slotToolsFetch()
{
    if (configBool(Cfg::OpenStatusOnClick))
        FetcherControl::showWindow(true);
    Account::autoTransfer(true);
}

void MainWindow::slotToolsFetchMail()
{
    Account::fetchAllMail();
}

void MainWindow::slotToolsFetchNews()
{
    Account::fetchAllNews();
}

void MainWindow::slotToolsSend()
{
    Account::sendAll();
}

void MainWindow::slotToolsRecv()
{
    Account::receiveAll();
}

void MainWindow::slotShowFetcherStatus()
{
    FetcherControl::showWindow(false);
}

QString MainWindow::statusText() const
{
    return m_status->text();
}
