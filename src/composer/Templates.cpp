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
    // Ordered by character codes, not by the locale: "Zebra" before "apple".
    std::sort(names.begin(), names.end());
    return names;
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

QByteArray readTemplate(const QString &name)
{
    const QString path = templateFilePath(name);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeTemplateFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // Stored decoded: a body in quoted-printable would hide its macros
    // ("%" as "=25") and a narrower charset would lose characters.
    if (!writeFileAtomically(path, decodedTemplate(bytes), error))
        return false;
    refreshTemplateManager();
    return true;
}

bool saveTemplate(const QString &name, const QByteArray &bytes, QString *error)
{
    const QString path = templateFilePath(name);
    if (path.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("Templates", "'%1' cannot be a template's name")
                             .arg(name);
        return false;
    }
    return writeTemplateFile(path, bytes, error);
}

bool removeTemplate(const QString &name)
{
    const QString path = templateFilePath(name);
    if (path.isEmpty())
        return false;
    // Through the file-operations seam, so a failed deletion can be tested.
    if (FileOperations::current().unlink(QFile::encodeName(path)) != 0)
        return false;
    refreshTemplateManager();
    return true;
}

Message messageFromTemplate(const QString &name, const Message &source, TemplateSource how)
{
    return expandTemplate(readTemplate(name), source, how);
}

void installTemplateAnswers()
{
    AutomaticAnswers::setTemplateText([](const QString &name, const Message &message) {
        Message answer = messageFromTemplate(name, message, TemplateSource::AsStored);
        if (answer.rawData().isEmpty())
            return QString();
        answer.buildStructure();
        // One line end closes the text, however many empty lines the
        // template left after it.
        QString text = answer.textOfPart(0, true, true);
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

void refreshTemplateManager()
{
    if (TemplateManager *manager = TemplateManager::instance())
        manager->reload();
}

void showTemplateManager(QWidget *parent)
{
    TemplateManager *manager = TemplateManager::instance();
    if (!manager)
        manager = new TemplateManager(parent);
    manager->present();
}

TemplateManager *templateManagerWindow()
{
    return TemplateManager::instance();
}
