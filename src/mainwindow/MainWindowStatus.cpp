// The status bar: the status label with its base text, the online, outbox
// and unread indicators of the primary window and the progress bar.
#include "mainwindow/MainWindow.h"

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/LogFile.h"
#include "app/OnlineState.h"
#include "mainwindow/IconTextButton.h"
#include "mainwindow/StatusLine.h"
#include "mainwindow/StatusText.h"
#include "transferui/FetcherControl.h"
#include "store/Group.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQPopupMenu.h"

#include <QCursor>
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <utility>

namespace {
// Shared by every window: whether the online state has been taken yet, and
// the last state taken.
bool onlineStateTaken = false;
bool lastOnlineState = false;

// How long a running transfer's line stands before the next replaces it:
// engines report up to five texts a second, more than anyone can read.
constexpr int TransferLineMs = 250;
// The inbox and outbox indicators change at most this often.
constexpr int IndicatorMs = 250;

QPixmap indicatorPixmap(const char *name)
{
    const QPixmap *pixmap = namedPixmap(QLatin1String(name));
    return pixmap ? *pixmap : QPixmap();
}
} // namespace

void MainWindow::createStatusBar()
{
    m_statusLabel = new StatusLine(tr("Ready"), this);
    statusBar()->addWidget(m_statusLabel, 4);
    m_transferLineTimer = new QTimer(this);
    m_transferLineTimer->setSingleShot(true);
    m_transferLineTimer->setInterval(TransferLineMs);
    connect(m_transferLineTimer, &QTimer::timeout, this, [this] {
        if (std::exchange(m_transferLineWaiting, false) && m_transferCount > 0
            && !m_transferLine.isEmpty()) {
            showLine(m_transferLine);
            m_transferLineTimer->start();
        }
    });
    if (!m_tree && !m_tabs)
        return;
    if (m_tree) {
        m_onlineButton = new IconTextButton(indicatorPixmap("online"), this);
        connect(m_onlineButton, &IconTextButton::doubleClicked, this,
                &MainWindow::slotOnlineDoubleClicked);
        connect(m_onlineButton, &IconTextButton::menuClicked, this,
                &MainWindow::slotOnlineMenuClicked);
        refreshOnlineState(true);
        m_outboxButton = new IconTextButton(indicatorPixmap("outbox"), this);
        connect(m_outboxButton, &IconTextButton::doubleClicked, this,
                &MainWindow::slotQueueDoubleClicked);
        m_unreadButton = new IconTextButton(indicatorPixmap("message"), this);
        connect(m_unreadButton, &IconTextButton::doubleClicked, this,
                &MainWindow::slotUnreadDoubleClicked);
        m_outboxButton->textLabel()->setText(tr("Outbox"));
        m_outboxButton->iconLabel()->setEnabled(false);
        m_indicatorTimer = new QTimer(this);
        m_indicatorTimer->setSingleShot(true);
        m_indicatorTimer->setInterval(IndicatorMs);
        connect(m_indicatorTimer, &QTimer::timeout, this, [this] {
            if (std::exchange(m_indicatorsDirty, false)) {
                refreshIndicators();
                m_indicatorTimer->start();
            }
        });
        for (Group *group : {Group::inbox(), Group::outbox()}) {
            if (group) {
                connect(group, &Group::groupUpdated, this, &MainWindow::slotGroupUpdated);
                slotGroupUpdated(group, 0);
            }
        }
        if (!Group::inbox())
            slotGroupUpdated(nullptr, 0);
    }
    m_progress = new QProgressBar(this);
    if (m_tree) {
        // The indicators take the room their texts need; what is left goes
        // to the status line, where a failure's reason has to be read.
        for (IconTextButton *indicator : {m_onlineButton, m_outboxButton, m_unreadButton}) {
            indicator->setContentsMargins(6, 0, 6, 0);
            statusBar()->addWidget(indicator, 0);
        }
    }
    statusBar()->addWidget(m_progress, 1);
}

