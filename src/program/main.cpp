#include "program/Tovrel.h"

#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    std::srand(unsigned(std::time(nullptr)));
    QApplication::setDesktopSettingsAware(true);
    Tovrel app(argc, argv);
    return app.run();
}
