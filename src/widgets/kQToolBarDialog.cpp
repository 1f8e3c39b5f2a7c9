/*
 * Lets the user edit the items of several toolbars, one at a time, as rows of a list. Picking a
 * toolbar turns its code string into rows numbered from 1. Adding appends a row, moving swaps two
 * numbers, and a new sort then brings the rows into number order. codeString() reads the rows back
 * from top to bottom. The shown toolbar's edits live only in the list until slotSelectToolbar() or
 * accept() writes them into m_toolbars, so both do that before going on. Only accept() emits the
 * map; cancelling drops it.
 */
#include "widgets/kQToolBarDialog.h"

#include "widgets/kQTreeWidget.h"
#include "widgets/kQWindowLine.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

kQToolBarActionListItem::kQToolBarActionListItem(QTreeWidget *tree, int order, QAction *action,
                                                 char code)
    : kQTreeWidgetItem(tree), m_order(order), m_action(action), m_code(code)
{
}

// Strips the marks a menu needs but a list does not, so an action named "&Save As..." shows as
// "Save As". A separator has no action and yields an empty text.
QString kQToolBarActionListItem::text(int column) const
{
    if (column != 0 || !m_action)
        return QString();
    QString text = m_action->text();
    text.remove(QLatin1Char('&'));
    text.remove(QLatin1String("..."));
    return text;
}

QIcon kQToolBarActionListItem::icon(int column) const
{
    return column == 0 && m_action ? m_action->icon() : QIcon();
}

// Action rows return an empty brush and so keep the view's normal background. The tree is checked
// too because the colour is taken from its palette.
QBrush kQToolBarActionListItem::background(int column) const
{
    Q_UNUSED(column);
    if (m_action || !treeWidget())
        return QBrush();
    // A separator shows as an empty band in the window colour.
    return treeWidget()->palette().window();
}

int kQToolBarActionListItem::compare(const kQTreeWidgetItem &other, int column,
                                     bool ascending) const
{
    // Orders 3 and 5 give -2, so the row with 3 comes first. The cast relies on both lists holding
    // kQToolBarActionListItem rows only. Order 0 falls through to the comparison by text.
    if (m_order != 0)
        return m_order - static_cast<const kQToolBarActionListItem &>(other).m_order;
    return kQTreeWidgetItem::compare(other, column, ascending);
}

namespace {

kQTreeWidget *makeList(const QString &heading, QWidget *parent)
{
    auto *list = new kQTreeWidget(parent);
    list->addColumn(heading, 200);
    list->setSortingEnabled(true);
    list->setAllColumnsShowFocus(true);
    list->setRootIsDecorated(false);
    // slotAdd(), slotRemove() and swapWithNeighbour() act on the first selected row they find and
    // then return, which is enough only while a list can have one selected row.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumWidth(200);
    return list;
}

} // namespace

