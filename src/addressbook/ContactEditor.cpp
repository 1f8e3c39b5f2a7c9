#include "addressbook/ContactEditor.h"

#include "addressbook/AddressBookWindow.h"
#include "addressbook/Contact.h"
#include "addressbook/ContactListView.h"
#include "app/TextUtils.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLineEdit>

namespace {

QString contactEditorText(const char *text)
{
    return QCoreApplication::translate("ContactEditor", text);
}

} // namespace

ContactEditor::ContactEditor(const QString &name, const QString &address,
                             const QString &organisation, QWidget *parent)
    : kQTabDialog(parent)
{
    build(name, address, organisation);
}

ContactEditor::ContactEditor(Contact *contact, QWidget *parent)
    : kQTabDialog(parent), m_contact(contact)
{
    build(contact ? contact->displayName(false) : QString(), contact ? contact->address() : QString(),
          contact ? contact->org() : QString());
}

void ContactEditor::build(const QString &name, const QString &address,
                          const QString &organisation)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(contactEditorText("Contact Properties"));
    QString words = name.trimmed();
    // A display name quoted for the header syntax ("Bar, Bo") stands for
    // the words inside the quotes.
    if (words.size() >= 2 && words.startsWith(u'"') && words.endsWith(u'"'))
        words = unquoteString(words, true);
    const qsizetype blank = words.lastIndexOf(u' ');
    const QString first = blank < 0 ? words : words.left(blank).trimmed();
    const QString last = blank < 0 ? QString() : words.mid(blank + 1);

    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    m_firstName = new QLineEdit(first, page);
    m_surname = new QLineEdit(last, page);
    m_address = new QLineEdit(address, page);
    m_organisation = new QLineEdit(organisation, page);
    form->addRow(contactEditorText("&First name:"), m_firstName);
    form->addRow(contactEditorText("&Surname:"), m_surname);
    form->addRow(contactEditorText("&E-mail address:"), m_address);
    form->addRow(contactEditorText("&Organisation:"), m_organisation);
    addTab(page, contactEditorText("General"));
    setOkButton();
    setApplyButton();
    setCancelButton();
    connect(this, &kQTabDialog::applyButtonPressed, this, &ContactEditor::slotApplyButtonPressed);
    resize(420, 220);
}

QString ContactEditor::firstName() const
{
    return m_firstName->text();
}

QString ContactEditor::surname() const
{
    return m_surname->text();
}

QString ContactEditor::address() const
{
    return m_address->text();
}

QString ContactEditor::organisation() const
{
    return m_organisation->text();
}

QString ContactEditor::fullName() const
{
    QStringList parts;
    for (const QString &part : {firstName().trimmed(), surname().trimmed()}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(u' ');
}

void ContactEditor::slotApplyButtonPressed()
{
    if (m_contact && !Contact::all().contains(m_contact))
        m_contact = nullptr;
    if (!m_contact) {
        m_contact = addContact(fullName(), address().trimmed(), organisation());
        return;
    }
    m_contact->setName(firstName().trimmed());
    m_contact->setSurname(surname().trimmed());
    m_contact->setAddress(address().trimmed());
    m_contact->setOrg(organisation());
    setContactsDirty(true);
    addressBookChanged();
    ContactListView::contactChanged(m_contact);
}
