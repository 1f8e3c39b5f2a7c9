// Child of the crash-safety test: opens the store of the configuration
// directory its environment names (recovering it when the last run was
// killed), then stores messages 0 to count-1 into the folder "Crash" and
// prints "stored <n>" on standard output as soon as each store call has
// returned. Messages already stored (found by Message-ID) are reported
// without storing them again. Every 40 stores it runs the forced flush, so
// that the killer also meets index and catalogue writes.
//
// Usage: store_loop <count>

#include "store/helpers/CrashTestMessages.h"

#include "accounts/AccountStoreServices.h"
#include "app/Config.h"
#include "filters/FilterStoreServices.h"
#include "protocols/EngineStoreServices.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/MessageIdDatabase.h"
#include "store/StoreMaintenance.h"
#include "store/StoreSession.h"
#include "app/BoxPresenter.h"

#include <QGuiApplication>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    // Straight to the pipe: a line printed must be out before the next store
    // starts, since the test may kill the process at any moment.
    const QByteArray out = line + '\n';
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installAccountStoreServices();
    installFilterStoreServices();
    installEngineStoreServices();
    if (argc < 2)
        return 2;
    const int count = QByteArray(argv[1]).toInt();

    // A box would wait for a click that never comes: report it and go on.
    setMessageBoxHandler([](const MessageBoxRequest &request) {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return MessageBoxAnswer{};
    });

    if (!loadConfig(false) || !readGroupsIndex(false) || !loadMessageIdDatabase())
        return 3;
    if (!recoverUnflushedStore())
        say("recovery-failed");
    Group *group = Group::find(QStringLiteral("Crash"), Group::FolderType);
    if (!group) {
        group = new Group(QStringLiteral("Crash"), Group::FolderType, nullptr);
        if (!flushAllGroups(true))
            return 4;
    }
    say("ready");

    int stores = 0;
    for (int n = 0; n < count; ++n) {
        if (isDuplicateMessage(crashTestMessageId(n), true, false)) {
            say("stored " + QByteArray::number(n));
            continue;
        }
        const QByteArray text = crashTestMessage(n);
        if (group->storeRawMessage(text, false, nullptr, 0, 0) <= 0) {
            say("failed " + QByteArray::number(n));
            return 5;
        }
        say("stored " + QByteArray::number(n));
        if (++stores % 40 == 0 && !flushAllGroups(true)) {
            say("flush-failed");
            return 6;
        }
    }
    flushAllGroups(true);
    say("done");
    return 0;
}