void MainWindow::setStatus(const QString &rawText, bool temporary, bool permanent)
{
    // Protocol texts can carry a login; none reaches the screen or a log.
    const QString text = withoutSecrets(rawText);
    if (permanent) {
        m_baseStatus = text.isEmpty() ? tr("Ready") : text;
        showLine(restingLine());
        return;
    }
    if (temporary) {
        // The store's note for each message it stores. It goes to the line
        // like any passing text rather than over the indicators, where
        // nothing ever took it away again; while a transfer runs, the
        // transfer's own line (how many of how many) says more.
        if (text.isEmpty() || (m_transferCount > 0 && !m_transferLine.isEmpty()))
            return;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (!text.isEmpty()) {
        showLine(text);
        m_lastPassingText = now;
        if (!temporary)
            writeGlobalLog(text);
    } else if (now - m_lastPassingText > 5) {
        showLine(restingLine());
    }
}

QString MainWindow::statusText() const
{
    return m_statusLabel->fullText();
}

QString MainWindow::restingLine() const
{
    if (m_transferCount > 0 && !m_transferLine.isEmpty())
        return m_transferLine;
    if (!m_transferFailure.isEmpty())
        return m_transferFailure;
    return m_baseStatus;
}

void MainWindow::showLine(const QString &text)
{
    m_statusLabel->setFullText(text);
}

void MainWindow::setTransferStatus(const QString &accountName, const QString &text)
{
    // An idle online IMAP connection reports too; only running transfers
    // have a line.
    if (m_transferCount <= 0 || text.isEmpty())
        return;
    m_transferLine = withoutSecrets(accountName.isEmpty() ? text
                                                          : accountName + QStringLiteral(": ") + text);
    if (!m_transferLineTimer)
        return;
    if (m_transferLineTimer->isActive()) {
        m_transferLineWaiting = true;
        return;
    }
    showLine(m_transferLine);
    m_lastPassingText = QDateTime::currentSecsSinceEpoch();
    m_transferLineTimer->start();
}

void MainWindow::setTransferFailure(const QString &sentence)
{
    m_transferFailure = withoutSecrets(sentence).simplified();
    if (m_transferFailure.isEmpty())
        return;
    // Shown at once, over whatever progress another account is reporting;
    // it comes back in place of the base text when that stops.
    showLine(m_transferFailure);
    m_lastPassingText = QDateTime::currentSecsSinceEpoch();
    if (m_onlineButton)
        m_onlineButton->setToolTip(m_transferFailure);
}

void MainWindow::setTransferCount(int count)
{
    const int before = m_transferCount;
    m_transferCount = count;
    const bool errors = Account::hasErrors();
    // A new round of transfers, or errors cleared by the user: the last
    // failure no longer describes the state.
    if (((before <= 0 && count > 0) || (m_hadTransferErrors && !errors))
        && !m_transferFailure.isEmpty()) {
        const bool shown = statusText() == m_transferFailure;
        m_transferFailure.clear();
        if (shown)
            showLine(restingLine());
        if (m_onlineButton)
            m_onlineButton->setToolTip(QString());
    }
    m_hadTransferErrors = errors;
    if (before > 0 && count <= 0) {
        // The last line of the round ("Transfer complete") stays a moment
        // like any passing text; a failure stays until the next round.
        if (m_transferLineTimer)
            m_transferLineTimer->stop();
        m_transferLineWaiting = false;
        const QString last = std::exchange(m_transferLine, QString());
        if (!m_transferFailure.isEmpty())
            showLine(m_transferFailure);
        else if (!last.isEmpty())
            showLine(last);
        m_lastPassingText = QDateTime::currentSecsSinceEpoch();
    } else if (before <= 0 && count > 0) {
        m_transferLine.clear();
    }
    if (!m_onlineButton)
        return;
    const bool online = isOnline();
    const QString state = online ? tr("Online") : tr("Offline");
    m_onlineButton->textLabel()->setText(
            count != 0 ? QStringLiteral("%1 (%2)").arg(state).arg(count) : state);
    m_onlineIcon = online ? (errors ? QStringLiteral("onlineerr") : QStringLiteral("online"))
                          : (errors ? QStringLiteral("offlineerr") : QStringLiteral("offline"));
    if (const QPixmap *pixmap = namedPixmap(m_onlineIcon))
        m_onlineButton->iconLabel()->setPixmap(*pixmap);
}

QString MainWindow::onlineIndicatorText() const
{
    return m_onlineButton ? m_onlineButton->textLabel()->text() : QString();
}

void MainWindow::refreshOnlineState(bool force)
{
    const bool online = isOnline();
    QAction *offline = action(QStringLiteral("WorkOffline"));
    const auto mirror = [offline](bool isOffline) {
        if (offline) {
            const QSignalBlocker blocker(offline);
            offline->setChecked(isOffline);
        }
    };
    if (!force && onlineStateTaken && online == lastOnlineState) {
        mirror(!online);
        return;
    }
    onlineStateTaken = true;
    lastOnlineState = online;
    // Nothing may keep talking to servers once the program is offline.
    if (!online)
        Account::abortAll();
    setTransferCount(m_transferCount);
    mirror(!online);
}

void MainWindow::slotOnlineMenuClicked()
{
    kQPopupMenu menu(this);
    auto *offline = new QAction(namedIcon(QStringLiteral("offline")), tr("O&ffline"), &menu);
    auto *online = new QAction(namedIcon(QStringLiteral("online")), tr("O&nline"), &menu);
    menu.addAction(offline, 0);
    menu.addAction(online, 1);
    offline->setCheckable(true);
    online->setCheckable(true);
    (isOnline() ? online : offline)->setChecked(true);
    const int chosen = menu.exec(QCursor::pos());
    if (chosen < 0)
        return;
    setOnline(chosen == 1);
    refreshOnlineState(false);
}

void MainWindow::slotOnlineDoubleClicked(bool shift)
{
    if (!shift)
        FetcherControl::showWindow(false);
}

void MainWindow::slotQueueDoubleClicked(bool shift)
{
    Group *outbox = Group::outbox();
    if (!outbox)
        return;
    if (shift || !m_tabs)
        (new MainWindow(outbox))->show();
    else
        showGroup(outbox, 0);
}

void MainWindow::slotUnreadDoubleClicked(bool shift)
{
    Group *target = Group::byId(configInt(Cfg::AutoOpenGroup));
    if (!target)
        target = Group::inbox();
    if (!target)
        return;
    if (shift || !m_tabs)
        (new MainWindow(target))->show();
    else
        showGroup(target, 0);
}

void MainWindow::slotGroupUpdated(Group *group, int article)
{
    Q_UNUSED(article);
    if (!m_unreadButton)
        return;
    if (group && group != Group::inbox() && group != Group::outbox())
        return;
    // A change shows at once; those that follow within the interval wait
    // for its end and show together (a fetch changes the inbox with every
    // message it stores).
    if (m_indicatorTimer->isActive()) {
        m_indicatorsDirty = true;
        return;
    }
    refreshIndicators();
    m_indicatorTimer->start();
}

void MainWindow::refreshIndicators()
{
    const Group *inbox = Group::inbox();
    const int unread = inbox ? inbox->unreadCount() : 0;
    m_unreadButton->iconLabel()->setEnabled(unread != 0);
    m_unreadButton->textLabel()->setText(unread ? tr("Inbox (%1)").arg(unread) : tr("Inbox"));
    // A new window icon is an event for every widget of the window: only
    // when it changes.
    if (m_windowIconUnread != (unread != 0)) {
        m_windowIconUnread = unread != 0;
        setWindowIcon(namedIcon(unread ? QStringLiteral("message") : QStringLiteral("smalllogo")));
    }
    if (const Group *outbox = Group::outbox()) {
        const int queued = outbox->messageCount();
        m_outboxButton->iconLabel()->setEnabled(queued != 0);
        m_outboxButton->textLabel()->setText(queued ? tr("Outbox (%1)").arg(queued) : tr("Outbox"));
    }
}

void MainWindow::setProgressMaximum(int maximum)
{
    if (m_progress)
        m_progress->setMaximum(qMax(maximum, 2));
}

void MainWindow::setProgressValue(int value)
{
    if (m_progress)
        m_progress->setValue(value);
}

void MainWindow::resetProgress()
{
    if (m_progress)
        m_progress->reset();
}

int MainWindow::progressValue() const
{
    return m_progress ? m_progress->value() : 0;
}

int MainWindow::progressMaximum() const
{
    return m_progress ? m_progress->maximum() : 0;
}
