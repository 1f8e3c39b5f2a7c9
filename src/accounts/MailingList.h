#pragma once

#include <QString>

class Group;

// A mailing list bound to a folder; so far only the store-wide load and save.
class MailingList
{
public:
    // So far a list is its name and the id of its folder (0 for none);
    // every list made is searched by findByGroup until it is destroyed.
    MailingList(const QString &name, int folderId);
    ~MailingList();
    MailingList(const MailingList &) = delete;
    MailingList &operator=(const MailingList &) = delete;

    QString name() const { return m_name; }
    int folderId() const { return m_folderId; }
    // The first list, in creation order, whose folder is group; null when
    // none (or for a null group).
    static MailingList *findByGroup(const Group *group);

    static bool loadAll(bool fromBackup);
    static bool saveAll(bool force);

private:
    QString m_name;
    int m_folderId = 0;
};

// The list's name; empty for null.
QString mailingListName(const MailingList *list);
