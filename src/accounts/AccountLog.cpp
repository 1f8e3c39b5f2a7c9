#include "accounts/Account.h"
#include "accounts/AccountDialogs.h"
#include "app/Config.h"
#include "app/LogFile.h"

#include <QCoreApplication>

void Account::log(const QString &line)
{
    if (!hasFlag(LogAll))
        return;
    if (m_log || openLog())
        m_log->write(line);
    if (configBool(Cfg::GlobalLogIncludesFetchers))
        writeGlobalLog(line);
}

bool Account::openLog()
{
    if (!m_log) {
        m_log = std::make_unique<LogFile>(logFile(), qint64(configInt(Cfg::TrimLogs)) << 10);
        if (m_logViewer)
            m_log->setViewer(m_logViewer);
    }
    if (m_log->open()) {
        m_logWarned = false;
        return true;
    }
    m_log.reset();
    // One box for a log that cannot be opened, not one per logged line: the
    // lines keep coming from the engines while the user reads it.
    if (!m_logWarned) {
        m_logWarned = true;
        accountWarning(QCoreApplication::translate("Account", "Unable to open log file"));
    }
    return false;
}

void Account::closeLog()
{
    m_log.reset();
}

void Account::closeAllLogs()
{
    const QList<Account *> all = accounts();
    for (Account *account : all) {
        if (account->m_log)
            account->m_log->close();
    }
}

void Account::showLog(QWidget *parent)
{
    const AccountDialogs &dialogs = accountDialogs();
    if (m_logViewer) {
        if (dialogs.raiseLogViewer)
            dialogs.raiseLogViewer(m_logViewer);
        return;
    }
    // The window reads the file; what is buffered must be in it first.
    if (m_log)
        m_log->close();
    m_logViewer = dialogs.openLogViewer ? dialogs.openLogViewer(this, parent) : nullptr;
    if (m_log && m_logViewer)
        m_log->setViewer(m_logViewer);
}

void Account::slotLogViewerClosed()
{
    if (m_log)
        m_log->setViewer(nullptr);
    m_logViewer = nullptr;
}
