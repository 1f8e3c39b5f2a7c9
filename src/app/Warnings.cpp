#include "app/Warnings.h"

#include "app/LogFile.h"
#include "app/ProductInfo.h"

#include <QSet>

#include <cstdio>

QStringList pendingWarnings;

namespace {
// Texts already written to standard error, and the texts or topics already
// given to the warnings queue.
QSet<QString> &reportedTexts()
{
    static QSet<QString> texts;
    return texts;
}

QSet<QString> &queuedKeys()
{
    static QSet<QString> keys;
    return keys;
}

int failureCount = 0;
int unattendedDepth = 0;
const char *currentTopic = nullptr;
} // namespace

void queueWarning(const QString &text)
{
    if (!pendingWarnings.contains(text))
        pendingWarnings.append(text);
}

void reportFailure(const QString &text, const char *topic)
{
    ++failureCount;
    writeGlobalLog(text);
    if (!reportedTexts().contains(text)) {
        reportedTexts().insert(text);
        // Standard error is all that is left when the windows are gone: the
        // quit sequence after SIGTERM, or a session without a display.
        std::fprintf(stderr, "%s: %s\n", productName().toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    const QString key = topic ? QLatin1String("topic:") + QLatin1String(topic) : text;
    if (queuedKeys().contains(key))
        return;
    queuedKeys().insert(key);
    queueWarning(text);
}

int reportedFailureCount()
{
    return failureCount;
}

UnattendedScope::UnattendedScope(const char *topic) : m_outerTopic(currentTopic)
{
    ++unattendedDepth;
    if (topic)
        currentTopic = topic;
}

UnattendedScope::~UnattendedScope()
{
    --unattendedDepth;
    currentTopic = m_outerTopic;
}

bool UnattendedScope::isActive()
{
    return unattendedDepth > 0;
}

const char *UnattendedScope::topic()
{
    return currentTopic;
}
