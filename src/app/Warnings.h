#pragma once

#include <QString>
#include <QStringList>

// Warning texts queued by code that must not open a box itself (timer steps,
// socket slots, the start-up and quit sequences), oldest first; the
// one-second timer shows them.
extern QStringList pendingWarnings;

// Queues text for a warning box unless the same text already waits.
void queueWarning(const QString &text);

// A write that failed where nobody can be asked (a timer step, the quit
// sequence): the text goes to the global log every time, to standard error
// the first time this text comes in the run, and into the warnings queue
// once, so the user sees it at most once instead of a box per retry. With a
// topic (for example "store"), one queued warning stands for every failure
// of that topic in the run: a store that cannot be written is one message,
// not one per folder and file.
void reportFailure(const QString &text, const char *topic = nullptr);

// Failures reported so far in this run; the quit sequence compares it
// before and after to choose its exit code.
int reportedFailureCount();

// Marks work that runs where nobody may be asked (a timer step, a socket
// slot): while one lives, one-button boxes are not opened but their texts
// reported with reportFailure, so a failure that repeats on every retry is
// shown once, through the queue, instead of a box per retry.
// A topic given here (the innermost one counts) is passed on to
// reportFailure.
class UnattendedScope
{
public:
    explicit UnattendedScope(const char *topic = nullptr);
    ~UnattendedScope();
    UnattendedScope(const UnattendedScope &) = delete;
    UnattendedScope &operator=(const UnattendedScope &) = delete;

    static bool isActive();
    // The topic of the innermost scope that names one, or null.
    static const char *topic();

private:
    const char *m_outerTopic;
};
