#pragma once

#include <QObject>
#include <QTimer>

class OutgoingMessage;

// Saves a compose window's message as a draft every SendAutoSaveInterval
// seconds, quietly: no box opens, the modified mark and the keep-draft
// choice stay as they are, and each save replaces the window's previous
// draft. A save that comes while a send or a manual draft save is under
// way waits for the next turn. Setting the interval to 0 ends the autosave
// after its next run.
class DraftAutosave : public QObject
{
    Q_OBJECT
public:
    // message is not owned and must outlive this object. Nothing starts
    // while SendAutoSaveInterval is 0.
    explicit DraftAutosave(OutgoingMessage *message, QObject *parent = nullptr);

    bool isActive() const { return m_timer.isActive(); }
    // Milliseconds until the next save; -1 when none is due.
    int remainingTime() const { return m_timer.remainingTime(); }

public slots:
    // One autosave, then the timer for the next.
    void slotTimeout();

signals:
    // A draft was stored under article.
    void saved(int article);

private:
    void restart();

    OutgoingMessage *m_message;
    QTimer m_timer;
};
