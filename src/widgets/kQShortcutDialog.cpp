/*
 * Lists the entries of a menu bar with their shortcuts and lets the user retype them.
 * slotGroupingToggled fills the list from the actions; key presses then reach a row either through
 * the event filter on the list or through the shortcut field and slotShortcutChanged. Both paths
 * clear the combination from the rows that show it before writing it to the selected one. Edits
 * live only in column 1 until accept turns the rows into pairs and emits them; the QAction objects
 * are not changed here.
 */
#include "widgets/kQShortcutDialog.h"

#include "widgets/kQLineEdit.h"
#include "widgets/kQTreeWidget.h"
#include "widgets/kQWindowLine.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

kQShortcutListItem::kQShortcutListItem(QTreeWidget *tree, QAction *action)
    : kQTreeWidgetItem(tree), m_action(action)
{
}

kQShortcutListItem::kQShortcutListItem(QTreeWidgetItem *parent, QAction *action)
    : kQTreeWidgetItem(parent), m_action(action)
{
}

kQShortcutListItem::~kQShortcutListItem() = default;

namespace {

bool isBareModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
            || key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

void appendRowAfter(QTreeWidget *tree, QTreeWidgetItem *parent, kQShortcutListItem *row)
{
    if (parent)
        parent->addChild(row);
    else
        tree->addTopLevelItem(row);
}

} // namespace

kQShortcutLineEdit::kQShortcutLineEdit(QWidget *parent) : QLineEdit(parent) { }

void kQShortcutLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (isBareModifier(event->key()))
        return;
    // Nothing goes on to QLineEdit, so Backspace is recorded as a key and does not edit the text.
    setText(kQShortcutDialog::keyText(event));
}

void kQShortcutLineEdit::focusInEvent(QFocusEvent *event)
{
    Q_UNUSED(event);
    setBackgroundRole(QPalette::Base);
}

void kQShortcutLineEdit::focusOutEvent(QFocusEvent *event)
{
    Q_UNUSED(event);
    setBackgroundRole(QPalette::Window);
}

kQShortcutDialog::kQShortcutDialog(QMenuBar *menuBar, QWidget *parent)
    : kQDialog(parent), m_menuBar(menuBar)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);

    m_list = new kQTreeWidget(this);
    m_list->addColumn(tr("Menu Option"), 300);
    m_list->addColumn(tr("Shortcut"), 100);
    m_list->setAllColumnsShowFocus(true);
    m_list->setRootIsDecorated(true);
    m_list->setMinimumWidth(450);
    m_list->setSortingEnabled(false);
    layout->addWidget(m_list);

    auto *grouping = new QCheckBox(tr("&Group options to reflect menu structure"), this);
    connect(grouping, &QCheckBox::toggled, this, &kQShortcutDialog::slotGroupingToggled);
    auto *options = new QHBoxLayout;
    options->addWidget(grouping);
    options->addStretch();
    m_revert = new QPushButton(tr("&Revert to Defaults"), this);
    m_revert->setAutoDefault(false);
    m_revert->hide();
    connect(m_revert, &QPushButton::clicked, this, &kQShortcutDialog::slotRevertDefaults);
    options->addWidget(m_revert);
    layout->addLayout(options);

    auto *fields = new QHBoxLayout;
    m_name = new kQLineEdit(true, this);
    fields->addWidget(m_name, 3);
    auto *label = new QLabel(tr("&Shortcut:"), this);
    fields->addWidget(label);
    m_shortcut = new kQShortcutLineEdit(this);
    label->setBuddy(m_shortcut);
    m_shortcut->setEnabled(false);
    m_shortcut->setBackgroundRole(QPalette::Window);
    fields->addWidget(m_shortcut, 1);
    layout->addLayout(fields);

    layout->addWidget(new kQWindowLine(this));
    addOkCancelRow(layout);

    setWindowTitle(tr("Keyboard Shortcuts"));
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &kQShortcutDialog::selectionChanged);
    connect(m_shortcut, &QLineEdit::textChanged, this, &kQShortcutDialog::slotShortcutChanged);
    m_list->installEventFilter(this);
    // The order is remembered only while sorting is on, that is in the ungrouped list; indicator
    // changes during a refill or in the grouped list do not count.
    connect(m_list->header(), &QHeaderView::sortIndicatorChanged, this,
            [this](int, Qt::SortOrder order) {
                if (m_list->isSortingEnabled())
                    m_ungroupedOrder = order;
            });

    // Comes last because it emits toggled, which fills the list for the first time; the widgets
    // and connections must exist by then.
    grouping->setChecked(true);
}

QString kQShortcutDialog::menuOptionName(const QAction *action)
{
    // For example "&Open...", a TAB and "Ctrl+O" together give "Open".
    QString name = action->text().section(QLatin1Char('\t'), 0, 0);
    name.remove(QLatin1Char('&'));
    name.remove(QLatin1Char('.'));
    return name;
}

