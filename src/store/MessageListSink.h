#pragma once

#include <QtGlobal>

class Overview;

// What a load needs of the message list it fills: it hands the list the
// summaries of a group one by one and drives the list's progress indicator.
// Message lists in the windows implement it; tests and tools pass their own.
class MessageListSink
{
public:
    virtual ~MessageListSink() = default;

    // Inserts one summary; a null summary ends a fill. The list owns a
    // summary that does not belong to a group's loaded set and deletes it
    // with its row; summaries of a loaded set stay the group's.
    virtual void addMessage(Overview *summary, int flag) = 0;

    // The progress indicator of a load.
    virtual void setProgressMaximum(int maximum) { Q_UNUSED(maximum); }
    virtual void setProgressValue(int value) { Q_UNUSED(value); }
    virtual void resetProgress() { }
};
