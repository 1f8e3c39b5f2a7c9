#pragma once

#include "contacts/ContactDetails.h"

#include <QDate>
#include <QString>

// An entry as it arrives from an outside source (a vCard, another program's
// export, a directory) before it becomes an address-book entry. A plain
// value, copied freely.
struct ContactCard
{
    QString title;
    QString name;
    QString surname;
    QString address; // e-mail
    QString org;
    QString jobtitle;
    QString department;
    QString notes;
    ContactDetails home;
    ContactDetails work;
    QDate birthdate;

    // Spreads the postal lines of both blocks over the three fields: a
    // street given as one text of several lines (as the outside sources
    // often send it) fills address and address2 with its first two
    // non-empty lines and address3 with the rest, joined by ", ".
    void splitAddressLines();

    friend bool operator==(const ContactCard &, const ContactCard &) = default;
};
