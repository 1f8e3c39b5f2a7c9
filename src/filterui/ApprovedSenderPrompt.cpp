#include "filterui/ApprovedSenderPrompt.h"

#include "app/BoxPresenter.h"
#include "filters/JunkAddress.h"
#include "message/AddressList.h"
#include "message/Message.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>

namespace {

QString approvedSenderText(const char *text)
{
    return QCoreApplication::translate("ApprovedSenderPrompt", text);
}

} // namespace

bool addApprovedAddress(const QString &text, bool own, QWidget *parent)
{
    bool ok = false;
    const QString answer =
            QInputDialog::getText(parent, approvedSenderText("Add New Address"),
                                  approvedSenderText("E-mail Address:"), QLineEdit::Normal, text,
                                  &ok);
    if (!ok || answer.isEmpty())
        return false;
    if (!JunkAddress::create(answer, own, true, false)) {
        // The address came from a message or was typed with a control
        // character in it; the senders file has no way to keep it.
        showWarning(approvedSenderText("The address '%1' cannot be added to the list")
                            .arg(answer),
                    parent);
        return false;
    }
    return true;
}

bool isLiteralAddress(QStringView address)
{
    if (!address.contains(u'@'))
        return false;
    for (const QChar c : address) {
        if (c == u'*' || c == u'?' || c == u'[')
            return false;
    }
    return true;
}

bool approveSenderAddress(const QString &address, QWidget *parent)
{
    if (address.isEmpty())
        return false;
    // The address came from someone else's message or link: as a pattern
    // ("*" from a From of "<*>") it would let every sender through.
    if (!isLiteralAddress(address)) {
        showMessage(1,
                    approvedSenderText("'%1' is not a single e-mail address and cannot be "
                                       "approved from here; patterns can be entered in the junk "
                                       "mail filtering window")
                            .arg(address),
                    parent);
        return false;
    }
    return addApprovedAddress(address, false, parent);
}

bool approveSender(const Message &message, QWidget *parent)
{
    return approveSenderAddress(extractAddress(message.from(), false), parent);
}
