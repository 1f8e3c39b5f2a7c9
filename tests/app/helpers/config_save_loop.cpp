// Saves the configuration over and over until it is killed: the victim of
// the crash-safety test. Every generation writes the same number into two
// keys far apart in the file, with a text whose length changes, so a torn
// file would show as a mismatch or a missing "end".
#include "app/Config.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    resetConfigDefaults();
    for (int generation = 1;; ++generation) {
        setConfigInt(Cfg::AutoOpenGroup, generation);
        setConfigString(Cfg::GroupTabs, QString(generation % 97, QLatin1Char('7')));
        setConfigInt(Cfg::WindowTextColour, generation);
        if (!saveConfig(true))
            return 1;
    }
}
