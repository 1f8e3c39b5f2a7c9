/*
 * Provides a list of rows with buttons to add, edit, remove and move them, and keeps track of the
 * editor dialogs opened for the rows. m_editors ties an open editor to its row, while
 * m_editorWindows only watches whether the dialogs still exist. Deleting a row closes its editors
 * and cuts that tie, so a late report finds no row. Moves exchange position numbers and then sort
 * the tree. After rows are filled in, removed or moved, updateEnds must run to set m_first and
 * m_last again.
 */
#include "filterui/FilterRowList.h"

#include "app/Config.h"
#include "filterui/FilterListRow.h"
#include "widgets/MsgBox.h"
#include "widgets/kQTreeWidget.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One bit silences the removal questions of filters, clauses and actions.
constexpr int NoRowRemovalQuestion = 0x80;

} // namespace

FilterRowList::FilterRowList(const QString &header, int columnWidth, int minimumTreeWidth,
                             QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *upper = new QHBoxLayout;
    column->addLayout(upper, 1);
    m_tree = new kQTreeWidget(this);
    m_tree->addColumn(header, columnWidth);
    // Zero or less leaves the tree its own minimum width.
    if (minimumTreeWidth > 0)
        m_tree->setMinimumWidth(minimumTreeWidth);
    m_tree->setRootIsDecorated(false);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows change places only through the explicit sortItems calls, not through a click on the
    // header.
    m_tree->setSortingEnabled(false);
    m_tree->header()->setStretchLastSection(true);
    upper->addWidget(m_tree, 1);
    auto *moves = new QVBoxLayout;
    m_up = new QPushButton(tr("Move &Up"), this);
    m_down = new QPushButton(tr("Move &Down"), this);
    moves->addWidget(m_up);
    moves->addWidget(m_down);
    moves->addStretch(1);
    upper->addLayout(moves);
    auto *lower = new QHBoxLayout;
    m_add = new QPushButton(tr("&Add"), this);
    m_remove = new QPushButton(tr("&Remove"), this);
    m_edit = new QPushButton(tr("&Edit"), this);
    lower->addWidget(m_add);
    lower->addWidget(m_remove);
    lower->addWidget(m_edit);
    lower->addStretch(1);
    column->addLayout(lower);

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &FilterRowList::updateButtons);
    connect(m_add, &QPushButton::clicked, this, &FilterRowList::addItem);
    connect(m_remove, &QPushButton::clicked, this, &FilterRowList::removeSelected);
    connect(m_edit, &QPushButton::clicked, this, &FilterRowList::editSelected);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &FilterRowList::editSelected);
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(1); });
}

FilterRowList::~FilterRowList()
{
    // The editors are children, deleted after this part of the object is
    // gone: their destruction must no longer reach the bookkeeping.
    for (const QPointer<QDialog> &editor : std::as_const(m_editorWindows)) {
        if (editor)
            editor->disconnect(this);
    }
}

