#include "addressbook/AddressPicker.h"

#include "addressbook/Aliases.h"
#include "message/AddressList.h"
#include "widgets/AddressEdit.h"
#include "widgets/kQListWidget.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AddressPicker::AddressPicker(const QString &caption, const QString &addresses, QWidget *parent)
    : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Select Contacts"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(caption, this);
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    m_chosen = new kQListWidget(this);
    m_chosen->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_chosen->addItems(splitAddressList(addresses));
    layout->addWidget(m_chosen);

    auto *entryRow = new QHBoxLayout;
    m_entry = new QLineEdit(this);
    auto *add = new QPushButton(tr("&Add"), this);
    auto *remove = new QPushButton(tr("&Remove"), this);
    entryRow->addWidget(m_entry, 1);
    entryRow->addWidget(add);
    entryRow->addWidget(remove);
    layout->addLayout(entryRow);

    addOkCancelRow(layout);

    connect(add, &QPushButton::clicked, this, &AddressPicker::slotAdd);
    connect(m_entry, &QLineEdit::returnPressed, this, &AddressPicker::slotAdd);
    connect(remove, &QPushButton::clicked, this, &AddressPicker::slotRemove);
}

QString AddressPicker::chosenAddresses() const
{
    QStringList addresses;
    for (int i = 0; i < m_chosen->count(); ++i) {
        const QString text = m_chosen->item(i)->text();
        addresses.append(bareAddresses ? extractAddress(text) : text);
    }
    return addresses.join(QLatin1String(", "));
}

void AddressPicker::slotAdd()
{
    m_chosen->addItems(splitAddressList(expandAliases(m_entry->text(), true)));
    m_entry->clear();
}

void AddressPicker::slotRemove()
{
    qDeleteAll(m_chosen->selectedItems());
}

void AddressPicker::accept()
{
    emit selectionChanged(chosenAddresses());
    QDialog::accept();
}

void installAddressBookHooks()
{
    setAliasExpander([](const QString &text) { return expandAliases(text, true); });
    setAddressPickerFactory([](const QString &caption, const QString &addresses, bool bare,
                               QWidget *parent, std::function<void(const QString &)> chosen) {
        auto *picker = new AddressPicker(caption, addresses, parent);
        picker->bareAddresses = bare;
        QObject::connect(picker, &AddressPicker::selectionChanged, parent,
                         [chosen](const QString &list) { chosen(list); });
        picker->show();
        return static_cast<QWidget *>(picker);
    });
}
