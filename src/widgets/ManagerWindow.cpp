/*
 * Shows the rows a callback delivers and runs other callbacks with the key of the current row. A
 * refresh fetches the rows anew and stores each key in column 0 under Qt::UserRole; buttons and
 * row activation read it from there, so the actions get a key and not a tree item. Buttons are
 * added after construction, and a change of the current row sets their enabled state again.
 */
#include "widgets/ManagerWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

ManagerWindow::ManagerWindow(const QString &title, const QStringList &headers, RowSource rows,
                             QWidget *parent)
    : kQDialog(parent), m_rows(std::move(rows))
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    outer->addLayout(row, 1);

    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels(headers);
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionsMovable(false);
    row->addWidget(m_list, 1);

    m_buttons = new QVBoxLayout;
    // The stretch has to stay the last entry of the column, as addButton inserts at count() - 1:
    // with two buttons the count is 3, and the third button goes to index 2, pushing the stretch
    // to 3.
    m_buttons->addStretch(1);
    row->addLayout(m_buttons);

    addCloseButtonRow(outer);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &ManagerWindow::updateButtons);
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        if (m_activate && item)
            m_activate(item->data(0, Qt::UserRole));
    });
    connect(this, &QDialog::accepted, this, &QWidget::close);

    refresh();
    resize(520, 320);
}

QPushButton *ManagerWindow::addButton(const QString &text, Action action, bool needsItem)
{
    auto *button = new QPushButton(text, this);
    // Before the stretch, so the buttons stay at the top of their column.
    m_buttons->insertWidget(m_buttons->count() - 1, button);
    m_buttonNeeds.append({button, needsItem});
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action), needsItem] {
        // The action may open a modal dialog that changes the registry and
        // refreshes this window: take the key before.
        const QVariant key = needsItem ? currentKey() : QVariant();
        // Stops when no row is current, and also for a row whose key is an invalid QVariant.
        if (needsItem && !key.isValid())
            return;
        action(key);
    });
    updateButtons();
    return button;
}

void ManagerWindow::refresh()
{
    // Read before clear(), which deletes the items and the current one with them.
    const QVariant current = currentKey();
    m_list->clear();
    QTreeWidgetItem *keep = nullptr;
    const QList<Row> rows = m_rows ? m_rows() : QList<Row>();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const Row &row : rows) {
        // QTreeWidgetItem shows its texts as plain text; tool tips would
        // be rich text, so none are set from these cells.
        auto *item = new QTreeWidgetItem(row.cells);
        item->setData(0, Qt::UserRole, row.key);
        if (current.isValid() && row.key == current)
            keep = item;
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    // The last column is left out because it stretches over the remaining width.
    for (int column = 0; column + 1 < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    // When the old key is gone, the first row becomes current. Without rows topLevelItem(0) is
    // null, nothing is current, and the buttons that need a row are disabled.
    m_list->setCurrentItem(keep ? keep : m_list->topLevelItem(0));
    updateButtons();
}

QVariant ManagerWindow::currentKey() const
{
    const QTreeWidgetItem *item = m_list ? m_list->currentItem() : nullptr;
    return item ? item->data(0, Qt::UserRole) : QVariant();
}

void ManagerWindow::present()
{
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void ManagerWindow::updateButtons()
{
    const bool hasItem = m_list->currentItem() != nullptr;
    for (const auto &[button, needsItem] : std::as_const(m_buttonNeeds))
        button->setEnabled(!needsItem || hasItem);
}
