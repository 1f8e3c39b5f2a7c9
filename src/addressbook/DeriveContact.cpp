#include "addressbook/DeriveContact.h"

#include "accounts/Identity.h"
#include "addressbook/Contact.h"
#include "addressbook/ContactEditor.h"
#include "app/BoxPresenter.h"
#include "message/AddressList.h"
#include "message/Message.h"
#include "widgets/MsgBox.h"

#include <QCoreApplication>

namespace {

QString deriveContactText(const char *text)
{
    return QCoreApplication::translate("DeriveContact", text);
}

void openNewContactEditor(const QString &name, const QString &address,
                          const QString &organisation, QWidget *parent)
{
    (new ContactEditor(name, address, organisation, parent))->show();
}

} // namespace

void deriveContact(const Message &message, QWidget *parent)
{
    const QString fromHeader = message.from();
    const QString replyHeader = message.replyTo();
    QString name = extractDisplayName(fromHeader, false, true);
    if (name.isEmpty())
        name = extractDisplayName(replyHeader, false, true);
    const QString replyAddress = extractAddress(replyHeader);
    const QString fromAddress = extractAddress(fromHeader);
    // A message that names no sender at all has nobody to add; saying the
    // book knows him would be wrong.
    if (replyAddress.isEmpty() && fromAddress.isEmpty())
        return;
    const QString newReply = findContactByAddress(replyAddress) ? QString() : replyAddress;
    const QString newFrom = findContactByAddress(fromAddress) ? QString() : fromAddress;

    if (newReply.isEmpty() && newFrom.isEmpty()) {
        if (MsgBox::ask(parent, deriveContactText("This contact is already in your address book"),
                        deriveContactText("&Show Me"), deriveContactText("OK"), 2)) {
            Contact *owner = findContactByAddress(replyAddress);
            if (!owner)
                owner = findContactByAddress(fromAddress);
            if (owner)
                (new ContactEditor(owner, parent))->show();
        }
        return;
    }

    QString chosen;
    if (!newReply.isEmpty() && !newFrom.isEmpty()
        && newReply.compare(newFrom, Qt::CaseInsensitive) != 0) {
        const QString question =
                deriveContactText("This message specifies a from address of '") + newFrom
                + deriveContactText("'\nand a reply address of '") + newReply
                + deriveContactText("'\nWhich do you want to add to your address book?");
        chosen = MsgBox::ask(parent, question, deriveContactText("&From Address"),
                             deriveContactText("&Reply Address"), 2)
                ? newFrom
                : newReply;
    } else {
        chosen = !newReply.isEmpty() ? newReply : newFrom;
    }
    if (name == chosen)
        name.clear();
    openNewContactEditor(name, chosen, message.organization(), parent);
}

void deriveContactFromAddress(const QString &address, QWidget *parent)
{
    openNewContactEditor(QString(), address, QString(), parent);
}

void deriveContactsFromHeader(const Message &message, const QString &headerName, QWidget *parent)
{
    const QStringList elements = splitAddressList(message.header(headerName, false, true, true));
    if (elements.isEmpty())
        return;
    bool opened = false;
    for (const QString &element : elements) {
        const QString address = extractAddress(element);
        // An element without an address (an empty group) has nothing to add.
        if (address.isEmpty() || findContactByAddress(address) || Identity::isOwnAddress(address))
            continue;
        QString name = extractDisplayName(element, false, true);
        if (name == address)
            name.clear();
        openNewContactEditor(name, address, QString(), parent);
        opened = true;
    }
    if (!opened)
        showMessage(1, deriveContactText("The selected addresses are already in your address book"),
                    parent);
}
