/*
 * Helpers for tests with widgets: one saves a window's picture as a PNG when a folder is set, the
 * other loads the icons.
 */
#include "support/Pictures.h"

#include "support/TestEnvironment.h"
#include "widgets/IconRegistry.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QString>
#include <QWidget>

bool keepPicture(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILLOMAR_SCREENSHOTS");
    if (folder.isEmpty())
        return true;
    // As the event loop would lay it out before painting.
    QCoreApplication::sendPostedEvents();
    if (window->layout())
        window->layout()->activate();
    // The folder must already exist, as save() does not create it.
    return window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool loadProgramIcons()
{
    return loadIcons();
}
