#pragma once

#include "accounts/Account.h"
#include "accounts/TransferEngines.h"
#include "protocols/Fetcher.h"

#include <QList>
#include <QPointer>

// An engine the test drives: it talks to no server; the test decides when it
// completes or fails, whether its start succeeds and whether it sits idle.
// Made through the transfer control (installControlledEngines) it is wired to
// its account exactly as the real engines are.
class ControlledFetcher : public Fetcher
{
    Q_OBJECT
public:
    ControlledFetcher(Account *account, EngineUse use);
    ~ControlledFetcher() override;

    EngineUse use() const { return m_use; }
    bool started() const { return m_started; }
    bool finishAsked() const { return m_finishAsked; }
    bool isFinished() const override { return m_idle; }
    void setIdle(bool idle) { m_idle = idle; }
    void abort() override;

    void complete(bool again = false);
    void fail(AccountFetchReason reason, const QString &text, bool fatal = true);

    // What the makers consult for the next engines of every type.
    static bool startSucceeds;
    // Engines made so far (destroyed ones read as null).
    static QList<QPointer<ControlledFetcher>> made;
    // The account id of every transfer engine that started, in order.
    static QList<int> startedTransfers;
    static QList<ControlledFetcher *> live();

protected:
    void connectedToServer() override { }
    void lineReceived(const QByteArray &) override { }
    void connectionClosed() override { }
    void responseTimedOut() override { }

private:
    friend void installControlledEngines(const QList<int> &types);
    EngineUse m_use;
    bool m_started = false;
    bool m_idle = false;
    bool m_finishAsked = false;
    bool m_ended = false;
};

// Every listed account type gets ControlledFetcher engines for every use.
void installControlledEngines(const QList<int> &types);
