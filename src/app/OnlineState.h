#pragma once

#include <functional>

// Whether the program may run transfers: the system's view of its network
// connection, combined with the user's own "work offline" choice (the option
// Online).
//
// The system cannot be switched on or offline from here; going offline is
// the program's own state only. So the option Online stands for "not
// switched to offline working": the program counts as online when Online is
// set and the system either reports a connection or cannot tell. With
// IgnoreOnlineStatus set the system is not asked and Online alone decides.

// What the system knows about its connection.
enum class SystemConnection {
    Unknown, // no way to tell (no network-information back-end)
    Connected, // some network is up, also a local one only
    Disconnected,
};

// Replaces the system's answer, for tests; an empty probe asks the system.
void setSystemConnectionProbe(std::function<SystemConnection()> probe);

// False when the system cannot tell; otherwise true, with connected set
// exactly when the system reports a connection.
[[nodiscard]] bool systemConnectedState(bool &connected);

// Tells the system that the program goes on or offline. Linux has no
// program-wide switch for that, so nothing changes outside the program.
void setSystemOnlineState(bool online);

// Asks the system to bring a connection up; true when it is up or the
// system has no such request.
bool attemptSystemConnect();

// Whether transfers may run now.
bool isOnline();

// The user switches the program on or offline: the system is told first,
// then Online is stored and the configuration marked changed (saved with the
// next save, not at once).
void setOnline(bool online);
