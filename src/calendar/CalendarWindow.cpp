/*
 * Runs the calendar's main window: it builds the menus and toolbar, swaps the view in the centre,
 * and sends Delete and Properties to the task pad or the grid, whichever the focus points to. The
 * constructor makes the actions and the status label before the first view, because the view's
 * signals end in slots that use them. A change of view carries the current date over and stores
 * the choice in the configuration. Shortcuts are kept both on the actions and in a process-wide
 * map, and that map is what gets written to the file.
 */
#include "calendar/CalendarWindow.h"

#include "app/ApplicationTitle.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "appui/ConfigValues.h"
#include "appui/TovrelInfo.h"
#include "calendar/dialogs/EventAlarm.h"
#include "calendar/dialogs/EventCategoryManager.h"
#include "calendar/dialogs/EventEditor.h"
#include "calendar/dialogs/TaskPad.h"
#include "events/CalendarEntry.h"
#include "events/CalendarStore.h"
#include "events/CalendarTime.h"
#include "calendar/views/CalendarGrid.h"
#include "calendar/views/DayCalendarWidget.h"
#include "calendar/views/MonthCalendarWidget.h"
#include "calendar/views/WeekCalendarWidget.h"
#include "widgets/Desktop.h"
#include "widgets/IconRegistry.h"
#include "widgets/ShortcutFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// Set by the constructor, so creating a window is enough to register it; null again once that
// window is destroyed.
CalendarWindow *calendarWindow = nullptr;

// The default keys of the window's actions under each scheme: classic,
// linux, windows, macosx; null for none.
struct ShortcutRow
{
    const char *name;
    const char *keys[4];
};

// "Enter" is the keypad's Enter key, which Alt+Enter means, not Return.
const ShortcutRow shortcutRows[] = {
        {"NewEvent", {"Ctrl+N", "Ctrl+N", "Ctrl+N", "Ctrl+N"}},
        {"NewTask", {"Ctrl+K", "Ctrl+Shift+N", "Ctrl+Shift+N", "Ctrl+Shift+N"}},
        {"Properties", {"Alt+Enter", nullptr, "Alt+Enter", nullptr}},
        {"CloseWindow", {"Ctrl+W", "Ctrl+W", "Ctrl+W", "Ctrl+W"}},
        {"Delete", {"Ctrl+D", "Del", "Ctrl+D", "Ctrl+Backspace"}},
        {"GoToday", {"Ctrl+T", "Ctrl+T", "Ctrl+T", "Ctrl+T"}},
};

} // namespace

CalendarWindow::CalendarWindow() : kQMainWindow(nullptr)
{
    calendarWindow = this;
    createToolBar();
    createMenus();

    m_statusLabel = new QLabel(tr("Ready"), this);
    m_statusLabel->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(m_statusLabel, 1);

    setShortcuts();
    setWindowTitle(tr("Calendar - %1").arg(applicationTitle()));
    setWindowIcon(namedIcon(QStringLiteral("calendar31")));

    // These are the letters switchView stores. Anything else, an empty value included, opens the
    // day view, and switchView then writes "D" over it.
    const QString view = configString(Cfg::CalendarView);
    if (view == QLatin1String("M"))
        slotMonthView();
    else if (view == QLatin1String("W"))
        slotWeekView();
    else if (view == QLatin1String("F"))
        slotFortnightView();
    else
        slotDayView();

    // A view's grid before its first paint may hint at less than a
    // readable size; the window is never smaller than this at first.
    resize(sizeHint().expandedTo(QSize(800, 560)));
    // Centres the window as a starting place; the saved geometry restored below comes later and
    // can override it. With a free area of 1920 by 1080 at the origin and a window of 800 by 560,
    // the corner lands at (560, 260).
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }

    // Must follow setShortcuts, so that the keys in the user's file replace the ones assigned
    // there.
    loadShortcutFile();
    restoreWindowGeometry(this, configRect(Cfg::WindowSizeCalendar),
                          configString(Cfg::WindowGeometryCalendar));

    // The pad and the grid share the two actions: which one they act on
    // follows the focus, so they are re-enabled when it moves too.
    connect(qApp, &QApplication::focusChanged, this, &CalendarWindow::slotSelectionChanged);
}

