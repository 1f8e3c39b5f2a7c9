/*
 * Offers addresses found in mail for the address book by opening editors or a list; no function
 * here stores a contact itself. A sender, a mail link and a message header each have their own
 * entry point. The sender path settles on one address, asking if needed, and opens one editor. The
 * link and header paths gather NewAddress entries and hand them to offerNewAddresses, which picks
 * the kind of window by their number. Only the link path skips the look-up in the book.
 */
#include "addressbook/DeriveContact.h"

#include "accounts/Identity.h"
#include "addressbook/AddressBookImporter.h"
#include "contacts/Contact.h"
#include "addressbook/ContactEditor.h"
#include "app/BoxPresenter.h"
#include "message/AddressList.h"
#include "message/Message.h"
#include "widgets/MsgBox.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

QString deriveContactText(const char *text)
{
    return QCoreApplication::translate("DeriveContact", text);
}

// The editor is shown without waiting for it, so calls in a loop leave their windows open side by
// side.
void openNewContactEditor(const QString &name, const QString &address,
                          const QString &organisation, QWidget *parent)
{
    (new ContactEditor(name, address, organisation, parent))->show();
}

// More new addresses than this are listed to check and import at once
// instead of opening an editor window for each.
constexpr int MaxEditorsAtOnce = 5;

struct NewAddress
{
    QString name;
    QString address;
};

// Opens an editor for each address, or one selection list for many.
void offerNewAddresses(const QList<NewAddress> &addresses, QWidget *parent)
{
    if (addresses.size() <= MaxEditorsAtOnce) {
        for (const NewAddress &entry : addresses)
            openNewContactEditor(entry.name, entry.address, QString(), parent);
        return;
    }
    auto *dialog = new AddressBookImporter(parent);
    for (const NewAddress &entry : addresses) {
        ContactCard card;
        // The card keeps first names and surname apart, so the name is cut at its last blank: "One
        // Two Three" gives name "One Two" and surname "Three". A single word, or an empty name,
        // goes whole into the surname.
        const qsizetype blank = entry.name.lastIndexOf(u' ');
        card.name = blank < 0 ? QString() : entry.name.left(blank);
        card.surname = blank < 0 ? entry.name : entry.name.mid(blank + 1);
        card.address = entry.address;
        dialog->addCard(card);
    }
    dialog->show();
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
    // Empty can mean two things from here on: the header held no address, or a contact already
    // owns it. The code below needs only the other case, an address free to add.
    const QString newReply = findContactByAddress(replyAddress) ? QString() : replyAddress;
    const QString newFrom = findContactByAddress(fromAddress) ? QString() : fromAddress;

    // The return above guarantees at least one address, so both being empty means that each
    // address present has an owner.
    if (newReply.isEmpty() && newFrom.isEmpty()) {
        if (MsgBox::ask(parent, deriveContactText("This contact is already in your address book"),
                        deriveContactText("&Show Me"), deriveContactText("OK"), 2)) {
            // The owner is looked up after the box has closed, so no contact pointer is held while
            // it waits. The reply address is tried first.
            Contact *owner = findContactByAddress(replyAddress);
            if (!owner)
                owner = findContactByAddress(fromAddress);
            if (owner)
                (new ContactEditor(owner, nullptr, parent))->show();
        }
        return;
    }

    QString chosen;
    // Case is ignored, so two spellings of one address that differ only in capitals raise no
    // question.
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
    // A name that merely repeats the address is dropped, so the editor gets an empty name instead.
    if (name == chosen)
        name.clear();
    openNewContactEditor(name, chosen, message.organization(), parent);
}

QStringList mailtoAddresses(const QString &link)
{
    QString text = link.trimmed();
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        text = text.mid(7);
    // The header fields after "?" (subject, body, cc) are no address.
    const qsizetype query = text.indexOf(u'?');
    if (query >= 0)
        text.truncate(query);
    QStringList addresses;
    // Splitting comes before decoding, so an encoded comma stays inside its address:
    // "mailto:one,two%2Cthree?subject=x" loses scheme and query and yields "one" and "two,three".
    for (const QString &part : text.split(u',')) {
        const QString address = QUrl::fromPercentEncoding(part.toUtf8()).trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

void deriveContactFromAddress(const QString &address, QWidget *parent)
{
    const QStringList addresses = mailtoAddresses(address);
    // A link without any address still opens one blank editor.
    if (addresses.isEmpty()) {
        openNewContactEditor(QString(), QString(), QString(), parent);
        return;
    }
    QList<NewAddress> offered;
    for (const QString &each : addresses)
        offered.append({QString(), each});
    offerNewAddresses(offered, parent);
}

void deriveContactsFromHeader(const Message &message, const QString &headerName, QWidget *parent)
{
    const QStringList elements = splitAddressList(message.header(headerName, false, true, true));
    if (elements.isEmpty())
        return;
    QList<NewAddress> offered;
    for (const QString &element : elements) {
        const QString address = extractAddress(element);
        // An element without an address (an empty group) has nothing to add.
        if (address.isEmpty() || findContactByAddress(address) || Identity::isOwnAddress(address))
            continue;
        QString name = extractDisplayName(element, false, true);
        if (name == address)
            name.clear();
        offered.append({name, address});
    }
    if (!offered.isEmpty())
        offerNewAddresses(offered, parent);
    else
        showMessage(1, deriveContactText("The selected addresses are already in your address book"),
                    parent);
}
