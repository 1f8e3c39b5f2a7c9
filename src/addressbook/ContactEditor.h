#pragma once

#include "widgets/kQTabDialog.h"

#include <QPointer>

class Contact;
class QLineEdit;

// "Contact Properties" of one address-book entry: first name, surname,
// e-mail address and organisation. For a new entry nothing is stored until
// Apply (or OK), whose first press adds the entry; later presses change
// it. Cancel leaves no trace. The window deletes itself when closed.
class ContactEditor : public kQTabDialog
{
    Q_OBJECT
public:
    // A new entry; the name is split at its last blank into first name and
    // surname (a quoted name loses its quotes first).
    ContactEditor(const QString &name, const QString &address, const QString &organisation,
                  QWidget *parent);
    // An existing entry.
    ContactEditor(Contact *contact, QWidget *parent);

    // The entry edited; null for a new entry before its first Apply.
    Contact *contact() const { return m_contact; }
    QString firstName() const;
    QString surname() const;
    QString address() const;
    QString organisation() const;

private slots:
    void slotApplyButtonPressed();

private:
    void build(const QString &name, const QString &address, const QString &organisation);
    QString fullName() const;

    // Entries are deleted only by clearing the whole book; a cleared book
    // leaves this pointing nowhere, so the editor checks the book first.
    Contact *m_contact = nullptr;
    QLineEdit *m_firstName = nullptr;
    QLineEdit *m_surname = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_organisation = nullptr;
};