CalendarWindow::~CalendarWindow()
{
    // Focus moves while the children go: nothing may reach this window then.
    disconnect(qApp, nullptr, this, nullptr);
    // With no view, slotSelectionChanged and actOnSelection return at once, so a late call does
    // not touch a child that is being deleted.
    m_view = nullptr;
    // A window constructed later would have taken the pointer over; only the window it names may
    // clear it.
    if (calendarWindow == this)
        calendarWindow = nullptr;
}

CalendarWindow *CalendarWindow::instance()
{
    return calendarWindow;
}

QMap<QString, QKeySequence> &CalendarWindow::calendarShortcuts()
{
    // Created at the first call and kept until the program ends, so the keys outlast the window
    // and the static saveShortcutFile can write them without one. Callers get a reference and
    // change the map itself.
    static QMap<QString, QKeySequence> map;
    return map;
}

QString CalendarWindow::shortcutFilePath()
{
    return configPathOrEmpty(QStringLiteral("ShortcutsCalendar"), false);
}

bool CalendarWindow::saveShortcutFile()
{
    const QString path = shortcutFilePath();
    // An empty path counts as a failure, and nothing is written.
    return !path.isEmpty() && writeShortcutFile(path, calendarShortcuts());
}

void CalendarWindow::createToolBar()
{
    // Must run before createMenus, which fills this toolbar with the actions it makes.
    m_toolBar = addToolBar(tr("Calendar Toolbar"), QString());
}

