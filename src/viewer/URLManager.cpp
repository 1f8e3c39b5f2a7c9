/*
 * Shows the saved URLs as rows that carry only record ids, with each text looked up in DeferredURL
 * when it is needed. Every change reported by DeferredURL runs refill, which rebuilds the rows,
 * selects the same ids again and updates the buttons. The slots likewise pass ids, not record
 * pointers, to the editor, the removal walk and the launcher, so a record that vanishes in between
 * is simply not found. The window registers itself and its change listener at the end of its
 * construction and withdraws both in its destructor.
 */
#include "viewer/URLManager.h"

#include "viewer/DeferredURL.h"
#include "viewer/URL.h"
#include "viewer/URLEditor.h"
#include "widgets/IconRegistry.h"
#include "widgets/RemovalWalk.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>


namespace {
// The window that currently owns the change listener. The constructor sets it and the destructor
// clears it, so a non-null value is a live window.
URLManager *openManager = nullptr;

// One saved URL. The row holds the record's id and reads its texts on every
// repaint, so an edited record shows its new texts at once; rows sort as a
// reader expects, not by character codes: "apple" before "Zebra".
class URLManagerListItem : public QTreeWidgetItem
{
public:
    URLManagerListItem(QTreeWidget *list, quint64 id) : QTreeWidgetItem(list), m_id(id)
    {
        setIcon(0, namedIcon(QStringLiteral("url")));
    }

    quint64 id() const { return m_id; }

    // Other roles, such as the icon set in the constructor, come from the base class. A row whose
    // record has gone stays blank until the next refill. A record without a description shows its
    // URL in column 0 as well as in column 1.
    QVariant data(int column, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return QTreeWidgetItem::data(column, role);
        const DeferredURL *record = DeferredURL::find(m_id);
        if (!record)
            return QString();
        // Shown as plain text: a URL is data from a message, never markup.
        if (column == 0 && !record->description.isEmpty())
            return record->description;
        return record->url;
    }

    // Compares what the rows display, since text() goes through data(). A record without a
    // description is therefore placed by its URL when column 0 is sorted.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // The header knows the column clicked; the widget's own sort column
        // is only set by sortItems.
        const int column = treeWidget() ? treeWidget()->header()->sortIndicatorSection() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }

private:
    quint64 m_id;
};

// DisabledConfirmations: remove a URL without asking.
constexpr int noRemoveQuestion = 0x1000;
} // namespace

