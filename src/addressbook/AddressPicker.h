#pragma once

#include "widgets/kQDialog.h"

class QLineEdit;
class kQListWidget;

// "Select Contacts": the chosen addresses under the caption, one a row, with
// a field to add more and a button to drop the selected ones. OK hands the
// list back joined by ", " (bare addresses when asked) and closes. Shown
// without waiting; deleted when closed.
class AddressPicker : public kQDialog
{
    Q_OBJECT
public:
    AddressPicker(const QString &caption, const QString &addresses, QWidget *parent);

    bool bareAddresses = false;
    // The list OK would hand back.
    QString chosenAddresses() const;
    kQListWidget *chosenList() const { return m_chosen; }

signals:
    void selectionChanged(const QString &addresses);

public slots:
    void accept() override;

private slots:
    void slotAdd();
    void slotRemove();

private:
    kQListWidget *m_chosen;
    QLineEdit *m_entry;
};

// Lets the address fields expand aliases and open this picker.
void installAddressBookHooks();