void CalendarWindow::createMenus()
{
    // Makes an action and records its name in m_actionNames. loadShortcutFile walks that list to
    // take keys away from actions the user's file leaves out, so an action made without this
    // helper would keep its key there.
    const auto make = [this](const char *name, const QString &icon, const QString &text,
                             const QString &tip) {
        QAction *made = createAction(QLatin1String(name),
                                     icon.isEmpty() ? QIcon() : namedIcon(icon), text, this);
        made->setStatusTip(tip);
        m_actionNames.append(QLatin1String(name));
        return made;
    };

    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    m_newMenu = fileMenu->addMenu(tr("New"));
    QAction *newEvent = make("NewEvent", QStringLiteral("newevent"), tr("&New Event..."),
                             tr("Add a new event to the calendar"));
    connect(newEvent, &QAction::triggered, this, &CalendarWindow::slotNewEvent);
    m_newMenu->addAction(newEvent);
    QAction *newTask = make("NewTask", QString(), tr("New &Task..."),
                            tr("Add a new task to your task list"));
    connect(newTask, &QAction::triggered, this, &CalendarWindow::slotNewTask);
    m_newMenu->addAction(newTask);
    m_propertiesAction = make("Properties", QString(), tr("&Properties..."),
                              tr("Edit the currently selected event or task"));
    connect(m_propertiesAction, &QAction::triggered, this, &CalendarWindow::slotProperties);
    fileMenu->addAction(m_propertiesAction);
    fileMenu->addSeparator();
    QAction *close = make("CloseWindow", QStringLiteral("close"), tr("&Close"),
                          tr("Close the calendar"));
    // Only hidden: the window keeps its view and state for the next showing.
    connect(close, &QAction::triggered, this, &QWidget::hide);
    fileMenu->addAction(close);

    QMenu *editMenu = menuBar()->addMenu(tr("&Edit"));
    m_deleteAction = make("Delete", QString(), tr("&Delete"),
                          tr("Delete the currently selected events or tasks"));
    connect(m_deleteAction, &QAction::triggered, this, &CalendarWindow::slotDelete);
    editMenu->addAction(m_deleteAction);

    QMenu *viewMenu = menuBar()->addMenu(tr("&View"));
    QAction *day = make("ViewDay", QStringLiteral("calendar1"), tr("&Day"),
                        tr("View a day at a time"));
    connect(day, &QAction::triggered, this, &CalendarWindow::slotDayView);
    QAction *week = make("ViewWeek", QStringLiteral("calendar7"), tr("&Week"),
                         tr("View a week at a time"));
    connect(week, &QAction::triggered, this, &CalendarWindow::slotWeekView);
    QAction *fortnight = make("ViewFortnight", QStringLiteral("calendar14"), tr("&Two Weeks"),
                              tr("View two weeks at a time"));
    connect(fortnight, &QAction::triggered, this, &CalendarWindow::slotFortnightView);
    QAction *month = make("ViewMonth", QStringLiteral("calendar31"), tr("&Month"),
                          tr("View a month at a time"));
    connect(month, &QAction::triggered, this, &CalendarWindow::slotMonthView);
    viewMenu->addActions({day, week, fortnight, month});
    viewMenu->addSeparator();
    QMenu *goMenu = viewMenu->addMenu(tr("&Go To"));
    QAction *today = make("GoToday", QStringLiteral("today"), tr("&Today"), tr("Go to today"));
    connect(today, &QAction::triggered, this, &CalendarWindow::slotToday);
    goMenu->addAction(today);

    QMenu *toolsMenu = menuBar()->addMenu(tr("&Tools"));
    QAction *shortcuts = make("KeyboardShortcuts", QString(), tr("&Keyboard Shortcuts..."),
                              tr("Configure keyboard shortcuts"));
    // The dialog is looked up after slotEditShortcuts, since it may not exist. Choosing the menu
    // item again while the same dialog is open would connect it twice; the unique connection keeps
    // it to one write for each change.
    connect(shortcuts, &QAction::triggered, this, [this] {
        slotEditShortcuts();
        // Written when the editor's OK is pressed: "&Close" only hides the
        // window and quitting need not close it, so waiting for a close
        // could lose the user's keys.
        if (kQShortcutDialog *dialog = shortcutDialog())
            connect(dialog, &kQShortcutDialog::shortcutsChanged, this,
                    &CalendarWindow::slotSaveShortcutFile, Qt::UniqueConnection);
    });
    toolsMenu->addAction(shortcuts);

    createWindowMenu();
    menuBar()->addSeparator();
    QMenu *helpMenu = menuBar()->addMenu(tr("&Help"));
    QAction *about = make("AboutTovrel", QString(), tr("About %1...").arg(applicationTitle()),
                          tr("Display information about %1").arg(applicationTitle()));
    connect(about, &QAction::triggered, this, &CalendarWindow::slotHelpAbout);
    helpMenu->addAction(about);

    auto *newButton = new QToolButton(m_toolBar);
    newButton->setIcon(namedIcon(QStringLiteral("newevent")));
    newButton->setText(tr("New Event"));
    newButton->setToolTip(tr("New Event"));
    newButton->setStatusTip(tr("Add a new event to the calendar"));
    // The same menu as under File, so an action added to it shows in both places. The button does
    // not own it.
    newButton->setMenu(m_newMenu);
    // A click on the button's face emits clicked and starts a new event at once; only the arrow
    // beside it opens the menu.
    newButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(newButton, &QToolButton::clicked, this, &CalendarWindow::slotNewEvent);
    m_toolBar->addWidget(newButton);
    m_toolBar->addSeparator();
    // These are the menu's own action objects, so the text, icon and enabled state of a menu item
    // and its toolbar button cannot drift apart.
    m_toolBar->addActions({day, week, fortnight, month});
    m_toolBar->addSeparator();
    m_toolBar->addAction(today);
}

// Qt::UniqueConnection works with member functions but not with lambdas, so the shortcut dialog is
// connected to this slot.
void CalendarWindow::slotSaveShortcutFile()
{
    (void)saveShortcutFile();
}

void CalendarWindow::loadShortcutFile()
{
    const QString path = shortcutFilePath();
    // Without a file the default keys stay, on the actions and in the map.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QMap<QString, QKeySequence> &map = calendarShortcuts();
    QMap<QString, QKeySequence> read;
    ::readShortcutFile(path, read);
    // Replaces the whole map, so defaults that setShortcut entered earlier are not carried into
    // the next save unless the file names them too.
    map = read;
    // A file that yields no entries leaves the keys on the actions as they are, instead of
    // stripping every action.
    if (!read.isEmpty()) {
        // The file is the whole record of the user's keys: an action it does
        // not name has none, whatever the scheme gives it.
        for (const QString &name : std::as_const(m_actionNames)) {
            // The base class is named on purpose: the override would also put the empty key into
            // the map, which should hold only what was read.
            if (!read.contains(name))
                kQMainWindow::setShortcut(name, QKeySequence());
        }
    }
    applyShortcuts(read);
}

