#pragma once

#include "widgets/kQHBoxWidget.h"

#include <QList>
#include <QPointer>

class Group;
class QLabel;
class QLineEdit;
class QPushButton;

// A form field holding one or several folders: their names (and the first
// one's picture) and a "Change..." button that opens a folder picker. In
// text mode the names can be typed and there is no picture. The chosen
// groups are held by guarded pointers: a group deleted meanwhile simply
// drops out of what the field hands back.
Q_MOC_INCLUDE("store/Group.h")

class GroupEdit : public kQHBoxWidget
{
    Q_OBJECT
public:
    GroupEdit(bool single, const QList<int> &typeFilter, QWidget *parent, bool ownTypes);
    GroupEdit(bool single, bool textMode, const QList<int> &typeFilter, QWidget *parent,
              bool ownTypes);
    GroupEdit(bool single, QWidget *parent, bool ownTypes);

    // The first chosen group that still exists, or null.
    Group *group() const;
    // The chosen groups that still exist.
    QList<Group *> groups() const;
    // The choice becomes that one group (none for null); no signal.
    void setGroup(Group *group);
    // The choice becomes these groups, in this order; no signal.
    void setGroups(const QList<Group *> &groups);
    // Chooses groups by name: pieces between commas, trimmed, each looked
    // up by the type filter's types in order; a name found for no type is
    // dropped.
    void setGroupNames(const QString &names);
    void updateDisplay();
    QString text() const;
    QLineEdit *nameField() const { return m_nameField; }
    QPushButton *changeButton() const { return m_button; }

public slots:
    void setFocus();

signals:
    void groupsChanged(const QList<Group *> &groups);
    void textChanged(const QString &text);

private slots:
    void slotButtonPressed();
    void slotGroupsChanged(const QList<Group *> &groups);

private:
    void build();

    QLabel *m_icon = nullptr;
    QLineEdit *m_nameField = nullptr;
    QPushButton *m_button = nullptr;
    QList<QPointer<Group>> m_groups;
    QList<int> m_typeFilter;
    bool m_single = true;
    bool m_textMode = false;
    bool m_ownTypes = false;
};
