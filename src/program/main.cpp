#include "program/Tovrel.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace {
// Until the application is up and installs its own handler, nothing is
// loaded that a SIGTERM would have to save: the run ends at once, as a
// normal exit rather than a death by signal.
void earlySigtermHandler(int)
{
    ::_exit(0);
}
} // namespace

int main(int argc, char **argv)
{
    struct sigaction early = {};
    early.sa_handler = earlySigtermHandler;
    sigemptyset(&early.sa_mask);
    ::sigaction(SIGTERM, &early, nullptr);
    std::srand(unsigned(std::time(nullptr)));
    QApplication::setDesktopSettingsAware(true);
    Tovrel app(argc, argv);
    return app.run();
}
