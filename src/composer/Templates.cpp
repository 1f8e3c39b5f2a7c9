#include "composer/Templates.h"

#include "app/BoxPresenter.h"
#include "app/ConfigDirectory.h"
#include "app/ShellUtils.h"
#include "message/Message.h"
#include "widgets/ChooserFields.h"
#include "widgets/IconRegistry.h"
#include "widgets/ManagerWindow.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

QString templatesDirectoryPath()
{
    QString path = QStringLiteral("Templates");
    return configFilePath(path, true) ? path : QString();
}

QStringList templateNames()
{
    const QString path = templatesDirectoryPath();
    if (path.isEmpty())
        return QStringList();
    QStringList names = QDir(path).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end());
    return names;
}

kQPopupMenu *templateMenu(bool withNone, kQPopupMenu *menu, QWidget *parent)
{
    const QStringList names = templateNames();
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
    int id = 1;
    for (const QString &name : names) {
        auto *action = new QAction(namedIcon(QStringLiteral("template")), name, menu);
        menu->addAction(action, id++);
    }
    return menu;
}

kQPopupMenu *templatesMenu(kQPopupMenu *menu, QWidget *parent)
{
    return templateMenu(false, menu, parent);
}

void installTemplateMenu()
{
    setTemplateMenuBuilder([](bool withNone, QWidget *parent) {
        return templateMenu(withNone, nullptr, parent);
    });
}

QString templateFilePath(const QString &name)
{
    // A name from a menu entry or the list is one file of the folder, never
    // a path that leads out of it.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return QString();
    const QString folder = templatesDirectoryPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
}

Message messageFromTemplate(const QString &name)
{
    const QString path = templateFilePath(name);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return Message();
    return Message(file.readAll());
}

namespace {

QPointer<ManagerWindow> openTemplateManager;

QString templateManagerText(const char *text)
{
    return QCoreApplication::translate("Templates", text);
}

QList<ManagerWindow::Row> templateRows()
{
    QList<ManagerWindow::Row> rows;
    for (const QString &name : templateNames())
        rows.append({{name}, name});
    return rows;
}

} // namespace

void showTemplateManager(QWidget *parent)
{
    if (!openTemplateManager) {
        auto *window = new ManagerWindow(templateManagerText("Templates"),
                                         {templateManagerText("Name")}, templateRows, parent);
        auto open = [](const QVariant &key) {
            const QString path = templateFilePath(key.toString());
            if (path.isEmpty() || !shellOpen(path))
                showWarning(templateManagerText("Unable to open the template"));
        };
        window->addButton(templateManagerText("&Open"), open, true);
        window->setActivateAction(open);
        window->addButton(templateManagerText("Open &Folder"), [](const QVariant &) {
            const QString folder = templatesDirectoryPath();
            if (folder.isEmpty() || !shellOpen(folder))
                showWarning(templateManagerText("Unable to open the templates folder"));
        }, false);
        window->addButton(templateManagerText("&Refresh"),
                          [window](const QVariant &) { window->refresh(); }, false);
        openTemplateManager = window;
    }
    openTemplateManager->present();
}

ManagerWindow *templateManagerWindow()
{
    return openTemplateManager;
}
