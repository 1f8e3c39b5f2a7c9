/*
 * Puts engines driven by the test in place of the real ones. installControlledEngines() registers
 * one maker for each given type; it builds an engine, wires it to its account, answers its start
 * from startSucceeds and completes it when asked to finish. The static lists gather engines and
 * started transfers from one test to the next until a test clears them.
 */
#include "support/ControlledFetcher.h"

#include "protocols/TransferEngineMakers.h"

bool ControlledFetcher::startSucceeds = true;
QList<QPointer<ControlledFetcher>> ControlledFetcher::made;
QList<int> ControlledFetcher::startedTransfers;

ControlledFetcher::ControlledFetcher(Account *account, EngineUse use)
    : Fetcher(account), m_use(use)
{
    made.append(this);
}

ControlledFetcher::~ControlledFetcher() = default;

void ControlledFetcher::abort()
{
    fail(FetchAborted, QString(), true);
}

void ControlledFetcher::complete(bool again)
{
    if (m_ended)
        return;
    // Set before the signal, so a slot that calls complete() or abort() in turn finds the engine
    // ended and no second end is reported.
    m_ended = true;
    emit fetchComplete(this, again);
}

void ControlledFetcher::fail(AccountFetchReason reason, const QString &text, bool fatal)
{
    if (m_ended)
        return;
    // A non-fatal error leaves the engine open: it stays in live() and can still complete or fail.
    m_ended = fatal;
    emit fetchError(this, reason, text, fatal);
}

QList<ControlledFetcher *> ControlledFetcher::live()
{
    QList<ControlledFetcher *> engines;
    for (const QPointer<ControlledFetcher> &engine : std::as_const(made)) {
        if (engine && !engine->m_ended)
            engines.append(engine.data());
    }
    return engines;
}

void installControlledEngines(const QList<int> &types)
{
    installTransferEngines();
    EngineMaker maker;
    maker.create = [](Account *account, const EngineRequest &request) -> Fetcher * {
        auto *engine = new ControlledFetcher(account, request.use);
        connectEngineEnds(engine, account, request.use);
        return engine;
    };
    maker.start = [](Fetcher *engine, const EngineRequest &) {
        auto *controlled = static_cast<ControlledFetcher *>(engine);
        // Read at the start, not at creation, so a test can change startSucceeds between the two.
        controlled->m_started = ControlledFetcher::startSucceeds;
        if (controlled->m_started && controlled->use() == EngineUse::Transfer
            && controlled->account())
            ControlledFetcher::startedTransfers.append(controlled->account()->id());
        return controlled->m_started;
    };
    maker.finish = [](Fetcher *engine) {
        auto *controlled = static_cast<ControlledFetcher *>(engine);
        controlled->m_finishAsked = true;
        controlled->complete(false);
    };
    for (int type : types)
        setEngineMaker(type, maker);
}
