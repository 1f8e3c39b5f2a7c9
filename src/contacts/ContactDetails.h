#pragma once

#include <QString>

// One postal and telephone block of an address-book entry; every entry has
// two, home and work. A plain value.
struct ContactDetails
{
    QString address; // first postal line
    QString address2; // second postal line
    QString address3; // third postal line
    QString town;
    QString county;
    QString postcode;
    QString country;
    QString phone;
    QString fax;
    QString mobile;
    QString url;
    QString email; // the e-mail address of this block, not the entry's own

    friend bool operator==(const ContactDetails &, const ContactDetails &) = default;
};
