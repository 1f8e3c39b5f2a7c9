#pragma once

#include "contacts/CalendarRefreshBatch.h"

#include <QPoint>
#include <QString>

#include <functional>

class QWidget;
class kQPopupMenu;

// What the address book's windows hand to other parts of the program or to
// the user through a nested event loop. Each is a replaceable function so
// that tests can answer or record it; an empty function restores the
// program's own behaviour.
// The calendar's redraw, which the records themselves ask for, is in
// contacts/CalendarRefreshBatch.h.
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

void setMenuRunner(MenuRunner runner);
void setTextPrompt(TextPrompt prompt);
void setComposer(Composer composer);

int runMenu(kQPopupMenu &menu, const QPoint &globalPosition);
bool promptText(QWidget *parent, const QString &title, const QString &label, QString &text);
void compose(const QString &recipients);

} // namespace AddressBookHooks