// Changes the action's key and the map together. A key set through the base class alone works in
// the window but is missing from the saved file.
void CalendarWindow::setShortcut(const QString &name, const QKeySequence &sequence)
{
    kQMainWindow::setShortcut(name, sequence);
    calendarShortcuts().insert(name, sequence);
}

std::optional<ShortcutList> CalendarWindow::defaultShortcutList() const
{
    const int scheme = shortcutSchemeIndex(defaultKeymap());
    // No value, unlike an empty list, tells the caller that the scheme is unknown;
    // setDefaultShortcuts then changes no key.
    if (scheme < 0)
        return std::nullopt;
    ShortcutList entries;
    for (const ShortcutRow &row : shortcutRows) {
        // A null cell adds no entry. With scheme index 1, Properties is skipped while Delete gets
        // "Del". Portable text is parsed the same way in every language of the user interface.
        if (const char *key = row.keys[scheme])
            entries.append({QLatin1String(row.name),
                            QKeySequence(QLatin1String(key), QKeySequence::PortableText)});
    }
    return entries;
}

void CalendarWindow::setDefaultShortcuts()
{
    // Goes through the override, so the defaults enter the map as well. An action without an entry
    // in the scheme is not cleared here and keeps the key it has.
    if (const std::optional<ShortcutList> entries = defaultShortcutList()) {
        for (const auto &entry : *entries)
            setShortcut(entry.first, entry.second);
    }
}

// Destroys the current view and builds a new one, even when the kind is unchanged. The order
// matters: read the date, detach and delete the old view, install the new one, then connect it.
void CalendarWindow::switchView(ViewKind kind)
{
    // Read before the old view is deleted, so going from month to day stays at the same date. The
    // first view, or one without a grid, starts at today.
    const QDate date = m_view && m_view->grid() ? m_view->grid()->currentDate() : calendarToday();
    if (CalendarWidget *old = m_view) {
        // Nothing of the old host may reach the window while it goes.
        m_view = nullptr;
        // This cuts only the old view's own signals. focusChanged comes from the application and
        // can still arrive during the deletion; the null m_view set above makes
        // slotSelectionChanged ignore it.
        old->disconnect(this);
        // Taking the widget out hands its ownership to this code, which deletes it now, before its
        // successor is built.
        delete takeCentralWidget();
    }

    switch (kind) {
    case ViewKind::Day:
        m_view = new DayCalendarWidget(this);
        break;
    case ViewKind::Week:
        m_view = new WeekCalendarWidget(this);
        break;
    case ViewKind::Fortnight:
        // Two weeks and month share one class and differ only in the second argument, 2 here and 6
        // below.
        m_view = new MonthCalendarWidget(this, 2, 6);
        break;
    case ViewKind::Month:
        m_view = new MonthCalendarWidget(this, 6, 6);
        break;
    }
    setCentralWidget(m_view);
    m_view->show();
    m_view->goToDate(date, true);
    m_view->setFocus();
    // Connected only after goToDate and setFocus, so signals sent while the view is set up do not
    // arrive. The direct call to slotSelectionChanged makes up for that, and sendUpdate waits
    // until the connections exist.
    connect(m_view, &CalendarWidget::selectionChanged, this, &CalendarWindow::slotSelectionChanged);
    connect(m_view, &CalendarWidget::rangeChanged, this, &CalendarWindow::slotRangeChanged);
    slotSelectionChanged();
    m_view->sendUpdate();

    // Indexed by ViewKind, so the order must match the enum: Fortnight is 2 and gives "F". A new
    // kind needs a letter here and a branch in the constructor, or the next start falls back to
    // the day view.
    static const char *const codes[] = {"D", "W", "F", "M"};
    setConfigString(Cfg::CalendarView, QLatin1String(codes[static_cast<int>(kind)]));
}

void CalendarWindow::slotToday()
{
    m_view->goToDate(calendarToday(), true);
}

void CalendarWindow::slotMonthView()
{
    switchView(ViewKind::Month);
}

void CalendarWindow::slotFortnightView()
{
    switchView(ViewKind::Fortnight);
}

void CalendarWindow::slotWeekView()
{
    switchView(ViewKind::Week);
}

void CalendarWindow::slotDayView()
{
    switchView(ViewKind::Day);
}

