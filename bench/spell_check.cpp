// The spelling half of the compose window benchmark on its own (see
// BenchSpell.h for what is timed and the targets).
//
// Usage: spell_check [rounds]

#include "BenchEnvironment.h"
#include "BenchSpell.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/spell_check-XXXXXX"));
    usePrivateHome(work.path());
    QApplication app(argc, argv);
    printMessageBoxes();
    if (!loadConfig(false))
        return 1;
    const int rounds = argc >= 2 ? QByteArray(argv[1]).toInt() : BenchRounds::MinimumRounds;
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    return runSpellBench(rounds) ? 0 : 1;
}
