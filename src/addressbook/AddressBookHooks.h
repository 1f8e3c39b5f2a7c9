#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QWidget;
class kQPopupMenu;

// What the address book's windows hand to other parts of the program or to
// the user through a nested event loop. Each is a replaceable function so
// that tests can answer or record it; an empty function restores the
// program's own behaviour.
namespace AddressBookHooks {

// Runs a popup menu at a global position; the chosen id or -1.
using MenuRunner = std::function<int(kQPopupMenu &menu, const QPoint &globalPosition)>;
// Asks for one line of text; false when cancelled.
using TextPrompt = std::function<bool(QWidget *parent, const QString &title,
                                      const QString &label, QString &text)>;
// Opens a new mail compose window addressed to the recipients. The
// composer uses the address book itself, so the program's start-up installs
// it; without one nothing is opened.
using Composer = std::function<void(const QString &recipients)>;
// Redraws the open calendar views. The calendar shows the book's
// birthdays and so includes the book; the program's start-up installs the
// calendar's refresh here, and without one nothing is redrawn.
using CalendarRefresher = std::function<void()>;

void setMenuRunner(MenuRunner runner);
void setTextPrompt(TextPrompt prompt);
void setComposer(Composer composer);
void setCalendarRefresher(CalendarRefresher refresher);

int runMenu(kQPopupMenu &menu, const QPoint &globalPosition);
bool promptText(QWidget *parent, const QString &title, const QString &label, QString &text);
void compose(const QString &recipients);
void refreshCalendar();

// Holds the calendar's redraw back while many entries change at once: a
// book of thousands cleared or removed would otherwise redraw the calendar
// once per entry. Inside a batch refreshCalendar only notes that a redraw
// is due; the outermost batch to end redraws once, if any was.
class CalendarRefreshBatch
{
public:
    CalendarRefreshBatch();
    ~CalendarRefreshBatch();
    CalendarRefreshBatch(const CalendarRefreshBatch &) = delete;
    CalendarRefreshBatch &operator=(const CalendarRefreshBatch &) = delete;
};

} // namespace AddressBookHooks