void CalendarWindow::slotHelpAbout()
{
    showAboutBox(this);
}

void CalendarWindow::slotRangeChanged(QDate from, QDate to)
{
    const QLocale locale;
    const QString format = QStringLiteral("d MMMM yyyy");
    // A range of one day prints a single date, any other both ends in full. Month names follow the
    // default locale.
    if (from == to)
        m_statusLabel->setText(locale.toString(from, format));
    else
        m_statusLabel->setText(
                tr("%1 - %2").arg(locale.toString(from, format), locale.toString(to, format)));
}

void CalendarWindow::slotNewEvent()
{
    (new EventEditor(nullptr, this))->show();
}

void CalendarWindow::slotNewTask()
{
    (new EventEditor(true, wallOfMoment(calendarNow()), this))->show();
}

bool CalendarWindow::taskPadHasFocus() const
{
    // The window's focus child, not the application's: while a menu of the
    // window is open the pad keeps its place as the window's focus.
    return m_view && focusWidget() == m_view->taskPad();
}

// Takes one member function for each target, so Delete and Properties share a single rule for
// choosing between them. The choice is made when the command runs, not when the selection changes.
void CalendarWindow::actOnSelection(void (TaskPad::*padCall)(), void (CalendarGrid::*gridCall)())
{
    if (!m_view)
        return;
    if (taskPadHasFocus())
        (m_view->taskPad()->*padCall)();
    else
        (m_view->grid()->*gridCall)();
}

void CalendarWindow::slotDelete()
{
    actOnSelection(&TaskPad::deleteSelected, &CalendarGrid::deleteSelected);
}

void CalendarWindow::slotProperties()
{
    actOnSelection(&TaskPad::editSelected, &CalendarGrid::showSelectedProperties);
}

void CalendarWindow::slotSelectionChanged()
{
    if (!m_view)
        return;
    // Asks the same focus question as actOnSelection, so the actions are enabled for the target
    // they would act on. If an entry is selected in the grid and the focus moves to a pad with no
    // selected row, both actions go grey.
    const bool enabled = taskPadHasFocus() ? !m_view->taskPad()->selectedItems().isEmpty()
                                           : bool(m_view->grid()->selectedEntry());
    m_propertiesAction->setEnabled(enabled);
    m_deleteAction->setEnabled(enabled);
}

// Runs on a real close, not for the menu's Close, which only hides the window; the placement is
// therefore stored only here.
void CalendarWindow::closeEvent(QCloseEvent *event)
{
    setConfigRect(Cfg::WindowSizeCalendar, QRect(pos(), size()));
    // saveGeometry returns binary data; base64 turns it into plain text that fits a string option.
    // The constructor hands both stored forms to restoreWindowGeometry.
    setConfigString(Cfg::WindowGeometryCalendar, QString::fromLatin1(saveGeometry().toBase64()));
    (void)saveShortcutFile();
    event->accept();
}

void showCalendarWindow()
{
    // The result needs no storing, because the constructor sets calendarWindow itself.
    if (!calendarWindow)
        new CalendarWindow;
    CalendarWindow *window = calendarWindow;
    window->show();
    // Clears only the minimised bit, so a window that was maximised before comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    // Each showing returns to today, even if the window was hidden at another date; the kind of
    // view is kept.
    if (CalendarWidget *view = window->view()) {
        view->setFocus();
        view->goToDate(calendarToday(), true);
    }
}

QString defaultKeymap()
{
    return configString(Cfg::DefaultKeymap);
}

void installCalendarWindowHooks()
{
    // The views and task pads that exist are refreshed when the entries
    // change; the category lists when a category comes or goes.
    CalendarRefreshHooks hooks = calendarRefreshHooks();
    // Starts from the hooks already set and fills only the empty places, so a hook installed
    // earlier survives and a second run changes nothing here.
    if (!hooks.views)
        hooks.views = refreshCalendarWidgets;
    if (!hooks.taskPads)
        hooks.taskPads = refreshTaskPads;
    setCalendarRefreshHooks(hooks);
    installEventCategoryHooks();
    // Unlike the refresh hooks, these are set without looking at earlier ones: the first receives
    // the alarms that fell due, the second has an open dialog check for deleted entries.
    setCalendarAlarmHooks({showDueEntries, dueEventsChanged});
}
