#pragma once

class QWidget;
class kQPopupMenu;

// Fills the charset menu, each entry's id being its charset number and the
// entry of current checked. A given menu is emptied and refilled in place
// (callers refill it each time before it shows); without one a new menu is
// made, owned by parent. Choosing an entry of any submenu is reported once
// through the returned menu's activated(int), and exec() returns its
// number.
kQPopupMenu *buildCharsetMenu(kQPopupMenu *menu, int current, QWidget *parent);
