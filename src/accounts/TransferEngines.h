#pragma once

#include <QtGlobal>

#include <functional>

class Account;
class Fetcher;
class Group;
class QObject;

// How the transfer control makes and drives protocol engines without
// including their headers: the engine classes include the account's header,
// so the account code reaches them only through these hooks, which the
// protocol code installs at start-up (installTransferEngines) and tests
// replace with engines they control. An account type without a maker has no
// engine: its transfers do nothing.

// What an engine is made for.
enum class EngineUse {
    Transfer, // one transfer; ends in slotFetchComplete or slotFetchError
    GroupList, // a folder or newsgroup listing; ends in slotGroupListFetched
    Lasting, // kept connected for on-demand work; ends in slotCloseFetcher*
};

struct EngineRequest
{
    EngineUse use = EngineUse::Transfer;
    Group *group = nullptr; // the target folder of a mail transfer
    Group *owner = nullptr; // the outbox of a posting news engine
    bool receive = true; // news: the engine receives as well
    bool full = false; // a listing of everything, not only new groups
    quint64 since = 0; // a news listing: groups created after this time
};

// Makes and starts the engines of one account type.
struct EngineMaker
{
    // Makes an engine owned by the account and connects its end signals to
    // the account's slots for that use; none when this type has no engine
    // for the use. Nothing is sent yet.
    std::function<Fetcher *(Account *account, const EngineRequest &request)> create;
    // Starts it; false when it could not start (it has emitted nothing).
    std::function<bool(Fetcher *engine, const EngineRequest &request)> start;
    // Asks an idle lasting engine to say goodbye to its server and end.
    std::function<void(Fetcher *engine)> finish;
};

// What the account needs of every engine, whatever its class.
struct EngineOperations
{
    std::function<QObject *(Fetcher *engine)> object;
    std::function<bool(Fetcher *engine)> isFinished;
};

void setEngineMaker(int accountType, const EngineMaker &maker);
// The maker of a type; an empty one when none was installed.
const EngineMaker &engineMaker(int accountType);
void setEngineOperations(const EngineOperations &operations);
const EngineOperations &engineOperations();
// Forgets every maker (tests start afresh).
void clearEngineMakers();
