/*
 * Turns templates into messages, answer texts and menus, and looks after the single manager
 * window. The two install functions hand callbacks to the filters and to the dialogs' template
 * fields, which reach the templates through them.
 */
#include "composer/Templates.h"

#include "app/ConfigDirectory.h"
#include "app/SafeFile.h"
#include "composer/TemplateManager.h"
#include "filters/AutomaticAnswers.h"
#include "message/Message.h"
#include "widgets/ChooserFields.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

Message messageFromTemplate(const QString &name, const Message &source, TemplateSource how)
{
    return expandTemplate(readTemplate(name), source, how);
}

void installTemplateAnswers()
{
    AutomaticAnswers::setTemplateText([](const QString &name, const Message &message) {
        Message answer = messageFromTemplate(name, message, TemplateSource::AsStored);
        // No message data means no answer text, so the empty string is returned before any
        // structure is built.
        if (answer.rawData().isEmpty())
            return QString();
        answer.buildStructure();
        // One line end closes the text, however many empty lines the
        // template left after it.
        QString text = answer.textOfPart(0, true, true);
        // "Hi" with three line ends after it comes out as "Hi" with one; a text of line ends alone
        // becomes empty and gets none.
        while (text.endsWith(u'\n'))
            text.chop(1);
        return text.isEmpty() ? text : text + u'\n';
    });
}

Message messageFromTemplate(const QString &name)
{
    return messageFromTemplate(name, Message(QByteArray()));
}

kQPopupMenu *buildTemplatesMenu(bool withNone, kQPopupMenu *menu, QWidget *parent)
{
    const QStringList names = templateNames();
    // A menu passed in is reused and keeps its own parent; the parent argument counts only for a
    // new one.
    if (menu)
        menu->clear();
    else
        menu = new kQPopupMenu(parent);
    if (names.isEmpty()) {
        menu->insertItem(QCoreApplication::translate("Templates", "No templates defined"), 0);
        return menu;
    }
    if (withNone)
        menu->insertItem(QCoreApplication::translate("Templates", "None"), 0);
    // Starting at 1 keeps 0 for the entries that name no template, so the name at index i has the
    // id i + 1.
    int id = 1;
    for (const QString &name : names) {
        auto *action = new QAction(namedIcon(QStringLiteral("template")), name, menu);
        menu->addAction(action, id++);
    }
    return menu;
}

kQPopupMenu *templatesMenu(kQPopupMenu *menu, QWidget *parent)
{
    return buildTemplatesMenu(false, menu, parent);
}

void installTemplateMenu()
{
    setTemplateMenuBuilder([](bool withNone, QWidget *parent) {
        return buildTemplatesMenu(withNone, nullptr, parent);
    });
}

void refreshTemplateManager()
{
    if (TemplateManager *manager = TemplateManager::instance())
        manager->reload();
}

void showTemplateManager(QWidget *parent)
{
    TemplateManager *manager = TemplateManager::instance();
    if (!manager) {
        // Set before the first window is made, so later file changes reach its list. It stays set
        // after closing, when refreshTemplateManager() finds no window and does nothing.
        setTemplateFilesWatcher(refreshTemplateManager);
        manager = new TemplateManager(parent);
    }
    manager->present();
}

TemplateManager *templateManagerWindow()
{
    return TemplateManager::instance();
}
