#include "composer/DraftAutosave.h"

#include "app/Config.h"
#include "outgoing/OutgoingMessage.h"
#include "store/Group.h"

DraftAutosave::DraftAutosave(OutgoingMessage *message, QObject *parent)
    : QObject(parent), m_message(message)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DraftAutosave::slotTimeout);
    restart();
}

void DraftAutosave::slotTimeout()
{
    // A send or a draft save waiting on a question must not find its draft
    // chain changed underneath it.
    if (m_message && !m_message->busy && Group::drafts()) {
        if (const int article = m_message->saveDraft(true); article > 0)
            emit saved(article);
    }
    restart();
}

void DraftAutosave::restart()
{
    const int seconds = configInt(Cfg::SendAutoSaveInterval);
    if (seconds > 0)
        m_timer.start(seconds * 1000);
    else
        m_timer.stop();
}