QList<QDialog *> FilterRowList::openEditors() const
{
    QList<QDialog *> editors;
    for (const QPointer<QDialog> &editor : m_editorWindows) {
        // A closed editor may still exist, hidden, and a destroyed one leaves a null entry in the
        // list; both are passed over.
        if (editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

void FilterRowList::clearRows()
{
    // Takes the top row until none is left, because each deletion shifts the others up. Going
    // through deleteRow closes the editors as well.
    while (m_tree->topLevelItemCount() > 0)
        deleteRow(static_cast<FilterListRow *>(m_tree->topLevelItem(0)));
    m_first = m_last = nullptr;
    m_counter = 0;
}

// Runs once a batch of rows is in place; sort is needed only when they were not added in position
// order.
void FilterRowList::rowsFilled(bool sort)
{
    if (sort)
        m_tree->sortItems(0, Qt::AscendingOrder);
    updateEnds();
    updateButtons();
}

// Expects the row to stand at the bottom already. The first row of an empty list becomes both
// ends.
void FilterRowList::rowAppended(FilterListRow *row)
{
    m_last = row;
    if (!m_first)
        m_first = row;
}

void FilterRowList::trackEditor(QDialog *editor, FilterListRow *row)
{
    m_editors.insert(editor, row);
    m_editorWindows.append(editor);
    // By the time destroyed is emitted the dialog part is gone, so the pointer serves only as a
    // key here.
    connect(editor, &QObject::destroyed, this, [this, editor] { m_editors.remove(editor); });
}

// The result and the row are separate answers: false means the editor is no longer tracked, while
// a tracked editor may be tied to a null row.
bool FilterRowList::editedRow(QObject *editor, FilterListRow **row) const
{
    const auto found = m_editors.constFind(editor);
    if (found == m_editors.constEnd())
        return false;
    *row = found.value();
    return true;
}

// Reads the ends from the tree's present order, so it has to come after a sort or deletion.
void FilterRowList::updateEnds()
{
    const int count = m_tree->topLevelItemCount();
    m_first = count ? static_cast<FilterListRow *>(m_tree->topLevelItem(0)) : nullptr;
    m_last = count ? static_cast<FilterListRow *>(m_tree->topLevelItem(count - 1)) : nullptr;
}

void FilterRowList::updateButtons()
{
    const qsizetype selected = m_tree->selectedItems().size();
    m_remove->setEnabled(selected >= 1);
    m_edit->setEnabled(selected >= 1);
    // Edit and Remove accept several rows, but the move buttons need exactly one.
    m_up->setEnabled(selected == 1);
    m_down->setEnabled(selected == 1);
}

void FilterRowList::addItem()
{
    // Null stands for a row that does not exist yet.
    openEditor(nullptr);
}

void FilterRowList::editSelected()
{
    // Collected before the first editor opens, so the walk does not depend on what opening one
    // does to the tree or selection.
    QList<FilterListRow *> rows;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        if (m_tree->topLevelItem(i)->isSelected())
            rows.append(static_cast<FilterListRow *>(m_tree->topLevelItem(i)));
    }
    for (FilterListRow *row : std::as_const(rows))
        openEditor(row);
}

void FilterRowList::deleteRow(FilterListRow *row)
{
    // Its editors go first, unapplied; what they might still report is
    // dropped because they are no longer tied to a row.
    for (auto it = m_editors.begin(); it != m_editors.end();) {
        if (it.value() == row) {
            if (auto *editor = qobject_cast<QDialog *>(it.key()))
                editor->close();
            it = m_editors.erase(it);
        } else {
            ++it;
        }
    }
    // An end that is deleted becomes null and not its neighbour; callers restore both with
    // updateEnds or reset them, as clearRows does.
    if (row == m_first)
        m_first = nullptr;
    if (row == m_last)
        m_last = nullptr;
    delete row;
}

void FilterRowList::removeSelected()
{
    bool ask = !(configInt(Cfg::DisabledConfirmations) & NoRowRemovalQuestion);
    // The selection is fixed before the first question, so deleting rows does not disturb the
    // walk.
    QList<FilterListRow *> chosen;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        if (m_tree->topLevelItem(i)->isSelected())
            chosen.append(static_cast<FilterListRow *>(m_tree->topLevelItem(i)));
    }
    for (FilterListRow *row : std::as_const(chosen)) {
        if (ask) {
            bool checked = false;
            const int answer
                    = MsgBox::ask3(this, removalQuestion(row), tr("&Remove"), tr("&All Selected"),
                                   tr("&Don't Remove"), tr("Don't ask me this again"), &checked, 3);
            // Ticking the box is stored at once. With "Remove" on the first of three rows, the
            // other two go without a question.
            if (checked) {
                setConfigInt(Cfg::DisabledConfirmations,
                             configInt(Cfg::DisabledConfirmations) | NoRowRemovalQuestion);
                ask = false;
            }
            if (answer != 1 && answer != 2) {
                // "Don't ask again" with a refusal must not turn into a
                // silent yes for the rest of the selection.
                if (checked)
                    break;
                continue;
            }
            // Silences the rest of this selection but leaves the stored setting alone.
            if (answer == 2)
                ask = false;
        }
        deleteRow(row);
    }
    updateEnds();
    updateButtons();
}

void FilterRowList::moveSelected(int step)
{
    const int count = m_tree->topLevelItemCount();
    if (count == 0)
        return;
    // The end the rows move towards. If the row there is selected, nothing moves, so a block is
    // not squeezed together against the edge.
    const int end = step < 0 ? 0 : count - 1;
    if (m_tree->topLevelItem(end)->isSelected())
        return;
    // Walk away from the end the rows move towards, so that each selected
    // row trades places with a neighbour that has not moved yet.
    if (step < 0) {
        // Positions A0 B1 C2 D3 with C and D selected: D and C exchange to D2 C3, then C and B to
        // C1 B3, giving A C D B after the sort. Tree indexes do not change during the loop, only
        // the numbers do.
        for (int i = count - 1; i >= 1; --i) {
            auto *row = static_cast<FilterListRow *>(m_tree->topLevelItem(i));
            auto *above = static_cast<FilterListRow *>(m_tree->topLevelItem(i - 1));
            if (row->isSelected()) {
                const int position = row->position();
                row->setPosition(above->position());
                above->setPosition(position);
            }
        }
    } else {
        // The mirror case: A0 B1 C2 with A and B selected becomes A1 B0, then B2 C0, which sorts
        // as C A B.
        for (int i = 0; i + 1 < count; ++i) {
            auto *row = static_cast<FilterListRow *>(m_tree->topLevelItem(i));
            auto *below = static_cast<FilterListRow *>(m_tree->topLevelItem(i + 1));
            if (row->isSelected()) {
                const int position = row->position();
                row->setPosition(below->position());
                below->setPosition(position);
            }
        }
    }
    // Only this sort moves the rows on screen, and updateEnds relies on it having run.
    m_tree->sortItems(0, Qt::AscendingOrder);
    updateEnds();
    // The sentence of a row depends on whether it is the top one.
    m_tree->viewport()->update();
}
