/*
 * Installs a message box handler that stores each request and returns a prepared answer in place
 * of a user's.
 */
#include "support/MessageBoxRecorder.h"

#include <QtDebug>

MessageBoxRecorder::MessageBoxRecorder()
{
    // The handler captures this, so the destructor has to remove it before the lists go away.
    setMessageBoxHandler([this](const MessageBoxRequest &request) {
        m_requests.append(request);
        // Requests beyond the queued answers still get recorded.
        if (m_answers.isEmpty())
            return MessageBoxAnswer{1, false};
        return m_answers.takeFirst();
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    setMessageBoxHandler({});
}

void MessageBoxRecorder::queueAnswer(int button, bool checked)
{
    m_answers.append(MessageBoxAnswer{button, checked});
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList list;
    for (const MessageBoxRequest &request : m_requests)
        list.append(request.text);
    return list;
}

bool MessageBoxRecorder::noneAsked() const
{
    if (m_requests.isEmpty())
        return true;
    qWarning() << "boxes:" << texts();
    return false;
}
