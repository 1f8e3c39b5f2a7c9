#pragma once

#include "accounts/AccountFetchReason.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class Fetcher;
class Group;

// Records what a protocol engine reports, in place of its account's slots,
// and waits for its final report.
class FetcherRecorder : public QObject
{
    Q_OBJECT
public:
    struct Report
    {
        AccountFetchReason reason = FetchReasonNone;
        QString text;
        bool fatal = false;
    };

    explicit FetcherRecorder(Fetcher *fetcher);

    // Runs the event loop until fetchComplete or a fatal fetchError, at most
    // timeoutMs; true when one came.
    bool waitForEnd(int timeoutMs = 30000);
    bool ended() const { return m_completed || hasFatal(); }
    bool completed() const { return m_completed; }
    int completions() const { return m_completions; }
    // What the last fetchComplete said: the account should start another
    // transfer.
    bool again() const { return m_again; }
    bool hasFatal() const;
    QList<Report> reports() const { return m_reports; }
    // The reason of the fatal report; FetchReasonNone when there is none.
    AccountFetchReason fatalReason() const;
    QString fatalText() const;

    struct Fetched
    {
        Group *group = nullptr;
        int article = 0;
        QByteArray text;
    };
    QList<Fetched> fetched() const { return m_fetched; }

signals:
    // fetchComplete or a fatal fetchError arrived.
    void endReached();

private:
    bool m_completed = false;
    int m_completions = 0;
    bool m_again = false;
    QList<Report> m_reports;
    QList<Fetched> m_fetched;
};

// The texts of a group's messages, by ascending article number.
QList<QByteArray> groupMessageTexts(Group *group);
// The same without the entries of messages that left the group (deleted
// or moved away but still in the index until it is compacted).
QList<QByteArray> liveMessageTexts(Group *group);
