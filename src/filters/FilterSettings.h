#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Group;

// One test of a filter: how it joins the clauses before it, what it looks
// at, how it compares and with what. Codes outside the keyword tables are 0.
struct FilterClause
{
    int conjunction = 0; // 1 And, 2 Or
    QString field;       // a header name or a pseudo-field ("Group", "Body", ...)
    int op = 0;          // 1 .. 10, see FilterTables.h
    QString value;

    friend bool operator==(const FilterClause &, const FilterClause &) = default;
};

// One thing a matching filter does: a kind from 1 to 25 and its arguments,
// of which every kind reads the first only.
struct FilterAction
{
    int kind = 0;
    QStringList arguments;

    // The first argument, empty without one.
    QString argument() const { return arguments.isEmpty() ? QString() : arguments.constFirst(); }

    friend bool operator==(const FilterAction &, const FilterAction &) = default;
};

// The editable part of a filter, copied out, edited and copied back whole.
class FilterSettings
{
public:
    enum Flag : quint32 {
        FilterLog = 0x1,
        FilterMailingList = 0x2,
        FilterReceivingMail = 0x4,
        FilterReceivingNews = 0x8,
        FilterTidying = 0x10,
        FilterAllowOthers = 0x20,
        FilterSendingMail = 0x40,
        FilterSendingNews = 0x80,
        FilterOpeningGroups = 0x100,
        FilterDisabled = 0x200,
        FilterAllowJunk = 0x400,
        FilterLockedMessages = 0x800,
    };

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString schedule() const { return m_schedule; }
    void setSchedule(const QString &schedule) { m_schedule = schedule; }
    QList<FilterClause> criteria() const { return m_criteria; }
    void setCriteria(const QList<FilterClause> &criteria) { m_criteria = criteria; }
    QList<FilterAction> actions() const { return m_actions; }
    void setActions(const QList<FilterAction> &actions) { m_actions = actions; }
    int expiryKind() const { return m_expiryKind; }
    void setExpiryKind(int kind) { m_expiryKind = kind; }
    int intervalUnit() const { return m_intervalUnit; }
    void setIntervalUnit(int unit) { m_intervalUnit = unit; }
    int age() const { return m_age; }
    void setAge(int age) { m_age = age; }
    QList<int> openGroupIds() const { return m_openGroupIds; }
    void setOpenGroupIds(const QList<int> &ids) { m_openGroupIds = ids; }
    // The groups of the open-group ids that still exist, in list order.
    QList<Group *> openGroups() const;
    // Replaces the ids by those of the groups and marks the filters file
    // changed.
    void setOpenGroups(const QList<Group *> &groups);
    quint32 flags() const { return m_flags; }
    void setFlags(quint32 flags) { m_flags = flags; }
    bool hasFlag(quint32 mask) const { return (m_flags & mask) != 0; }
    // Leaves the file's changed mark to the caller.
    void setFlag(quint32 mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }

private:
    QString m_name;
    QString m_schedule;
    QList<FilterClause> m_criteria;
    QList<FilterAction> m_actions;
    int m_expiryKind = 0;
    int m_intervalUnit = 0;
    int m_age = 0;
    QList<int> m_openGroupIds;
    quint32 m_flags = 0;
};
