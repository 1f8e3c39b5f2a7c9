/*
 * Turns a fetcher's signals into state a test can query. The constructor's connections store each
 * report and message, and emit endReached() once the stored state already makes ended() true,
 * which is what wakes waitForEnd(). Nothing is ever reset, so a recorder that has seen one end
 * counts as ended from then on.
 */
#include "support/FetcherRecorder.h"

#include "protocols/Fetcher.h"
#include "store/Group.h"

#include <QEventLoop>
#include <QTimer>

FetcherRecorder::FetcherRecorder(Fetcher *fetcher)
{
    connect(fetcher, &Fetcher::fetchComplete, this, [this](Fetcher *, bool again) {
        m_completed = true;
        m_again = again;
        ++m_completions;
        emit endReached();
    });
    connect(fetcher, &Fetcher::fetchError, this,
            [this](Fetcher *, AccountFetchReason reason, const QString &text, bool fatal) {
                // Stored before the signal, so whoever wakes on endReached() finds the fatal
                // report in place.
                m_reports.append({reason, text, fatal});
                if (fatal)
                    emit endReached();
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
    // Reports are kept in order of arrival, so the first fatal one wins, here and in fatalText().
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
    // An end that came before the wait would not be signalled again, and the loop would sit until
    // the deadline.
    if (ended())
        return true;
    // The loop ends with the report itself rather than at the next poll: a
    // benchmark that waits for one transfer after another would otherwise
    // time the polling interval once per transfer.
    QEventLoop loop;
    connect(this, &FetcherRecorder::endReached, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    // Either the end or the deadline may have quit the loop; only the recorded state tells which.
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
        // A deleted message can still have its index entry, so it has to be left out here.
        if (!group->isDeleted(article, true))
            texts.append(group->messageData(article, true));
    }
    return texts;
}