kQToolBarDialog::kQToolBarDialog(const QMap<QString, QString> &toolbars, const QString &first,
                                 const QList<ToolBarAction> &actions, QWidget *parent)
    : kQDialog(parent), m_toolbars(toolbars), m_actions(actions)
{
    // The dialog must therefore be created with new, and its pointer must not be used once it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);

    auto *chooserRow = new QHBoxLayout;
    auto *label = new QLabel(tr("&Toolbar:"), this);
    m_chooser = new QComboBox(this);
    m_chooser->setEditable(false);
    label->setBuddy(m_chooser);
    chooserRow->addWidget(label, 0);
    chooserRow->addWidget(m_chooser, 1);
    layout->addLayout(chooserRow);
    layout->addWidget(new kQWindowLine(this));

    auto *lists = new QHBoxLayout;
    m_available = makeList(tr("Available Actions"), this);
    m_selected = makeList(tr("Selected Actions"), this);
    auto *buttons = new QVBoxLayout;
    m_add = new QPushButton(tr("&Add ->"), this);
    auto *addSeparator = new QPushButton(tr("Add &Separator ->"), this);
    m_remove = new QPushButton(tr("&Remove"), this);
    m_moveUp = new QPushButton(tr("Move &Up"), this);
    m_moveDown = new QPushButton(tr("Move &Down"), this);
    buttons->addStretch(4);
    buttons->addWidget(m_add);
    buttons->addWidget(addSeparator);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(m_moveUp);
    buttons->addWidget(m_moveDown);
    buttons->addStretch(4);
    lists->addWidget(m_available);
    lists->addLayout(buttons);
    lists->addWidget(m_selected);
    layout->addLayout(lists);
    layout->addWidget(new kQWindowLine(this));

    auto *box = new QDialogButtonBox(this);
    QPushButton *cancel = box->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *ok = box->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    layout->addWidget(box);
    setWindowTitle(tr("Customize Toolbars"));

    m_chooser->addItems(m_toolbars.keys());
    // Order 0 marks these rows for sorting by text. A pair without an action is left out, since a
    // row with a null action would count as a separator.
    for (const ToolBarAction &pair : std::as_const(m_actions)) {
        if (pair.first)
            new kQToolBarActionListItem(m_available, 0, pair.first, pair.second);
    }

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &kQToolBarDialog::accept);
    // textActivated reports a choice made by the user, not setCurrentIndex() called from code,
    // which is why the constructor calls slotSelectToolbar() itself further down.
    connect(m_chooser, &QComboBox::textActivated, this, &kQToolBarDialog::slotSelectToolbar);
    connect(m_available, &QTreeWidget::itemSelectionChanged, this,
            &kQToolBarDialog::slotSelectionChanged);
    connect(m_selected, &QTreeWidget::itemSelectionChanged, this,
            &kQToolBarDialog::slotSelectionChanged);
    connect(m_moveUp, &QPushButton::clicked, this, &kQToolBarDialog::slotMoveUp);
    connect(m_moveDown, &QPushButton::clicked, this, &kQToolBarDialog::slotMoveDown);
    connect(m_add, &QPushButton::clicked, this, &kQToolBarDialog::slotAdd);
    connect(addSeparator, &QPushButton::clicked, this, &kQToolBarDialog::slotAddSeparator);
    connect(m_remove, &QPushButton::clicked, this, &kQToolBarDialog::slotRemove);

    // A name that is not in the chooser gives index -1, which leaves the chooser without a current
    // entry.
    m_chooser->setCurrentIndex(m_chooser->findText(first));
    slotSelectToolbar(first);
    m_available->sortByColumn(0, Qt::AscendingOrder);
}

kQToolBarActionListItem *kQToolBarDialog::appendSelected(QAction *action, char code)
{
    // Counting up before use makes the first row 1, so no row of the selected list gets 0, the
    // value that would make compare() sort it by text. The new row has the highest number and
    // lands at the end.
    return new kQToolBarActionListItem(m_selected, ++m_order, action, code);
}

void kQToolBarDialog::slotSelectToolbar(const QString &name)
{
    // On the first call m_current is still empty and there is nothing to save. Later the old
    // toolbar's rows must be read here, before clear() deletes them.
    if (name != m_current && !m_current.isEmpty())
        m_toolbars.insert(m_current, codeString());
    m_current = name;
    const QString codes = m_toolbars[name];
    m_selected->clear();
    m_order = 0;
    // With actions for A and B, the string "A B" becomes row 1 for A, row 2 as a separator and row
    // 3 for B. A code that matches no action adds no row, and if two actions share a code the
    // first one in m_actions is taken.
    for (const QChar character : codes) {
        // toLatin1() gives 0 for a character outside Latin-1, and 0 could equal an action's own
        // code. The range check below skips such characters before the search.
        const char code = character.toLatin1();
        if (character == QLatin1Char(' ')) {
            appendSelected(nullptr, 0);
            continue;
        }
        // Codes are Latin-1; anything beyond it names no action.
        if (character.unicode() > 0xff)
            continue;
        for (const ToolBarAction &pair : std::as_const(m_actions)) {
            if (pair.second == code && pair.first) {
                appendSelected(pair.first, code);
                break;
            }
        }
    }
    m_selected->sortByColumn(0, Qt::AscendingOrder);
    slotSelectionChanged();
}

