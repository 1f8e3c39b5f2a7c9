#pragma once

#include <QStringList>

#include <functional>

class QMenu;
class QString;
class QWidget;

// Runs action on the next modal window as soon as it is up. Whatever the
// action does, a box still open five seconds later is rejected (or closed,
// when it is no dialog) with a warning, so a broken dialog fails its test
// instead of hanging it. A box that never comes is given up on after the
// same five seconds.
void whenModal(std::function<void(QWidget *)> action);

// Drops the actions still waiting for a box; call it after every test so an
// action whose box never came cannot touch a finished test's variables.
void dropPendingModalActions();

// Chooses the entry with that text in the next pop-up menu as the user
// would (highlight and Return), or closes the menu when no entry has it
// (an empty text only closes it). When seen is given, the texts of the menu's entries are added to it, a
// checked one followed by " [x]". Given up after the same five seconds.
void whenPopup(const QString &entry, QStringList *seen = nullptr);

// Runs action on the next pop-up menu as soon as it is up; the action
// chooses an entry or closes the menu. Given up after the same five seconds.
void whenPopupShown(std::function<void(QMenu *)> action);
