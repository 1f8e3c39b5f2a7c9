#pragma once

#include <QtGlobal>

// Reads "Filters"; false only after its own message.
bool loadFilters(bool fromBackup);
// Writes "Filters" when it changed.
bool saveFilters();

class Group;
class Message;

// Runs the enabled filters of one direction over a message. They may change
// the target group (another group, the junk folder, or null when a filter
// disposed of the message) and the message's read, replied, flagged, score
// and identity; learn tells whether the junk classifier is to learn from
// it. False when a filter action failed. No filters exist yet: the target
// stays and nothing is learnt.
bool applyFilters(Message &message, Group *&target, bool sending, bool mail, bool news,
                  bool *learn = nullptr);

// Runs every enabled filter marked for opening groups whose schedule passes
// and whose group list holds the group; mode is the message list's view
// mode. False when an action failed. No filters exist yet: nothing runs.
bool applyOpenGroupFilters(Group *group, int mode);

// Runs every enabled filter marked for tidying whose schedule passes over the
// group being tidied, with the tidy's cut-off time (seconds since 1970).
// False when an action failed. No filters exist yet: nothing runs.
bool applyTidyFilters(Group *group, qint64 cutoff);
