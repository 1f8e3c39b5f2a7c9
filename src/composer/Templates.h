#pragma once

#include <QStringList>

class ManagerWindow;
class Message;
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
kQPopupMenu *templateMenu(bool withNone, kQPopupMenu *menu, QWidget *parent);
kQPopupMenu *templatesMenu(kQPopupMenu *menu, QWidget *parent);

// Lets the template fields of the dialogs run this menu.
void installTemplateMenu();

// The file of the template with that name; empty for a name that is not a
// plain file name or when the folder cannot be had.
QString templateFilePath(const QString &name);
// The message a template file holds, empty when it cannot be read.
Message messageFromTemplate(const QString &name);
// The single "Templates" window: the templates by name, each opened in the
// desktop's editor, and the folder that holds them.
void showTemplateManager(QWidget *parent);
// The open window, or null (tests).
ManagerWindow *templateManagerWindow();