URLManager::URLManager(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("URLs"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    layout->addLayout(row);

    m_list = new QTreeWidget(this);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Description"), tr("URL")});
    m_list->setColumnWidth(0, 200);
    m_list->setColumnWidth(1, 150);
    m_list->setAllColumnsShowFocus(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMinimumWidth(350);
    row->addWidget(m_list);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &URLManager::slotSelectionChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            qOverload<QTreeWidgetItem *>(&URLManager::slotEditURL));

    auto *buttons = new QVBoxLayout;
    row->addLayout(buttons);
    auto *add = new QPushButton(tr("&Add"), this);
    m_edit = new QPushButton(tr("&Edit"), this);
    m_remove = new QPushButton(tr("&Remove"), this);
    m_launch = new QPushButton(tr("&Launch"), this);
    add->setObjectName(QStringLiteral("add"));
    m_edit->setObjectName(QStringLiteral("edit"));
    m_remove->setObjectName(QStringLiteral("remove"));
    m_launch->setObjectName(QStringLiteral("launch"));
    for (QPushButton *button : {add, m_edit, m_remove, m_launch})
        buttons->addWidget(button);
    buttons->addStretch();
    connect(add, &QPushButton::clicked, this, &URLManager::slotAddURL);
    connect(m_edit, &QPushButton::clicked, this, qOverload<>(&URLManager::slotEditURL));
    connect(m_remove, &QPushButton::clicked, this, &URLManager::slotRemoveURL);
    connect(m_launch, &QPushButton::clicked, this, &URLManager::slotLaunchURL);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setDefault(true);
    // Close has the reject role, so the button box reports it through rejected, not accepted.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(close);

    // The list and the buttons must exist by now, because refill ends by enabling or disabling the
    // buttons.
    refill();
    openManager = this;
    // The listener captures this, so it must not outlive the window; the destructor takes it out
    // again.
    DeferredURL::setChangeListener([this] { refill(); });
}

URLManager::~URLManager()
{
    // If another manager has been constructed since, the pointer and the listener belong to that
    // one and must stay.
    if (openManager == this) {
        openManager = nullptr;
        DeferredURL::setChangeListener(nullptr);
    }
}

URLManager *URLManager::instance()
{
    return openManager;
}

void URLManager::refill()
{
    // Has to be read before clear() destroys the rows that hold the selection.
    const QList<quint64> selected = selectedRecords();
    // With sorting on, each new row would be moved into place as it is added; sorting once after
    // the loop is enough.
    m_list->setSortingEnabled(false);
    m_list->clear();
    for (const DeferredURL &record : std::as_const(DeferredURL::all())) {
        auto *item = new URLManagerListItem(m_list, record.id);
        item->setSelected(selected.contains(record.id));
    }
    m_list->setSortingEnabled(true);
    // Each refill returns to ascending order by the first column, whichever header was clicked
    // before.
    m_list->sortByColumn(0, Qt::AscendingOrder);
    // Clearing the list can drop the selection without a selection signal, so the buttons are
    // brought up to date here.
    slotSelectionChanged();
}

// The cast holds because refill, which creates the rows, makes each one a URLManagerListItem.
QList<quint64> URLManager::selectedRecords() const
{
    QList<quint64> out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->isSelected())
            out << static_cast<URLManagerListItem *>(item)->id();
    }
    return out;
}

// Editing needs exactly one row, the other two at least one: with three rows selected, Edit is off
// while Remove and Launch stay on.
void URLManager::slotSelectionChanged()
{
    const qsizetype count = m_list->selectedItems().size();
    m_edit->setEnabled(count == 1);
    m_remove->setEnabled(count > 0);
    m_launch->setEnabled(count > 0);
}

void URLManager::slotAddURL()
{
    (new URLEditor(this, 0))->show();
}

void URLManager::slotEditURL(QTreeWidgetItem *item)
{
    if (item)
        (new URLEditor(this, static_cast<URLManagerListItem *>(item)->id()))->show();
}

void URLManager::slotEditURL()
{
    const QList<quint64> selected = selectedRecords();
    if (!selected.isEmpty())
        (new URLEditor(this, selected.first()))->show();
}

// Works on a copy of the selected ids, as a refill during the walk replaces the rows. Both lambdas
// refer to that copy, so it has to live until run returns. A record that is already gone yields
// nullopt, leaving nothing to ask about.
void URLManager::slotRemoveURL()
{
    const QList<quint64> ids = selectedRecords();
    RemovalWalk walk(this, noRemoveQuestion, tr("&Remove"), tr("&Don't Remove"));
    walk.find = [&ids](qsizetype index) -> std::optional<RemovalWalk::Record> {
        const DeferredURL *record = DeferredURL::find(ids.at(index));
        if (!record)
            return std::nullopt;
        return RemovalWalk::Record{
                tr("Please confirm that you wish to remove the URL '%1'.").arg(record->url), {}};
    };
    walk.remove = [&ids](qsizetype index) { (void)DeferredURL::remove(ids.at(index)); };
    walk.run(ids.size());
}

void URLManager::slotLaunchURL()
{
    // The loop runs over its own list of ids and looks each record up just before launching it,
    // skipping those no longer saved.
    for (quint64 id : selectedRecords()) {
        if (const DeferredURL *record = DeferredURL::find(id))
            (void)URL::launch(record->url, QStringList());
    }
}

// The parent counts only when the window is created; one that is already open keeps the parent it
// has.
void showUrlManager(QWidget *parent)
{
    URLManager *manager = URLManager::instance();
    if (!manager)
        manager = new URLManager(parent);
    manager->show();
    manager->raise();
    manager->activateWindow();
}
