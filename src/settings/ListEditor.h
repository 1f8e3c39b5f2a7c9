#pragma once

#include "filters/FilterSettings.h"
#include "widgets/kQTabDialog.h"

class FilterCriteriaList;
class Group;
class MailingList;
class Message;
class QCheckBox;
class QLineEdit;

// "Mailing List Properties" for a new list (or, after editList, an
// existing one): its name,
// posting address, subscribe and unsubscribe addresses, subject prefix and
// the criteria of the filter that will sort its mail. Nothing exists until
// Apply (or OK), whose first press creates the list's folder, its filter
// and the list; later presses rename the list and change its addresses.
// Cancel leaves no trace. The window deletes itself when closed.
class ListEditor : public kQTabDialog
{
    Q_OBJECT
public:
    explicit ListEditor(QWidget *parent);

    void setDetails(const QString &name, const QString &address, const QString &subscribe,
                    const QString &unsubscribe);
    // Shows an existing list; Apply then changes it.
    void editList(const MailingList *list);
    // Replaces the clauses shown on the "Criteria" page.
    void setCriteria(const QList<FilterClause> &clauses);
    // The clauses as the "Criteria" page shows them now.
    QList<FilterClause> criteria() const;

    // The list the window created; 0 before the first Apply.
    int listId() const { return m_listId; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QLineEdit *addressEdit() const { return m_addressEdit; }
    QLineEdit *subscribeEdit() const { return m_subscribeEdit; }
    QLineEdit *unsubscribeEdit() const { return m_unsubscribeEdit; }

private slots:
    void slotApplyButtonPressed();

private:
    int m_listId = 0;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_addressEdit = nullptr;
    QLineEdit *m_subscribeEdit = nullptr;
    QLineEdit *m_unsubscribeEdit = nullptr;
    QLineEdit *m_prefixEdit = nullptr;
    QCheckBox *m_addPrefix = nullptr;
    QCheckBox *m_removePrefix = nullptr;
    FilterCriteriaList *m_criteriaList = nullptr;
};

// A new list editor filled from the list headers of the message, shown
// without waiting.
void createListFromMessage(const Message &message, QWidget *parent);
// A list editor for the mailing list whose folder group is, shown without
// waiting; nothing when no list uses the group.
void showListEditorForGroup(Group *group, QWidget *parent);
