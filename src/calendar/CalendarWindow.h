#pragma once

#include "widgets/kQMainWindow.h"

#include <QDate>
#include <QKeySequence>
#include <QMap>

class CalendarGrid;
class CalendarWidget;
class QLabel;
class QMenu;
class QToolBar;
class TaskPad;

// The calendar's own main window, at most one: menus, a toolbar, a status
// line with the shown range and, as central widget, the host of the view
// the user chose (day, week, two weeks or month). It remembers the view in
// CalendarView, its placement and its keyboard shortcuts ("ShortcutsCalendar").
class CalendarWindow : public kQMainWindow
{
    Q_OBJECT
public:
    CalendarWindow();
    ~CalendarWindow() override;

    // The one window, or null.
    static CalendarWindow *instance();
    // Action name (as given to setShortcut) to key, for every shortcut set
    // on the window: what "ShortcutsCalendar" holds.
    static QMap<QString, QKeySequence> &calendarShortcuts();
    // The path of "ShortcutsCalendar", empty when the configuration
    // directory cannot be made.
    static QString shortcutFilePath();
    // Writes calendarShortcuts to the file; false when it could not.
    static bool saveShortcutFile();

    CalendarWidget *view() const { return m_view; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QToolBar *toolBar() const { return m_toolBar; }

    void setShortcut(const QString &name, const QKeySequence &sequence) override;
    void setDefaultShortcuts() override;
    std::optional<ShortcutList> defaultShortcutList() const override;

public slots:
    void slotToday();
    void slotMonthView();
    void slotFortnightView();
    void slotWeekView();
    void slotDayView();
    void slotHelpAbout();
    void slotRangeChanged(QDate from, QDate to);
    void slotNewEvent();
    void slotNewTask();
    void slotDelete();
    void slotProperties();
    void slotSelectionChanged();

private slots:
    void slotSaveShortcutFile();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class ViewKind { Day, Week, Fortnight, Month };

    void createMenus();
    void createToolBar();
    void switchView(ViewKind kind);
    void loadShortcutFile();
    bool taskPadHasFocus() const;
    // The pad's call while the pad has the focus, else the grid's.
    void actOnSelection(void (TaskPad::*padCall)(), void (CalendarGrid::*gridCall)());

    CalendarWidget *m_view = nullptr;
    QToolBar *m_toolBar = nullptr;
    QMenu *m_newMenu = nullptr;
    QAction *m_propertiesAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QLabel *m_statusLabel = nullptr;
    QStringList m_actionNames;
};

// Creates the window once, then shows it, un-minimised, raised and focused,
// on today.
void showCalendarWindow();

// The option DefaultKeymap: the name of the default shortcut scheme.
QString defaultKeymap();

// Every open calendar view redraws (views/CalendarWidget.h).
void refreshCalendarWidgets();

// Lets the calendar's store reach its windows: after a change the views
// and task pads redraw, the category manager hears of categories made or
// destroyed, and the alarms that fall due are listed in the due-events
// dialog. The program's start-up runs it before the calendar loads.
void installCalendarWindowHooks();
