#pragma once

// Tells the transfer control how to make and drive the engines of each
// account type (accounts/TransferEngines.h); the start-up calls it once.
void installTransferEngines();

class Account;
class Fetcher;
enum class EngineUse;

// Connects an engine's end signals to its account's slots for that use: the
// one wiring every maker shares (tests' engines too).
void connectEngineEnds(Fetcher *engine, Account *account, EngineUse use);
