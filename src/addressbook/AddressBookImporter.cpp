/*
 * Offers contact cards as checkable rows and turns the checked ones into address book entries.
 * Cards come in through addCard, which sets the initial check by looking up the address; the user
 * changes the checks, and slotImportSelected walks the rows and makes the entries. The check mark
 * is the only state that decides what gets imported.
 */
#include "addressbook/AddressBookImporter.h"

#include "contacts/Contact.h"
#include "app/Config.h"
#include "widgets/kQTreeWidget.h"
#include "widgets/kQVBoxWidget.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPushButton>

ABListViewItem::ABListViewItem(QTreeWidget *tree, const ContactCard &card)
    : kQCheckableTreeWidgetItem(tree), m_card(card)
{
}

QString ABListViewItem::text(int column) const
{
    if (column == 0) {
        // The space is added only after a first name: "Ann" and "Lee" give "Ann Lee", while a
        // surname alone gives "Lee" with no leading space.
        QString text = m_card.name;
        if (!text.isEmpty())
            text += u' ';
        text += m_card.surname;
        return text.isEmpty() ? m_card.org : text;
    }
    return column == 1 ? m_card.address : QString();
}

// Ann Lee sorts as "lee ann", or as "ann lee" with SortByFirstName. The setting is read at each
// comparison, so a change takes effect with the next sort.
QString ABListViewItem::sortKey() const
{
    if (m_card.name.isEmpty() && m_card.surname.isEmpty())
        return m_card.org.toLower();
    const QString key = configBool(Cfg::SortByFirstName)
            ? m_card.name + u' ' + m_card.surname
            : m_card.surname + u' ' + m_card.name;
    return key.toLower();
}

// The cast is unchecked, so each row compared in the list must be an ABListViewItem.
int ABListViewItem::compare(const kQTreeWidgetItem &other, int column, bool ascending) const
{
    Q_UNUSED(column);
    Q_UNUSED(ascending);
    return QString::localeAwareCompare(sortKey(),
                                       static_cast<const ABListViewItem &>(other).sortKey());
}

AddressBookImporter::AddressBookImporter(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Import Contacts"));
    auto *layout = new QVBoxLayout(this);
    topArea = new kQVBoxWidget(this);
    topArea->hide();
    layout->addWidget(topArea);

    auto *row = new QHBoxLayout;
    layout->addLayout(row, 1);
    listView = new kQTreeWidget(this);
    listView->addColumn(tr("Name"), 250);
    listView->addColumn(tr("E-mail Address"), 200);
    listView->setSortingEnabled(true);
    listView->setAllColumnsShowFocus(true);
    listView->setRootIsDecorated(false);
    listView->setMinimumWidth(400);
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    row->addWidget(listView, 1);
    auto *buttons = new QVBoxLayout;
    auto *selectAll = new QPushButton(tr("&Select All"), this);
    auto *unselectAll = new QPushButton(tr("&Unselect All"), this);
    auto *import = new QPushButton(tr("&Import Selected"), this);
    for (QPushButton *button : {selectAll, unselectAll, import}) {
        // Push buttons in a dialog are auto-default, so without this the Enter key could press one
        // of them and start an import.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    addCloseButtonRow(layout);

    connect(selectAll, &QPushButton::clicked, this, &AddressBookImporter::slotSelectAll);
    connect(unselectAll, &QPushButton::clicked, this, &AddressBookImporter::slotUnselectAll);
    connect(import, &QPushButton::clicked, this, &AddressBookImporter::slotImportSelected);
    listView->sortItems(0, Qt::AscendingOrder);
    resize(640, 400);
}

ABListViewItem *AddressBookImporter::addCard(const ContactCard &card)
{
    auto *row = new ABListViewItem(listView, card);
    // Only existing entries are consulted, not other rows: two new cards with the same address
    // both start checked.
    row->setChecked(findContactByAddress(card.address) == nullptr);
    return row;
}

void AddressBookImporter::slotSelectAll()
{
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        if (auto *row = dynamic_cast<ABListViewItem *>(listView->topLevelItem(i)))
            row->setChecked(true);
    }
}

void AddressBookImporter::slotUnselectAll()
{
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        if (auto *row = dynamic_cast<ABListViewItem *>(listView->topLevelItem(i)))
            row->setChecked(false);
    }
}

void AddressBookImporter::slotImportSelected()
{
    for (int i = 0; i < listView->topLevelItemCount(); ++i) {
        auto *row = dynamic_cast<ABListViewItem *>(listView->topLevelItem(i));
        // The address is not looked up again here, so a row the user checked by hand is imported
        // even when an entry already owns its address.
        if (!row || !row->isChecked())
            continue;
        // The entry spreads the card's postal lines itself.
        new Contact(row->card());
        // The row stays in the list unchecked, so pressing the button again does not import the
        // same card twice.
        row->setChecked(false);
    }
}