QString kQShortcutDialog::keyText(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers held
            = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const QKeyCombination combination(held, Qt::Key(event->key()));
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

void kQShortcutDialog::slotGroupingToggled(bool grouped)
{
    m_list->clear();
    // Off before the rows go in: a sorted list would move them while they are being filled, and
    // the grouped list has to keep menu order.
    m_list->setSortingEnabled(false);
    m_list->setRootIsDecorated(grouped);
    if (!m_menuBar)
        return;
    const QList<QAction *> titles = m_menuBar->actions();
    for (QAction *title : titles) {
        if (title->isSeparator())
            continue;
        if (grouped) {
            auto *row = new kQShortcutListItem(m_list, nullptr);
            row->setText(0, menuOptionName(title));
            if (title->menu())
                addMenuItems(row, title->menu(), true);
        } else if (title->menu()) {
            addMenuItems(nullptr, title->menu(), false);
        }
    }
    if (grouped) {
        // Every option in sight at once: the list is there to be scanned.
        m_list->expandAll();
    } else {
        m_list->sortByColumn(0, m_ungroupedOrder);
        m_list->setSortingEnabled(true);
    }
}

// Adds a row for each entry that is not a separator and recurses into submenus. With File > Recent
// > Clear, the grouped list nests Clear under Recent, while the ungrouped call passes a null
// parent down and puts both at the top level.
void kQShortcutDialog::addMenuItems(QTreeWidgetItem *parent, QMenu *menu, bool grouped)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *entry : actions) {
        if (entry->isSeparator())
            continue;
        auto *row = new kQShortcutListItem(static_cast<QTreeWidget *>(nullptr), entry);
        appendRowAfter(m_list, parent, row);
        row->setText(0, menuOptionName(entry));
        row->setText(1, entry->shortcut().toString(QKeySequence::NativeText));
        row->setIcon(0, entry->icon());
        if (entry->menu())
            addMenuItems(grouped ? row : nullptr, entry->menu(), grouped);
    }
}

// A row with children stands for a menu, so it cannot be given a shortcut; callers treat null as
// nothing to edit.
kQShortcutListItem *kQShortcutDialog::editableRow() const
{
    auto *row = dynamic_cast<kQShortcutListItem *>(m_list->selectedItem());
    return row && row->childCount() == 0 ? row : nullptr;
}

void kQShortcutDialog::selectionChanged()
{
    if (kQShortcutListItem *row = editableRow()) {
        m_name->setText(row->text(0));
        // When this changes the field it emits textChanged, so slotShortcutChanged runs at once
        // and writes the same text back to this row.
        m_shortcut->setText(row->text(1));
    } else {
        m_name->clear();
        m_shortcut->clear();
    }
    m_shortcut->setEnabled(!m_name->text().isEmpty());
}

void kQShortcutDialog::removeDuplicates(const QString &text)
{
    for (QTreeWidgetItem *row = m_list->topLevelItemCount() ? m_list->topLevelItem(0) : nullptr; row;
         row = m_list->nextItem(row)) {
        // Compares the displayed text and does not spare the row being edited, so callers must
        // write their own row afterwards. They also skip empty text, which has no owner to take it
        // from.
        if (row->text(1) == text)
            row->setText(1, QString());
    }
}

bool kQShortcutDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list || event->type() != QEvent::KeyPress)
        return kQDialog::eventFilter(watched, event);
    kQShortcutListItem *row = editableRow();
    if (!row)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Arrow keys stay with the list for moving the selection, with or without modifiers; a
    // combination with an arrow has to be typed in the field.
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return false;
    default:
        if (isBareModifier(key->key()))
            return false;
        break;
    }
    const Qt::KeyboardModifiers held
            = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QString text;
    // Plain Delete or Backspace leaves the text empty and so removes the shortcut; Ctrl+Delete is
    // recorded as a combination.
    if (!((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && held == 0))
        text = keyText(key);
    if (!text.isEmpty())
        removeDuplicates(text);
    row->setText(1, text);
    // Consumed, so the list does not also act on the key, for example by jumping to an entry on a
    // typed letter.
    return true;
}

void kQShortcutDialog::slotShortcutChanged(const QString &text)
{
    if (kQShortcutListItem *row = editableRow()) {
        if (!text.isEmpty())
            removeDuplicates(text);
        row->setText(1, text);
    }
    // Back to the list after one combination, so the next key press goes through eventFilter.
    m_list->setFocus();
}

void kQShortcutDialog::setDefaults(const ShortcutList &defaults)
{
    m_defaults = defaults;
    m_revert->show();
}

void kQShortcutDialog::slotRevertDefaults()
{
    // The slot is public and may be called while no defaults are set; the empty map would then
    // blank the shortcut of every listed action.
    if (m_revert->isHidden())
        return;
    // Applied in list order, as the window applies them: a later pair for
    // the same name wins.
    QMap<QString, QKeySequence> defaults;
    for (const auto &pair : std::as_const(m_defaults))
        defaults.insert(pair.first.toLower(), pair.second);
    for (QTreeWidgetItem *row = m_list->topLevelItemCount() ? m_list->topLevelItem(0) : nullptr; row;
         row = m_list->nextItem(row)) {
        auto *item = dynamic_cast<kQShortcutListItem *>(row);
        if (item && item->action()) {
            const QKeySequence sequence = defaults.value(item->action()->objectName().toLower());
            item->setText(1, sequence.toString(QKeySequence::NativeText));
        }
    }
    selectionChanged();
}

void kQShortcutDialog::accept()
{
    // A row whose shortcut was removed still yields a pair, with an empty sequence, so that
    // removals reach the receiver too.
    ShortcutList pairs;
    for (QTreeWidgetItem *row = m_list->topLevelItemCount() ? m_list->topLevelItem(0) : nullptr; row;
         row = m_list->nextItem(row)) {
        auto *item = dynamic_cast<kQShortcutListItem *>(row);
        if (item && item->action()) {
            pairs.append({item->action()->objectName(),
                          QKeySequence(item->text(1), QKeySequence::NativeText)});
        }
    }
    // The list is a local: a receiver must use or copy it during the emit, which rules out a
    // queued connection.
    emit shortcutsChanged(&pairs);
    QDialog::accept();
}
