#pragma once

#include "outgoing/TemplateFiles.h"
#include "outgoing/TemplateMacros.h"

#include <QByteArray>
#include <QStringList>

class Message;
class QWidget;
class TemplateManager;
class kQPopupMenu;

// The template files themselves (the "Templates" folder, reading, writing
// and removing them) are in outgoing/TemplateFiles.h.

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