void kQToolBarDialog::slotSelectionChanged()
{
    const qsizetype available = m_available->selectedItems().size();
    const qsizetype selected = m_selected->selectedItems().size();
    m_add->setEnabled(available > 0);
    m_remove->setEnabled(selected > 0);
    // Moving needs exactly one row, as swapWithNeighbour() swaps a single row with the one beside
    // it.
    m_moveUp->setEnabled(selected == 1);
    m_moveDown->setEnabled(selected == 1);
}

void kQToolBarDialog::slotAdd()
{
    for (int i = 0; i < m_available->topLevelItemCount(); ++i) {
        auto *row = static_cast<kQToolBarActionListItem *>(m_available->topLevelItem(i));
        if (!row->isSelected())
            continue;
        // The row in the available list stays where it is, so the same action can be added more
        // than once.
        kQToolBarActionListItem *added = appendSelected(row->action(), row->code());
        m_selected->sortByColumn(0, Qt::AscendingOrder);
        m_selected->scrollToItem(added);
        return;
    }
}

void kQToolBarDialog::slotAddSeparator()
{
    kQToolBarActionListItem *added = appendSelected(nullptr, 0);
    m_selected->sortByColumn(0, Qt::AscendingOrder);
    m_selected->scrollToItem(added);
}

void kQToolBarDialog::slotRemove()
{
    for (int i = 0; i < m_selected->topLevelItemCount(); ++i) {
        if (m_selected->topLevelItem(i)->isSelected()) {
            // takeTopLevelItem() hands the row over to the caller, so it has to be deleted here.
            // The gap left in the order numbers does not matter, because compare() looks only at
            // which number is smaller.
            delete m_selected->takeTopLevelItem(i);
            return;
        }
    }
}

// Exchanges the order numbers of the selected row and the row above or below it, then sorts. With
// orders 1, 2 and 4, moving the last row up gives it 2 and its neighbour 4. A row already at the
// edge it would move towards stays put, and an empty list is left alone.
void kQToolBarDialog::swapWithNeighbour(bool up)
{
    const int count = m_selected->topLevelItemCount();
    if (count == 0)
        return;
    const int edge = up ? 0 : count - 1;
    if (m_selected->topLevelItem(edge)->isSelected())
        return;
    for (int step = 0; step < count; ++step) {
        const int i = up ? count - 1 - step : step;
        auto *row = static_cast<kQToolBarActionListItem *>(m_selected->topLevelItem(i));
        if (!row->isSelected())
            continue;
        const int other = up ? i - 1 : i + 1;
        if (other < 0 || other >= count)
            return;
        auto *neighbour = static_cast<kQToolBarActionListItem *>(m_selected->topLevelItem(other));
        const int order = row->order();
        row->setOrder(neighbour->order());
        neighbour->setOrder(order);
        m_selected->sortByColumn(0, Qt::AscendingOrder);
        // Sorting changes the row's index but not its pointer, so the pointer is used to scroll.
        m_selected->scrollToItem(row);
        return;
    }
}

void kQToolBarDialog::slotMoveUp()
{
    swapWithNeighbour(true);
}

void kQToolBarDialog::slotMoveDown()
{
    swapWithNeighbour(false);
}

QString kQToolBarDialog::codeString() const
{
    QString codes;
    for (int i = 0; i < m_selected->topLevelItemCount(); ++i) {
        auto *row = static_cast<kQToolBarActionListItem *>(m_selected->topLevelItem(i));
        codes.append(row->action() ? QChar::fromLatin1(row->code()) : QLatin1Char(' '));
    }
    // simplified() trims blanks at both ends and merges runs, so separators at an end or side by
    // side disappear: " A  B " becomes "A B".
    return codes.simplified();
}

void kQToolBarDialog::accept()
{
    // Edits to toolbars shown earlier are already in the map; those of the toolbar on view are
    // not. The signal goes out before QDialog::accept() because that call closes the dialog.
    if (!m_current.isEmpty())
        m_toolbars.insert(m_current, codeString());
    emit toolBarsChanged(m_toolbars);
    QDialog::accept();
}
