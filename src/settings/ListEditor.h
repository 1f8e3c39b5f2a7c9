#pragma once

#include "accounts/MailingListObserver.h"
#include "filters/FilterSettings.h"
#include "widgets/kQTabDialog.h"

class FilterCriteriaList;
class Group;
class GroupEdit;
class MailingList;
class Message;
class QCheckBox;
class QLineEdit;
class QPushButton;

// "Mailing List Properties" of one mailing list, or of a list that does not
// exist yet: its name, posting address, subscribe and unsubscribe
// addresses, the group holding its messages, its subject prefix and the
// criteria of its filter.
//
// For a new list nothing exists until the first Apply (or OK), which makes
// the list's own mailing-list folder, its filter and the list; the editor
// then edits that list, so a second Apply makes nothing more. Cancel leaves
// no trace.
//
// OK and Apply are refused, with a message and every edit kept, for an
// empty name, a filter without criteria (it would match every message and
// move all arriving mail into the list's folder), a group another list
// already uses, and a folder that cannot be renamed. Renaming a list renames
// only the mailing-list folder it owns, never a folder, mailbox, IMAP folder
// or newsgroup it was pointed at; choosing another group moves the filter's
// target with it.
//
// The editor holds its list by id: a list removed while the editor is open
// closes the editor and is never reached through it. The window deletes
// itself when closed.
class ListEditor : public kQTabDialog, private MailingListObserver
{
    Q_OBJECT
public:
    // Edits list, or collects a new list's details when list is null.
    ListEditor(MailingList *list, QWidget *parent);
    ~ListEditor() override;

    void setDetails(const QString &name, const QString &address, const QString &subscribe,
                    const QString &unsubscribe);
    // Replaces the clauses shown on the "Criteria" page.
    void setCriteria(const QList<FilterClause> &clauses);
    // The clauses as the "Criteria" page shows them now.
    QList<FilterClause> criteria() const;

    // The refusals shared with the mailing-list wizard: a list filter
    // without criteria, and a group that already holds another list's
    // messages (empty when the group is free or null).
    static QString noCriteriaText();
    static QString takenGroupText(const Group *group, const MailingList *self = nullptr);

    // The list edited; 0 before a new list's first Apply.
    int listId() const { return m_listId; }

    // The controls, for tests.
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QLineEdit *addressEdit() const { return m_addressEdit; }
    QLineEdit *subscribeEdit() const { return m_subscribeEdit; }
    QLineEdit *unsubscribeEdit() const { return m_unsubscribeEdit; }
    QLineEdit *prefixEdit() const { return m_prefixEdit; }
    QCheckBox *addPrefixBox() const { return m_addPrefix; }
    QCheckBox *removePrefixBox() const { return m_removePrefix; }
    GroupEdit *groupEdit() const { return m_group; }
    QPushButton *groupPropertiesButton() const { return m_groupProperties; }
    QWidget *criteriaPage() const { return m_criteriaPage; }
    FilterCriteriaList *criteriaList() const { return m_criteriaList; }

public slots:
    void slotApplyButtonPressed();
    void slotGroupProperties();

private:
    void mailingListRemoved(MailingList *list) override;

    // The edited list; null for a new one and once it is gone.
    MailingList *list() const;
    // Shows the list's values and enables what applies to it.
    void showList(const MailingList *list);
    // OK's and Apply's check, also run by the apply slot itself: refuses,
    // with a message, what must not be stored, and renames the list's own
    // folder first so that a refused rename leaves the list untouched.
    bool acceptable();
    bool renameOwnFolder(MailingList *list, const QString &name);
    void createList();
    void applyToList(MailingList *list);
    int flags() const;
    // A refusal: the message, and the page with the field to mend.
    bool refuse(const QString &text, QWidget *page, QWidget *field);

    int m_listId = 0;
    bool m_listGone = false;
    QWidget *m_detailsPage = nullptr;
    QWidget *m_criteriaPage = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_addressEdit = nullptr;
    QLineEdit *m_subscribeEdit = nullptr;
    QLineEdit *m_unsubscribeEdit = nullptr;
    QLineEdit *m_prefixEdit = nullptr;
    QCheckBox *m_addPrefix = nullptr;
    QCheckBox *m_removePrefix = nullptr;
    GroupEdit *m_group = nullptr;
    QPushButton *m_groupProperties = nullptr;
    FilterCriteriaList *m_criteriaList = nullptr;
};

// A new list editor filled from the list headers of the message, shown
// without waiting.
void createListFromMessage(const Message &message, QWidget *parent);
// A list editor for the mailing list whose folder group is, shown without
// waiting; nothing when no list uses the group.
void showListEditorForGroup(Group *group, QWidget *parent);
