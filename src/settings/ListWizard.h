#pragma once

#include "filters/FilterSettings.h"

#include <QPointer>
#include <QWizard>

class Group;
class MailingList;

// The "New Mailing List Wizard": how the list's messages arrive (filtered
// into a new group, filtered into an existing group, or already in a group
// of their own), the criteria of its filter, its group and its posting
// address. Finish makes the list, with its own mailing-list folder and its
// filter as the handling asks, and opens the list's properties for the
// rest; Cancel makes nothing. Shown without waiting; deletes itself when it
// ends.
//
// Finish is refused, the wizard staying open, when the list would get an
// empty name (a new group is named after the address), when a filter would
// have no criterion (it would move all arriving mail into the list's
// group), or when the chosen group has gone meanwhile or holds another
// list's messages.
class ListWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId {
        StartPage = 1,
        TypePage = 2,
        FilterPage = 3,
        GroupPage = 4,
        AddressPage = 5,
        FinishPage = 6,
    };
    enum Handling {
        ExistingGroup = 1,           // no filter: the group already holds the list
        FilterIntoExistingGroup = 2,
        FilterIntoNewGroup = 3,
    };

    explicit ListWizard(QWidget *parent);

    int handling() const { return m_handling; }
    void setHandling(int handling) { m_handling = handling; }
    // The group chosen on the group page; null until then and once it is gone.
    Group *group() const;
    void setGroup(Group *group);
    QList<FilterClause> criteria() const { return m_criteria; }
    void setCriteria(const QList<FilterClause> &criteria) { m_criteria = criteria; }

    // The name the list gets for the address: the chosen group's name when
    // the list uses an existing group, else the address up to its at sign
    // (the whole address without one).
    QString listNameFor(const QString &address) const;

    // The refusal of a list that would have no name.
    static QString noNameText();

    // The list made by Finish (null before, and after the list went).
    MailingList *createdList() const;

public slots:
    // Finish: makes the list (see above), opens its editor and ends the
    // wizard; a refusal shows its message and leaves the wizard open.
    void accept() override;

private:
    // Finish's check; shows its own message.
    bool acceptable(const QString &name);

    int m_handling = FilterIntoNewGroup;
    QPointer<Group> m_group;
    QList<FilterClause> m_criteria;
    int m_createdListId = 0;
};
