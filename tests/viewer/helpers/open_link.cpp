// Opens one link through the program's URL handler with the platform's own
// desktop services, as the program does on a real display (the offscreen
// platform the tests run on opens nothing):
//   open_link <url>     exit 0 when the desktop took the link, 1 when not
#include "app/Config.h"
#include "viewer/URL.h"
#include "widgets/Desktop.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1)
        return 2;
    resetConfigDefaults();
    installDesktopServices();
    return URL::open(args.first()) ? 0 : 1;
}
