/*
 * Runs the test program a second time under a private bus and keyring, with an environment
 * variable telling the inner run from the outer one.
 */
#include "support/KeyringSession.h"

#include "support/TestEnvironment.h"

#include <QByteArray>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {
const char sessionMarker[] = "QUILLOMAR_KEYRING_SESSION";
}

int runInsideKeyringSession(int argc, char **argv)
{
    if (qgetenv(sessionMarker) == "1")
        return -1;
    // Has to live until the child is reaped, as the session runs inside it.
    TestEnvironment environment;
    ::setenv(sessionMarker, "1", 1);
    // The shell receives the program as $0 and its arguments as $@.
    std::vector<QByteArray> words{"dbus-run-session", "--", "sh", "-c",
                                  "printf unlock | gnome-keyring-daemon --unlock "
                                  "--components=secrets >/dev/null && exec \"$0\" \"$@\""};
    for (int i = 0; i < argc; ++i)
        words.emplace_back(argv[i]);
    std::vector<char *> pointers;
    // These pointers refer into words, which must not change before execvp.
    for (QByteArray &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(pointers.front(), pointers.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
