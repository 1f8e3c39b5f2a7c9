// The program's own run (Tovrel::run, exactly what main does) with hooks on
// standard input and output, for tests that drive a real process through
// its start-up and quit.
//
// Written to standard output, one line each:
//   "box <text>"       a box or question is open (line breaks as "\n"); it
//                      stays open until an "answer" line or a SIGTERM comes
//   "opened <url>"     the URL handler was asked to open url
//   "done <command>"   a command below has been carried out
// Read from standard input, one line each:
//   "answer <n>"       ends the open box with button n (0: none)
//   "set <Key>=<value>" changes a configuration key (not saved)
//   "fail-writes <substring>" from now on every whole-file write, sync and
//                      rename of a path holding substring fails with EROFS
//   "slow-syncs <ms>"  from now on every sync of a file or folder takes ms
//                      longer, as on a disk busy with other programs' writes
//   "touch-store"      marks the folder catalogue changed
//   "store-message <subject>" stores a small message in the inbox and
//                      flushes the store
//   "hand-out <name>"  writes a file as one opened with another program
//                      (an attachment) and says "handed <path>"
//   "ldap-connect <port>" connects the directory search to 127.0.0.1:port
//                      as the address book's import does, and leaves it
//   "due"              says "due <n>", the rows of the due-events dialog
//   "quit"             quits as the main window's Exit does
//   "pop3-fetch <port> <user> <password>" makes a POP3 account on
//                      127.0.0.1:port that logs its communication, runs one
//                      transfer into the inbox, then says "log <path>" and
//                      "done pop3-fetch" (or "failed pop3-fetch <text>")
//   "remove-identity <name>" opens Tools > Identities, selects the
//                      identity's row and clicks "Remove" (its question is a
//                      box like any other)
// RUN_WITH_HOOKS_FAIL_WRITES and RUN_WITH_HOOKS_SLOW_SYNCS in the environment
// do "fail-writes" and "slow-syncs" with their values before the start-up. RUN_WITH_HOOKS_KEYRING ("key=password", several
// separated by spaces) fills a keyring in memory before the start-up, so the
// accounts of the configuration find their passwords as they would in the
// desktop's keyring ("account-<id>" is an account's key).
#include "accounts/Account.h"
#include "contacts/LDAPSession.h"
#include "app/Config.h"
#include "app/SafeFile.h"
#include "app/TemporaryFiles.h"
#include "calendar/dialogs/EventAlarm.h"
#include "program/Tovrel.h"
#include "protocols/pop3/POPFetcher.h"
#include "settings/identities/IdentityManager.h"
#include "widgets/TovrelListView.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"
#include "support/FailingFileOperations.h"
#include "support/MemoryPasswordStore.h"
#include "viewer/URL.h"
#include "widgets/MsgBox.h"
#include "widgets/kQTreeWidget.h"

#include <QEventLoop>
#include <QPushButton>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    QString text = line;
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// A disk busy with other programs' writes: every sync waits its turn.
class SlowSyncOperations : public FileOperations
{
public:
    explicit SlowSyncOperations(int milliseconds) : m_milliseconds(milliseconds) { }
    int fsync(int fd) override
    {
        QThread::msleep(ulong(m_milliseconds));
        return FileOperations::fsync(fd);
    }

private:
    int m_milliseconds;
};

struct Hooks
{
    QPointer<QEventLoop> openBox;
    int answer = 0;
    std::unique_ptr<FailingFileOperations> failing;
    std::unique_ptr<SlowSyncOperations> slowSyncs;
    QByteArray input;
    std::unique_ptr<MemoryPasswordStore> keyring;
    std::unique_ptr<POPFetcher> fetcher;
    std::unique_ptr<LDAPSession> ldap;
};

void setKey(const QString &assignment)
{
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    const int key = findConfigKey(assignment.left(equals).toLatin1());
    if (equals < 0 || key < 0)
        return;
    const QString value = assignment.mid(equals + 1);
    switch (configOption(Cfg::Key(key)).type) {
    case ConfigType::Text:
        setConfigString(Cfg::Key(key), value);
        break;
    case ConfigType::Integer:
        setConfigInt(Cfg::Key(key), value.toInt());
        break;
    case ConfigType::Boolean:
        setConfigBool(Cfg::Key(key), value == QLatin1String("true"));
        break;
    }
}

