/*
 * Lets the user build a recipient list from the address book. The constructor splits the field's
 * text into rows, addRow appends rows for tree items, and OK joins them through chosenAddresses
 * and emits the result before closing. Rows keep an entry's id instead of a pointer, so entries
 * may be deleted while the picker is open. installAddressBookHooks connects all this to the
 * address fields, which reach the picker through a factory.
 */
#include "addressbook/AddressPicker.h"

#include "accounts/MailingList.h"
#include "addressbook/AddressBookHooks.h"
#include "addressbook/AddressBookWindow.h"
#include "contacts/Aliases.h"
#include "contacts/Contact.h"
#include "addressbook/ContactEditor.h"
#include "addressbook/ContactTreeView.h"
#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "message/AddressList.h"
#include "widgets/AddressEdit.h"
#include "widgets/Desktop.h"
#include "widgets/kQPopupMenu.h"
#include "widgets/kQTreeWidget.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>

AddressPickerItem::AddressPickerItem(kQTreeWidget *list, const QString &text, quint32 contactId)
    : kQTreeWidgetItem(list, QStringList(text)), m_contactId(contactId)
{
}

// Id 0 marks a row of plain text. Any other id is looked up at each call, so the result is null
// once the entry is gone and should not be kept.
Contact *AddressPickerItem::contact() const
{
    return m_contactId ? findContactById(m_contactId) : nullptr;
}

AddressPicker::AddressPicker(const QString &label, const QString &text, QWidget *parent)
    : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    layout->addLayout(row, 1);

    m_tree = new ContactTreeView(this, true);
    m_tree->setMinimumWidth(300);
    // Ignored width with the same stretch for both lists makes them share the space evenly,
    // whatever their contents would ask for.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    policy.setHorizontalStretch(1);
    m_tree->setSizePolicy(policy);
    row->addWidget(m_tree, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    auto *add = new QPushButton(tr("&Add ->"), this);
    auto *remove = new QPushButton(tr("&Remove"), this);
    for (QPushButton *button : {add, remove}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);

    m_chosen = new kQTreeWidget(this);
    m_chosen->addColumn(label, 400);
    m_chosen->setSortingEnabled(false);
    m_chosen->setAllColumnsShowFocus(true);
    m_chosen->setRootIsDecorated(false);
    m_chosen->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_chosen->setMinimumWidth(250);
    m_chosen->setSizePolicy(policy);
    row->addWidget(m_chosen, 1);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *bottom = new QHBoxLayout;
    auto *openBook = new QPushButton(tr("&Open Address Book"), this);
    openBook->setAutoDefault(false);
    auto *ok = new QPushButton(tr("OK"), this);
    // With auto-default off on the other buttons, Enter means OK wherever the focus is among them.
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    bottom->addWidget(openBook);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    // Blank parts are dropped. The rest get id 0, so they are handed back as typed, even if an
    // entry has the same address.
    for (const QString &part : splitAddressList(text)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            new AddressPickerItem(m_chosen, trimmed, 0);
    }

    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &AddressPicker::slotSelectContact);
    connect(m_tree, &kQTreeWidget::contextMenuRequested, this, &AddressPicker::slotShowMenu);
    connect(add, &QPushButton::clicked, this, &AddressPicker::slotAdd);
    connect(remove, &QPushButton::clicked, this, &AddressPicker::slotRemove);
    connect(ok, &QPushButton::clicked, this, &AddressPicker::slotOKClicked);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(openBook, &QPushButton::clicked, this, &AddressPicker::slotOpenAddressBook);

    setWindowTitle(tr("Select Contacts"));
    resize(760, 460);
    // Comes after resize so that a stored placement can replace the default size.
    restoreWindowGeometry(this, configRect(Cfg::WindowSizeAddressPicker),
                          configString(Cfg::WindowGeometryAddressPicker));
}

void AddressPicker::closeEvent(QCloseEvent *event)
{
    // Both OK and Cancel end in close, so the placement is kept either way. The geometry is binary
    // data and goes through Base64 to fit a string setting.
    setConfigRect(Cfg::WindowSizeAddressPicker, QRect(pos(), size()));
    setConfigString(Cfg::WindowGeometryAddressPicker,
                    QString::fromLatin1(saveGeometry().toBase64()));
    event->accept();
}

