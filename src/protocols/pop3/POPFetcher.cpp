#include "protocols/pop3/POPFetcher.h"

#include "accounts/Account.h"
#include "store/Group.h"

POPFetcher::POPFetcher(Account *account, QObject *targetGroup)
    : Fetcher(account), m_targetGroup(qobject_cast<Group *>(targetGroup))
{ }

POPFetcher::~POPFetcher() = default;

bool POPFetcher::start()
{
    return true;
}

bool POPFetcher::requestBody(QObject *, int, const QString &)
{
    return false;
}

void POPFetcher::finish() { }

bool POPFetcher::isFinished() const
{
    return state() == 3;
}

void POPFetcher::abort()
{
    fail(FetchAborted, QString(), true);
}

void POPFetcher::connectedToServer() { }
void POPFetcher::lineReceived(const QByteArray &) { }
void POPFetcher::connectionClosed() { }
void POPFetcher::responseTimedOut() { }
