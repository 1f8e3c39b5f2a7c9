// The directory search benchmark on its own (BenchLdapSearch.h): 1,000
// people in a real slapd, the import dialog's search against ldapsearch.
//
// Usage: ldap_search [rounds]

#include "BenchEnvironment.h"
#include "BenchLdapSearch.h"

#include "app/Config.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    printMessageBoxes();
    if (!loadConfig(false))
        return 1;
    const int rounds = BenchRounds::roundsArgument(argc, argv, 1);
    benchLdapSearch(rounds);
    return 0;
}