void AddressPicker::addRow(QTreeWidgetItem *item)
{
    auto *row = dynamic_cast<ContactManagerListItem *>(item);
    if (!row)
        return;
    QString text;
    quint32 id = 0;
    if (row->contactId()) {
        Contact *entry = row->contact();
        // A shared entry is replaced by the one it shows, so the row gets that entry's text and
        // id; null means the shown entry is gone.
        entry = entry ? entry->resolved() : nullptr;
        if (!entry)
            return;
        text = entry->addressText(false);
        id = entry->id();
    } else if (row->mailingList()) {
        text = mailingListAddress(row->mailingList());
    }
    // A tree row with neither a contact nor a mailing list, such as a root, leaves the text empty
    // and ends here.
    if (text.isEmpty())
        return;
    new AddressPickerItem(m_chosen, text, id);
}

// Nothing checks for duplicates: adding the same contact twice gives two rows.
void AddressPicker::slotAdd()
{
    for (QTreeWidgetItem *row : m_tree->selectedItemsInOrder())
        addRow(row);
}

void AddressPicker::slotRemove()
{
    // Deleting a tree item also takes it out of its list; selectedItems returns a separate list,
    // so the deletion does not disturb the walk.
    qDeleteAll(m_chosen->selectedItems());
}

void AddressPicker::slotSelectContact(QTreeWidgetItem *item)
{
    addRow(item);
}

QString AddressPicker::chosenAddresses() const
{
    QString text;
    for (int i = 0; i < m_chosen->topLevelItemCount(); ++i) {
        auto *row = static_cast<AddressPickerItem *>(m_chosen->topLevelItem(i));
        if (!text.isEmpty())
            text += QLatin1String(", ");
        // A row whose entry has gone since stands for its own text.
        Contact *entry = row->contact();
        // A comma in the entry's address means it holds several recipients. An entry "Team" with
        // the address "ann, bob" is handed back as its expanded members, not as "Team"; an entry
        // with a single address keeps the row's text.
        if (entry && entry->emailAddress().contains(u','))
            text += expandAliases(entry->emailAddress(), true);
        else
            text += row->text(0);
    }
    // Runs once over the joined text, not row by row.
    if (bareAddress)
        text = extractAddress(text);
    return text;
}

void AddressPicker::slotOKClicked()
{
    // Emitted while the picker still exists, since closing deletes it. Cancel closes without
    // emitting, so the caller's text stays unchanged.
    emit selectionChanged(chosenAddresses());
    close();
}

void AddressPicker::slotOpenAddressBook()
{
    showAddressBook(this);
}

void AddressPicker::slotShowMenu(QTreeWidgetItem *item)
{
    auto *row = dynamic_cast<ContactManagerListItem *>(item);
    Contact *entry = row ? row->contact() : nullptr;
    // The id is taken before the menu opens because the entry may be deleted while the menu is up.
    const quint32 id = entry ? entry->id() : 0;
    kQPopupMenu menu(this);
    menu.insertItem(tr("&Edit Contact..."), 1);
    menu.setItemEnabled(1, entry && !entry->isFolder());
    if (AddressBookHooks::runMenu(menu, QCursor::pos()) != 1)
        return;
    // Look the entry up again: the menu ran an event loop.
    entry = findContactById(id);
    if (!entry || entry->isFolder())
        return;
    // A shared entry is edited through the entry it shows, as the address
    // book window does: its own fields are empty and belong to no one.
    entry = entry->resolved();
    if (!entry)
        return;
    (new ContactEditor(entry, nullptr, this))->show();
}

void installAddressBookHooks()
{
    setAliasExpander([](const QString &text) { return expandAliases(text, true); });
    setAddressPickerFactory([](const QString &caption, const QString &addresses, bool bare,
                               QWidget *parent, std::function<void(const QString &)> chosen) {
        auto *picker = new AddressPicker(caption, addresses, parent);
        picker->bareAddress = bare;
        // With the parent as receiver, chosen is not called once the parent is destroyed; without
        // a parent the picker itself takes that role.
        QObject::connect(picker, &AddressPicker::selectionChanged,
                         parent ? static_cast<QObject *>(parent) : picker,
                         [chosen](const QString &list) { chosen(list); });
        picker->show();
        // The picker deletes itself on closing, so the caller's pointer is good only until then.
        return static_cast<QWidget *>(picker);
    });
}
