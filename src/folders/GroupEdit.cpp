/*
 * Keeps a list of guarded group pointers and mirrors it into a line edit and, outside text mode, a
 * picture. The setters and the picker's answer replace m_groups and then redraw through
 * updateDisplay(). Only the picker's answer emits groupsChanged(). Typing in text mode leaves
 * m_groups as it is, so typed names are read through text().
 */
#include "folders/GroupEdit.h"

#include "folders/GroupPicker.h"
#include "store/Group.h"
#include "widgets/IconRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

GroupEdit::GroupEdit(bool single, const QList<int> &typeFilter, QWidget *parent, bool ownTypes)
    : kQHBoxWidget(parent), m_typeFilter(typeFilter), m_single(single), m_ownTypes(ownTypes)
{
    build();
}

GroupEdit::GroupEdit(bool single, bool textMode, const QList<int> &typeFilter, QWidget *parent,
                     bool ownTypes)
    : kQHBoxWidget(parent), m_typeFilter(typeFilter), m_single(single), m_textMode(textMode),
      m_ownTypes(ownTypes)
{
    build();
}

// Leaves the type filter empty, so setGroupNames() on such a field has no type to look up and
// chooses nothing.
GroupEdit::GroupEdit(bool single, QWidget *parent, bool ownTypes)
    : kQHBoxWidget(parent), m_single(single), m_ownTypes(ownTypes)
{
    build();
}

// Runs from the constructors once the mode flags are set, because m_textMode decides whether
// m_icon exists at all.
void GroupEdit::build()
{
    if (!m_textMode) {
        m_icon = new QLabel(this);
        if (const QPixmap *picture = namedPixmap(QStringLiteral("blankgroup")))
            m_icon->setPixmap(*picture);
        addWidget(m_icon);
    }
    m_nameField = new QLineEdit(this);
    m_nameField->setReadOnly(!m_textMode);
    addWidget(m_nameField, 1);
    m_button = new QPushButton(tr("Change..."), this);
    addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &GroupEdit::slotButtonPressed);
    // QLineEdit reports programmatic changes too, so updateDisplay() also leads to textChanged()
    // when the shown text differs.
    connect(m_nameField, &QLineEdit::textChanged, this, &GroupEdit::textChanged);
    setFocusProxy(m_button);
    updateDisplay();
}

Group *GroupEdit::group() const
{
    for (const QPointer<Group> &group : m_groups) {
        if (group)
            return group;
    }
    return nullptr;
}

QList<Group *> GroupEdit::groups() const
{
    QList<Group *> live;
    for (const QPointer<Group> &group : m_groups) {
        if (group)
            live.append(group);
    }
    return live;
}

QString GroupEdit::text() const
{
    return m_nameField->text();
}

void GroupEdit::setGroup(Group *group)
{
    m_groups.clear();
    if (group)
        m_groups.append(group);
    updateDisplay();
}

void GroupEdit::setGroups(const QList<Group *> &groups)
{
    m_groups.clear();
    for (Group *group : groups) {
        if (group)
            m_groups.append(group);
    }
    updateDisplay();
}

void GroupEdit::updateDisplay()
{
    const QList<Group *> chosen = groups();
    QStringList names;
    for (const Group *group : chosen)
        names.append(group->displayName(!m_ownTypes, false));
    // Null in text mode, where build() creates no picture.
    if (m_icon) {
        const QPixmap *picture = chosen.isEmpty()
                ? namedPixmap(QStringLiteral("blankgroup"))
                : chosen.first()->pixmap(m_ownTypes, QSize());
        m_icon->setPixmap(picture ? *picture : QPixmap());
    }
    const QString text = names.join(QStringLiteral(", "));
    // With nothing chosen, text() therefore returns the translated "None", not an empty string.
    m_nameField->setText(text.isEmpty() ? tr("None") : text);
}

void GroupEdit::setGroupNames(const QString &names)
{
    m_groups.clear();
    const QStringList pieces = names.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QString name = piece.trimmed();
        for (int type : std::as_const(m_typeFilter)) {
            if (Group *group = Group::findOrCreate(name, type, nullptr, false, false)) {
                m_groups.append(group);
                break;
            }
        }
    }
    // Text mode keeps the names as given, including those that matched no group; otherwise only
    // the groups found are shown.
    if (m_textMode)
        m_nameField->setText(pieces.join(QStringLiteral(", ")));
    else
        updateDisplay();
}

void GroupEdit::setFocus()
{
    m_nameField->setFocus();
}

void GroupEdit::slotButtonPressed()
{
    // The picker is shown without waiting for it: its answer arrives later through
    // slotGroupsChanged(), and it deletes itself when closed.
    auto *picker = new GroupPicker(groups(), m_typeFilter, m_single, false, this, m_ownTypes);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &GroupPicker::selectionChanged, this, &GroupEdit::slotGroupsChanged);
    picker->show();
}

void GroupEdit::slotGroupsChanged(const QList<Group *> &groups)
{
    m_groups.clear();
    for (Group *group : groups)
        m_groups.append(group);
    updateDisplay();
    emit groupsChanged(groups);
}
