// Prints the configuration directory and whether portable mode is on, as a
// program started from its own directory sees them.
#include "app/ConfigDirectory.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString directory = configDirectory();
    QTextStream(stdout) << directory << '\n' << (portableMode ? "portable" : "installed") << '\n';
    return 0;
}
