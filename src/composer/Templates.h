#pragma once

#include <QStringList>

class QWidget;
class kQPopupMenu;

// The message templates: every regular, non-hidden file directly in the
// "Templates" folder of the configuration directory; its file name is the
// template's name.

// The folder (created when missing); empty when it cannot be had.
QString templatesDirectoryPath();
// The names in ascending order of character codes (capitals first).
QStringList templateNames();

// Clears menu, or makes a new one with parent. No templates: the single
// entry "No templates defined" (id 0). Otherwise "None" (id 0) first when
// withNone, then one entry per name with the "template" icon, ids 1, 2, ...
kQPopupMenu *buildTemplatesMenu(bool withNone, kQPopupMenu *menu, QWidget *parent);
kQPopupMenu *templatesMenu(kQPopupMenu *menu, QWidget *parent);

// Lets the template fields of the dialogs run this menu.
void installTemplateMenu();
