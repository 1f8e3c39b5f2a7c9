#pragma once

// Tests of account passwords in a real Secret Service run inside a private
// session bus with an unlocked gnome-keyring:
//   dbus-run-session -- sh -c 'gnome-keyring-daemon --unlock ...; exec test'
// Called first in main: in the outer process it makes the private test
// environment (so the daemon keeps its files there), runs this program
// again inside the session and returns its exit code; inside the session
// it returns -1 and main goes on with the tests.
int runInsideKeyringSession(int argc, char **argv);