void runCommand(Hooks &hooks, const QString &line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("answer")) {
        hooks.answer = argument.toInt();
        if (hooks.openBox)
            hooks.openBox->quit();
    } else if (command == QLatin1String("set")) {
        setKey(argument);
    } else if (command == QLatin1String("fail-writes")) {
        hooks.failing = std::make_unique<FailingFileOperations>(
                FailingFileOperations::Open | FailingFileOperations::Write
                        | FailingFileOperations::Sync | FailingFileOperations::Rename,
                EROFS);
        hooks.failing->setPathFilter(argument.toLocal8Bit());
        FileOperations::setCurrent(hooks.failing.get());
    } else if (command == QLatin1String("slow-syncs")) {
        hooks.slowSyncs = std::make_unique<SlowSyncOperations>(argument.toInt());
        FileOperations::setCurrent(hooks.slowSyncs.get());
    } else if (command == QLatin1String("touch-store")) {
        Group::markCatalogueDirty();
    } else if (command == QLatin1String("store-message")) {
        const QByteArray text = "Message-ID: <" + argument.toUtf8() + "@hooks>\nSubject: "
                + argument.toUtf8() + "\n\nstored by a hook\n";
        if (!Group::storeIncomingMessage(Group::inbox(), text, false, nullptr, 0, 0,
                                         {.filterAsMail = true}))
            return;
        flushAllGroups(true);
    } else if (command == QLatin1String("remove-identity")) {
        showIdentityManager(nullptr);
        IdentityManager *window = identityManagerWindow();
        if (!window)
            return;
        QTreeWidget *rows = window->list();
        rows->clearSelection();
        for (int i = 0; i < rows->topLevelItemCount(); ++i) {
            if (rows->topLevelItem(i)->text(0) == argument)
                rows->topLevelItem(i)->setSelected(true);
        }
        window->removeButton()->click();
    } else if (command == QLatin1String("hand-out")) {
        const QString path = newOpenedFilePath(argument);
        if (path.isEmpty() || !writeNewPrivateFile(path, "handed out\n"))
            return;
        say(QStringLiteral("handed ") + path);
    } else if (command == QLatin1String("ldap-connect")) {
        // The session stays, as a search still running would.
        hooks.ldap = std::make_unique<LDAPSession>(nullptr);
        hooks.ldap->server = QStringLiteral("127.0.0.1");
        hooks.ldap->port = argument.toInt();
        (void)hooks.ldap->connectToServer();
    } else if (command == QLatin1String("due")) {
        const EventAlarm *dialog = dueEventsDialog();
        say(QStringLiteral("due %1").arg(dialog ? dialog->list()->topLevelItemCount() : 0));
    } else if (command == QLatin1String("quit")) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    } else if (command == QLatin1String("pop3-fetch")) {
        const QStringList words = argument.split(QLatin1Char(' '));
        if (!hooks.keyring)
            hooks.keyring = std::make_unique<MemoryPasswordStore>();
        AccountSettings settings;
        settings.name = QStringLiteral("logged");
        settings.type = Account::Pop3;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = words.value(0).toInt();
        settings.user = words.value(1);
        settings.password = words.value(2);
        settings.flags = Account::LogAll;
        auto *account = new Account(settings);
        hooks.fetcher = std::make_unique<POPFetcher>(account, Group::inbox());
        QObject::connect(hooks.fetcher.get(), &Fetcher::fetchComplete, [account] {
            say(QStringLiteral("log ") + account->logFile());
            say(QStringLiteral("done pop3-fetch"));
        });
        QObject::connect(hooks.fetcher.get(), &Fetcher::fetchError,
                         [](Fetcher *, AccountFetchReason, const QString &text, bool fatal) {
                             if (fatal)
                                 say(QStringLiteral("failed pop3-fetch ") + text);
                         });
        hooks.fetcher->start();
        return;
    } else {
        return;
    }
    say(QStringLiteral("done ") + command);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication::setDesktopSettingsAware(true);
    Tovrel app(argc, argv);
    Hooks hooks;
    const QString keyring = qEnvironmentVariable("RUN_WITH_HOOKS_KEYRING");
    if (!keyring.isEmpty()) {
        hooks.keyring = std::make_unique<MemoryPasswordStore>();
        for (const QString &entry : keyring.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            hooks.keyring->entries.insert(entry.section(QLatin1Char('='), 0, 0),
                                          entry.section(QLatin1Char('='), 1));
    }

    setMessageBoxHandler([&](const MessageBoxRequest &request) {
        say(QStringLiteral("box ") + request.text);
        QEventLoop loop;
        hooks.openBox = &loop;
        hooks.answer = 0;
        // A real box ends with the run too: the program closes it.
        QObject::connect(&app, &Tovrel::terminationRequested, &loop, &QEventLoop::quit);
        loop.exec();
        return MessageBoxAnswer{hooks.answer, false};
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        hooks.input.append(buffer, n);
        qsizetype end;
        while ((end = hooks.input.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(hooks.input.left(end));
            hooks.input.remove(0, end + 1);
            runCommand(hooks, line);
        }
    });

    QTimer urls;
    qsizetype told = 0;
    QObject::connect(&urls, &QTimer::timeout, [&] {
        const QList<URL::Request> &requests = URL::requests();
        for (; told < requests.size(); ++told)
            say(QStringLiteral("opened ") + requests.at(told).url);
    });
    urls.start(20);

    const QString failAtStart = qEnvironmentVariable("RUN_WITH_HOOKS_FAIL_WRITES");
    if (!failAtStart.isEmpty())
        runCommand(hooks, QStringLiteral("fail-writes ") + failAtStart);
    const QString slowAtStart = qEnvironmentVariable("RUN_WITH_HOOKS_SLOW_SYNCS");
    if (!slowAtStart.isEmpty())
        runCommand(hooks, QStringLiteral("slow-syncs ") + slowAtStart);

    const int code = app.run();
    FileOperations::setCurrent(nullptr);
    return code;
}
