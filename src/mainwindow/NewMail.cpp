#include "mainwindow/NewMail.h"

#include "app/Config.h"
#include "app/ProductInfo.h"
#include "app/ShellUtils.h"
#include "mainwindow/MainWindow.h"
#include "store/Group.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQPopupMenu.h"
#include "widgets/kQWindowLine.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

namespace {
// The notice lists this many arrivals one by one; later ones are held and
// added together at most this long after they came.
constexpr int HeldRowsFrom = 100;
constexpr int HeldRowsDelayMs = 250;
} // namespace

NewMail::NewMail(QWidget *parent) : kQDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("You have new messages"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    m_list = new QTreeWidget(this);
    m_list->setHeaderLabels({tr("From"), tr("Subject")});
    m_list->setRootIsDecorated(false);
    layout->addWidget(m_list);
    layout->addWidget(new kQWindowLine(this));
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &NewMail::reject);
    row->addWidget(close);
    layout->addLayout(row);
    setWindowTitle(tr("New Messages - %1").arg(productName()));
    // Arrivals must not take the keyboard from whatever the user types in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    layout->activate();
    for (Group *group : {Group::inbox(), Group::outbox()}) {
        if (group)
            connect(group, &Group::groupUpdated, this, &NewMail::slotGroupUpdated);
    }
    slotGroupUpdated(nullptr, 0);
    setTrayIconsShown(configBool(Cfg::UseSystemTray));
}

NewMail::~NewMail()
{
    qDeleteAll(m_heldRows);
    delete m_unreadIcon.data();
    delete m_outboxIcon.data();
    delete m_trayMenu.data();
}

QString NewMail::arrivalSound(Group *group, const QString &from)
{
    Q_UNUSED(from);
    if (group && !group->arrivalSound().isEmpty())
        return group->arrivalSound();
    return configString(Cfg::NewMailSample);
}

void NewMail::announce(Group *group, int article, const QString &from, const QString &subject)
{
    if (!group || group->isRead(article))
        return;
    if (m_shown && m_armed) {
        // A new stretch of transfers while the notice is still open: it is
        // brought to the front once, never once per arrival (a fetch of
        // thousands would raise it thousands of times).
        m_armed = false;
        raise();
    } else if (!m_shown && m_armed) {
        m_armed = false;
        if (configBool(Cfg::ChimeNewMail)) {
            const QString sound = arrivalSound(group, from);
            if (!sound.isEmpty())
                playSound(sound);
        }
        if (!configBool(Cfg::AnnounceNewArrivals))
            return;
        // Centred in the available area of the primary screen, whose origin
        // need not be the screen's (a panel on the left or at the top).
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
        show();
        m_shown = true;
    }
    if (m_shown) {
        m_arrivals.append({group->id(), article, from, subject});
        auto *row = new QTreeWidgetItem(QStringList{from, subject});
        row->setIcon(0, group->icon(true));
        // Every row added lays out the whole list and redraws its scroll bar
        // at the next turn of the event loop: a fetch of thousands spent
        // most of its time on this notice. Past the first rows, arrivals
        // join the list together a few times a second.
        if (m_heldRows.isEmpty() && m_list->topLevelItemCount() < HeldRowsFrom) {
            m_list->addTopLevelItem(row);
            return;
        }
        if (m_heldRows.isEmpty())
            QTimer::singleShot(HeldRowsDelayMs, this, &NewMail::addHeldRows);
        m_heldRows.append(row);
    }
}

void NewMail::addHeldRows()
{
    if (!m_heldRows.isEmpty())
        m_list->addTopLevelItems(std::exchange(m_heldRows, {}));
}

void NewMail::setActiveFetches(int count)
{
    if (count == 0)
        m_armed = true;
}

void NewMail::reject()
{
    m_shown = false;
    m_arrivals.clear();
    qDeleteAll(std::exchange(m_heldRows, {}));
    m_list->clear();
    kQDialog::reject();
}

void NewMail::openPrimaryWindow()
{
    if (mainWindow) {
        mainWindow->showNormal();
        mainWindow->raise();
        mainWindow->activateWindow();
    }
}

void NewMail::setTrayIconsShown(bool show)
{
    if (!show) {
        delete m_unreadIcon.data();
        delete m_outboxIcon.data();
        return;
    }
    if (m_unreadIcon && m_outboxIcon)
        return;
    if (!m_trayMenu) {
        m_trayMenu = new kQPopupMenu;
        QAction *open = m_trayMenu->addAction(tr("&Open"));
        connect(open, &QAction::triggered, this, &NewMail::openPrimaryWindow);
    }
    const auto make = [this](QPointer<QSystemTrayIcon> &icon, const char *name, bool wanted) {
        if (icon)
            return;
        icon = new QSystemTrayIcon(namedIcon(QLatin1String(name)), this);
        icon->setContextMenu(m_trayMenu);
        connect(icon, &QSystemTrayIcon::activated, this, &NewMail::openPrimaryWindow);
        icon->setVisible(wanted);
    };
    make(m_unreadIcon, "unread", m_unreadWanted);
    make(m_outboxIcon, "outbox", m_outboxWanted);
}

void NewMail::slotGroupUpdated(Group *group, int article)
{
    Q_UNUSED(group);
    Q_UNUSED(article);
    Group *inbox = Group::inbox();
    Group *outbox = Group::outbox();
    m_unreadWanted = inbox && inbox->unreadCount() != 0;
    m_outboxWanted = outbox && outbox->messageCount() != 0;
    if (m_unreadIcon && m_unreadIcon->isVisible() != m_unreadWanted)
        m_unreadIcon->setVisible(m_unreadWanted);
    if (m_outboxIcon && m_outboxIcon->isVisible() != m_outboxWanted)
        m_outboxIcon->setVisible(m_outboxWanted);
}
