#include "composer/BounceWindow.h"

#include "accounts/Account.h"
#include "composer/OutboxEntry.h"
#include "filters/AutomaticAnswers.h"
#include "message/Message.h"

BounceWindow::BounceWindow(const Message &message, const QString &resendTo, bool automatic)
{
    if (!automatic)
        return;
    bounce(message, resendTo);
    deleteLater();
}

BounceWindow::~BounceWindow() = default;

int BounceWindow::bounce(const Message &message, const QString &resendTo)
{
    // The built bounce carries the resend address as its whole envelope and
    // none of the original's private headers.
    const QByteArray bytes = AutomaticAnswers::build(AutomaticAnswers::Bounce, message, resendTo);
    Account *account = Account::defaultSMTPAccount();
    const int article = OutboxEntry::queue(bytes, account, false);
    if (article > 0)
        account->transfer(true, false);
    return article;
}
