/*
 * Joins the arguments into one message and lets it decide how the process ends. Three switches
 * finish it at once, before any handover; otherwise the message goes to sendMessage, and only when
 * that returns false does this process initialise and enter the event loop.
 */
#include "app/DefaultClient.h"
#include "app/Registry.h"
#include "app/Tovrel.h"
#include "widgets/MsgBox.h"

#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    std::srand(unsigned(std::time(nullptr)));
    // Qt uses this setting while constructing the application, so it must come first.
    QApplication::setDesktopSettingsAware(true);
    Tovrel app(argc, argv);

    const QString message = Tovrel::buildStartupMessage(app.arguments().mid(1));
    const QStringList words = message.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    if (words.contains(QLatin1String("-spadreinstall"))) {
        if (!registerDefaultClient(true)) {
            showWarning(
                    QCoreApplication::translate("main", "Failed to create registry entries (%1)")
                            .arg(lastRegistryResult));
            return 1;
        }
        return 0;
    }
    if (words.contains(QLatin1String("-spadshowicons")))
        return 0;
    if (words.contains(QLatin1String("-spadhideicons"))) {
        showHideIconsMessage();
        return 0;
    }

    if (app.sendMessage(message, 5000))
        return 0;
    if (!app.initialise(message))
        return 1;
    installSigtermHandler();
    return app.exec();
}
