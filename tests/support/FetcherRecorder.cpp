#include "support/FetcherRecorder.h"

#include "protocols/Fetcher.h"
#include "store/Group.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

FetcherRecorder::FetcherRecorder(Fetcher *fetcher)
{
    connect(fetcher, &Fetcher::fetchComplete, this, [this](Fetcher *, bool) {
        m_completed = true;
        ++m_completions;
    });
    connect(fetcher, &Fetcher::fetchError, this,
            [this](Fetcher *, AccountFetchReason reason, const QString &text, bool fatal) {
                m_reports.append({reason, text, fatal});
            });
    connect(fetcher, &Fetcher::messageFetched, this,
            [this](Group *group, int article, QByteArray &text) {
                m_fetched.append({group, article, text});
            });
}

bool FetcherRecorder::hasFatal() const
{
    for (const Report &report : m_reports) {
        if (report.fatal)
            return true;
    }
    return false;
}

AccountFetchReason FetcherRecorder::fatalReason() const
{
    for (const Report &report : m_reports) {
        if (report.fatal)
            return report.reason;
    }
    return FetchReasonNone;
}

QString FetcherRecorder::fatalText() const
{
    for (const Report &report : m_reports) {
        if (report.fatal)
            return report.text;
    }
    return QString();
}

bool FetcherRecorder::waitForEnd(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ended() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return ended();
}

QList<QByteArray> groupMessageTexts(Group *group)
{
    QList<QByteArray> texts;
    if (!group)
        return texts;
    for (int article : group->allArticles())
        texts.append(group->messageData(article, true));
    return texts;
}

QList<QByteArray> liveMessageTexts(Group *group)
{
    QList<QByteArray> texts;
    if (!group)
        return texts;
    for (int article : group->allArticles()) {
        if (!group->isDeleted(article, true))
            texts.append(group->messageData(article, true));
    }
    return texts;
}
