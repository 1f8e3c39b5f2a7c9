#pragma once

#include <QString>

#include <functional>

class Account;
class Group;
class QObject;
struct TransferError;

// What transfer control tells the windows above it: the "Errors" rows of
// "Transfer Status", the open "Transfer Errors" window, the main window's
// online indicator, the new-mail window, and the batch-file reader of the
// main window. (The engines' own rows come through
// Fetcher::setStatusRowFactory.) The windows fill these in at start-up; tests fill
// them with recorders or the real windows. An empty hook does nothing and
// answers "none" or false.
//
// A row is handed back as a QObject: deleting it removes the row from the
// window, and a row whose window went away reads as null through a QPointer.
struct TransferWindows
{
    // An account's "Errors" row, without an engine, its status reading text;
    // none while the window does not exist.
    std::function<QObject *(Account *account, const QString &text)> createErrorRow;
    // One more remembered error for the "Transfer Errors" window, when open.
    std::function<void(const TransferError &error)> addError;
    // Imports every message of a batch file into target (see readBatchFile
    // of the main window); false after its own message.
    std::function<bool(const QString &path, Group *target, bool mailFilters, bool newsFilters,
                       Account *account)>
            readBatchFile;
};

// The hooks in use; all empty until set.
const TransferWindows &transferWindows();
void setTransferWindows(const TransferWindows &windows);
