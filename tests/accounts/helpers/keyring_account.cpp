// One run of the program's account code against whatever keyring the
// environment offers, as a restart would see it:
//   keyring_account create <name> <password>   a new account, written at once
//   keyring_account print <id>                 loads the catalogue, prints
//                                              "password=<what it knows>"
//   keyring_account remove <id>                loads and removes the account
// Every run waits for the keyring's answers before it ends and prints
// "stored=1" or "stored=0" for the last write it saw.

#include "accounts/Account.h"
#include "accounts/PasswordStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextStream>

namespace {
bool waitUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

bool keyringIdle()
{
    return KeychainPasswordStore::pendingJobs() == 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args.size() < 2 || !Account::loadAll(false) || !waitUntil(keyringIdle))
        return 2;
    int lastStored = -1;
    for (Account *account : Account::accounts())
        QObject::connect(account, &Account::passwordSaved,
                         [&lastStored](Account *, bool stored) { lastStored = stored; });

    const QString command = args.at(0);
    if (command == QLatin1String("create") && args.size() == 3) {
        AccountSettings settings;
        settings.name = args.at(1);
        settings.type = Account::Pop3;
        settings.host = QStringLiteral("pop.example.org");
        settings.user = QStringLiteral("user");
        settings.password = args.at(2);
        auto *account = new Account(settings);
        QObject::connect(account, &Account::passwordSaved,
                         [&lastStored](Account *, bool stored) { lastStored = stored; });
        if (!waitUntil(keyringIdle))
            return 3;
        out << "id=" << account->id() << "\n";
        out << "memory=" << account->password() << "\n";
    } else if (command == QLatin1String("print")) {
        Account *account = Account::find(args.at(1).toInt());
        if (!account)
            return 4;
        out << "password=" << account->password() << "\n";
    } else if (command == QLatin1String("remove")) {
        Account *account = Account::find(args.at(1).toInt());
        if (!account)
            return 4;
        account->remove();
        if (!waitUntil(keyringIdle))
            return 3;
    } else {
        return 2;
    }
    out << "stored=" << lastStored << "\n";
    return Account::saveAll(true) ? 0 : 5;
}
