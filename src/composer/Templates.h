#pragma once

#include "outgoing/TemplateMacros.h"

#include <QByteArray>
#include <QStringList>

class Message;
class QWidget;
class TemplateManager;
class kQPopupMenu;

// The message templates: every regular, non-hidden file directly in the
// "Templates" folder of the configuration directory; its file name is the
// template's name. A file holds one whole message (header lines, an empty
// line, the body) with its macros unexpanded, stored as 8-bit UTF-8. Nothing
// is cached: every menu and every use reads the folder or the file anew.

// The folder (created when missing); empty when it cannot be had.
QString templatesDirectoryPath();
// The names in ascending order of character codes (capitals first).
QStringList templateNames();

// The file of the template with that name; empty for a name that is not a
// plain file name or when the folder cannot be had.
QString templateFilePath(const QString &name);
// The whole file; empty when it is missing or unreadable.
QByteArray readTemplate(const QString &name);
// Writes a template file atomically (the old one stays whole until the new
// one is in place), as 8-bit UTF-8 with its macros readable (see
// decodedTemplate), then reloads an open template manager. False, with
// the reason in error, when nothing was written.
[[nodiscard]] bool writeTemplateFile(const QString &path, const QByteArray &bytes,
                                     QString *error = nullptr);
// The same for the template of that name in the folder.
[[nodiscard]] bool saveTemplate(const QString &name, const QByteArray &bytes,
                                QString *error = nullptr);
// Deletes the template's file; true, after reloading an open template
// manager, only when it is gone.
bool removeTemplate(const QString &name);

// The message a template makes for a source message (the message answered).
Message messageFromTemplate(const QString &name, const Message &source,
                            TemplateSource how = TemplateSource::Decrypted);
// The same for a new message: the source is an empty message, so the
// header macros give empty text.
Message messageFromTemplate(const QString &name);

// Clears menu, or makes a new one with parent. No templates: the single
// entry "No templates defined" (id 0). Otherwise "None" (id 0) first when
// withNone, then one entry per name with the "template" icon, ids 1, 2, ...
// An entry's text is its template's name.
kQPopupMenu *buildTemplatesMenu(bool withNone, kQPopupMenu *menu, QWidget *parent);
kQPopupMenu *templatesMenu(kQPopupMenu *menu, QWidget *parent);

// Lets the template fields of the dialogs run this menu.
void installTemplateMenu();
// Lets the filters answer with a template: its macros expanded for the
// answered message as stored (nothing decrypted), its body text sent.
void installTemplateAnswers();

// Reloads the open template manager's list; nothing when none is open.
void refreshTemplateManager();
// The single template manager: made with parent on first use, then shown,
// un-minimised and raised.
void showTemplateManager(QWidget *parent);
// The open manager, or null.
TemplateManager *templateManagerWindow();
