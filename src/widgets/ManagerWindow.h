#pragma once

#include "widgets/kQDialog.h"

#include <QStringList>
#include <QVariant>

#include <functional>

class QPushButton;
class QTreeWidget;
class QVBoxLayout;

// A non-modal window that lists the items of one kind (accounts,
// identities, mailing lists, contacts, filters, templates) and offers
// buttons acting on them. Each manager keeps a single instance, fills it
// from its own registry and refreshes it when that registry reports a
// change. Texts are shown as plain text: names may come from servers or
// messages.
class ManagerWindow : public kQDialog
{
    Q_OBJECT
public:
    struct Row
    {
        QStringList cells;
        // What the buttons are given for the row: an id or a name that stays
        // valid after the registry changed, never a pointer into it.
        QVariant key;
    };
    using RowSource = std::function<QList<Row>()>;
    using Action = std::function<void(const QVariant &key)>;

    ManagerWindow(const QString &title, const QStringList &headers, RowSource rows,
                  QWidget *parent = nullptr);

    // A button below the list; when needsItem it is enabled only while a
    // row is current and gets that row's key, else it gets a null key.
    QPushButton *addButton(const QString &text, Action action, bool needsItem);
    // Double-clicking a row runs this action with its key.
    void setActivateAction(Action action) { m_activate = std::move(action); }

    // Reads the rows again, keeping the current row when its key remains.
    void refresh();
    QVariant currentKey() const;
    QTreeWidget *list() const { return m_list; }

    // Shows, un-minimises, raises and focuses the window.
    void present();

private:
    void updateButtons();

    QTreeWidget *m_list = nullptr;
    QVBoxLayout *m_buttons = nullptr;
    RowSource m_rows;
    Action m_activate;
    QList<QPair<QPushButton *, bool>> m_buttonNeeds;
};
