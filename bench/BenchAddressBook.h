#pragma once

// The generated address book the address-book benchmarks share: N entries
// (2% folders, 1% shared entries, every seventh person filed in a folder),
// with aliases and both detail blocks filled.

#include "contacts/Contact.h"

#include <QList>
#include <QString>

inline QString addressOf(int i)
{
    return QStringLiteral("person%1@host%2.example.org").arg(i).arg(i % 97);
}

inline void generateBook(int count)
{
    Contact::clearAll();
    setLastContactId(0);
    QList<Contact *> folders;
    for (int i = 0; i < count; ++i) {
        if (i % 50 == 0) {
            folders.append(new Contact(QStringLiteral("Folder %1").arg(i)));
            continue;
        }
        if (i % 100 == 1 && i > 2) {
            new Contact(quint32(i - 1)); // shares the entry before it
            continue;
        }
        ContactDetails home;
        home.address = QStringLiteral("%1 High Street").arg(i);
        home.town = QStringLiteral("Town %1").arg(i % 300);
        home.phone = QStringLiteral("+44 20 %1").arg(i);
        ContactDetails work = home;
        work.address = QStringLiteral("Unit %1, Park").arg(i % 40);
        Contact *c = new Contact(0, QString(), QStringLiteral("First%1").arg(i),
                                 QStringLiteral("Surname%1").arg(i), addressOf(i),
                                 QStringLiteral("Org %1").arg(i % 500),
                                 QStringLiteral("nick%1").arg(i), 0, QString(), home, work,
                                 QString(), QString(), QString(), 0, QDate(), QString());
        if (!folders.isEmpty() && i % 7 == 0)
            c->setParent(folders.at(i % folders.size()), false);
    }
}

