#include "composer/Templates.h"

#include "app/ConfigDirectory.h"
#include "widgets/ChooserFields.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>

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

kQPopupMenu *buildTemplatesMenu(bool withNone, kQPopupMenu *menu, QWidget *parent)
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
    return buildTemplatesMenu(false, menu, parent);
}

void installTemplateMenu()
{
    setTemplateMenuBuilder([](bool withNone, QWidget *parent) {
        return buildTemplatesMenu(withNone, nullptr, parent);
    });
}
