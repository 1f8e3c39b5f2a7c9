// Transfer errors: each engine report becomes one sentence that goes to the
// account's log, the warning queue, the account's error list and the
// transfer windows.

#include "accounts/Account.h"
#include "accounts/AccountObserver.h"
#include "accounts/AccountRegistry.h"
#include "accounts/TransferWindows.h"
#include "app/Config.h"
#include "app/Warnings.h"

#include <QCoreApplication>

QString Account::errorSentence(int reason, const QString &accountName, const QString &text)
{
    const char *form = nullptr;
    bool withText = true;
    switch (reason) {
    case FetchConnectFailed:
        form = QT_TRANSLATE_NOOP("Account", "Unable to connect to account '%1':\n\n%2");
        break;
    case FetchServiceUnavailable:
        form = QT_TRANSLATE_NOOP("Account", "Service unavailable for account '%1':\n\n%2");
        break;
    case FetchUnexpectedResponse:
    case FetchUnexpectedResponse8:
    case FetchNoSuchMessage:
        form = QT_TRANSLATE_NOOP("Account",
                                 "Unexpected response received from account '%1':\n\n%2");
        break;
    case FetchCompletedWithErrors:
        form = QT_TRANSLATE_NOOP("Account", "Account '%1' completed transfer with errors:\n\n%2");
        break;
    case FetchLoginRefused:
        form = QT_TRANSLATE_NOOP("Account", "Unable to login to account '%1':\n\n%2");
        break;
    case FetchTimedOut:
        form = QT_TRANSLATE_NOOP("Account", "Account '%1' has timed out");
        withText = false;
        break;
    case FetchServerError:
        form = QT_TRANSLATE_NOOP("Account", "Error received from account '%1':\n\n%2");
        break;
    case FetchConnectionClosed:
        form = QT_TRANSLATE_NOOP("Account", "Account '%1' closed connection unexpectedly");
        withText = false;
        break;
    default:
        return QString(); // 0 to 2 and unknown codes carry no sentence
    }
    const QString sentence = QCoreApplication::translate("Account", form);
    // Both arguments in one substitution: a "%2" inside the account's name
    // must not be filled with the server's text.
    return withText ? sentence.arg(accountName, text) : sentence.arg(accountName);
}

void Account::reportError(AccountFetchReason reason, const QString &text)
{
    const QString sentence = errorSentence(reason, name(), text);
    if (sentence.isEmpty())
        return;
    // Account::log also copies the line to the global log when asked to.
    log(sentence);
    // Whatever else happens to the report, the windows say at once that
    // the transfer failed and why, not only in a list nobody has open.
    AccountObserver::notifyTransferFailed(this, sentence.simplified());
    if (reason == FetchLoginRefused)
        m_loginKnown = false;
    // The boxes are shown by the next timer tick, never from here: this runs
    // inside an engine's socket slot.
    if (reason == FetchServerError) {
        // The server's own words are always shown and not remembered.
        pendingWarnings.append(sentence);
        return;
    }
    if (!configBool(Cfg::SilentTransferErrors))
        pendingWarnings.append(sentence);
    const TransferWindows &windows = transferWindows();
    if (!m_errorRow && windows.createErrorRow)
        m_errorRow = windows.createErrorRow(this, QCoreApplication::translate("Account", "Errors"));
    m_transferErrors.append(TransferError(this, sentence));
    if (windows.addError)
        windows.addError(m_transferErrors.constLast());
    updateTransferCounts();
}

bool Account::hasErrors()
{
    for (const Account *account : AccountRegistry::instance().accounts) {
        if (!account->m_transferErrors.isEmpty())
            return true;
    }
    return false;
}

QList<TransferError> Account::allErrors()
{
    QList<TransferError> errors;
    for (const Account *account : AccountRegistry::instance().accounts)
        errors.append(account->m_transferErrors);
    return errors;
}

void Account::clearAllErrors()
{
    for (Account *account : AccountRegistry::instance().accounts) {
        delete account->m_errorRow.data();
        account->m_errorRow = nullptr;
        account->m_transferErrors.clear();
    }
    updateTransferCounts();
}
