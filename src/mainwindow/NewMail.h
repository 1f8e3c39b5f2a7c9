#pragma once

#include "widgets/kQDialog.h"

#include <QList>
#include <QPointer>
#include <QSystemTrayIcon>

#include "widgets/kQPopupMenu.h"
#include <QString>

class Group;
class QTreeWidget;
class QTreeWidgetItem;

// The one new-mail notice of the program. When a new unread message is
// stored in a group that announces arrivals, it plays the arrival sound and
// pops up "New Messages - %1" listing the new messages; one sound and one
// pop-up per stretch of incoming transfers: armed while none runs, it fires
// once and is armed again only when they have all ended. It also keeps the
// two tray icons that show while the inbox has unread messages and while
// the outbox holds messages.
class NewMail : public kQDialog
{
    Q_OBJECT
public:
    explicit NewMail(QWidget *parent = nullptr);
    ~NewMail() override;

    // One listed arrival, held by group id so a deleted group leaves the
    // list working.
    struct Arrival
    {
        int groupId = 0;
        int article = 0;
        QString from;
        QString subject;
    };

    // A newly stored message of a group that announces arrivals; nothing
    // for a message already read.
    void announce(Group *group, int article, const QString &from, const QString &subject);
    // The store's name for the same.
    void addMessage(Group *group, int article, const QString &from, const QString &subject)
    {
        announce(group, article, from, subject);
    }
    const QList<Arrival> &arrivals() const { return m_arrivals; }

    // Incoming mail transfers running; 0 arms the notice again.
    void setActiveFetches(int count);
    bool isArmed() const { return m_armed; }
    bool isShownNotice() const { return m_shown; }

    // Makes the two tray icons (unless both exist) or removes them.
    void setTrayIconsShown(bool show);
    QSystemTrayIcon *unreadIcon() const { return m_unreadIcon; }
    QSystemTrayIcon *outboxIcon() const { return m_outboxIcon; }
    bool unreadIconWanted() const { return m_unreadWanted; }
    bool outboxIconWanted() const { return m_outboxWanted; }
    kQPopupMenu *trayMenu() const { return m_trayMenu; }

    QTreeWidget *messageList() const { return m_list; }

    // The sound a message from this sender to this group plays: the
    // group's arrival sound, else NewMailSample.
    static QString arrivalSound(Group *group, const QString &from);

public slots:
    void reject() override;
    void slotGroupUpdated(Group *group, int article);

private:
    void updateTrayIcons();
    // Shows the primary main window (the tray's "&Open" and a click on an
    // icon), looked up when chosen: the window may have been made anew.
    static void openPrimaryWindow();

    // Adds the rows held back since the last turn (see announce).
    void addHeldRows();

    bool m_shown = false;
    bool m_armed = true;
    QTreeWidget *m_list;
    // Rows of arrivals not yet in m_list, oldest first; owned until added.
    QList<QTreeWidgetItem *> m_heldRows;
    QList<Arrival> m_arrivals;
    QPointer<QSystemTrayIcon> m_unreadIcon;
    QPointer<QSystemTrayIcon> m_outboxIcon;
    QPointer<kQPopupMenu> m_trayMenu;
    bool m_unreadWanted = false;
    bool m_outboxWanted = false;
};
