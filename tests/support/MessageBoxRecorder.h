#pragma once

#include "app/BoxPresenter.h"

#include <QList>

// Answers every message box while it lives, records what was asked, and
// gives the queued answers in order (button 1, unticked, once they run out).
class MessageBoxRecorder
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();

    void queueAnswer(int button, bool checked = false);
    const QList<MessageBoxRequest> &requests() const { return m_requests; }
    QStringList texts() const;
    // True when no box was asked for; else false, with their texts in a
    // warning so that the failing test says what it was asked.
    bool noneAsked() const;
    void clear() { m_requests.clear(); }

private:
    QList<MessageBoxRequest> m_requests;
    QList<MessageBoxAnswer> m_answers;
};
