#include "viewer/URLManager.h"

#include "app/Config.h"
#include "viewer/DeferredURL.h"
#include "viewer/URL.h"
#include "widgets/IconRegistry.h"
#include "widgets/MsgBox.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {
URLManager *openManager = nullptr;

// Rows sort as a reader expects, not by character codes: "apple" before
// "Zebra".
class URLManagerRow : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // The header knows the column clicked; the widget's own sort column
        // is only set by sortItems.
        const int column = treeWidget() ? treeWidget()->header()->sortIndicatorSection() : 0;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};
// The row's index into the saved URLs.
constexpr int recordRole = Qt::UserRole + 1;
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
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &URLManager::slotLaunchURL);

    auto *buttons = new QVBoxLayout;
    row->addLayout(buttons);
    m_remove = new QPushButton(tr("&Remove"), this);
    m_launch = new QPushButton(tr("&Launch"), this);
    m_remove->setObjectName(QStringLiteral("remove"));
    m_launch->setObjectName(QStringLiteral("launch"));
    buttons->addWidget(m_remove);
    buttons->addWidget(m_launch);
    buttons->addStretch();
    connect(m_remove, &QPushButton::clicked, this, &URLManager::slotRemoveURL);
    connect(m_launch, &QPushButton::clicked, this, &URLManager::slotLaunchURL);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setDefault(true);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(close);

    refill();
    openManager = this;
}

URLManager::~URLManager()
{
    if (openManager == this)
        openManager = nullptr;
}

URLManager *URLManager::instance()
{
    return openManager;
}

void URLManager::refill()
{
    m_list->setSortingEnabled(false);
    m_list->clear();
    const QList<DeferredURL> &records = DeferredURL::all();
    const QIcon icon = namedIcon(QStringLiteral("url"));
    for (int i = 0; i < records.size(); ++i) {
        const DeferredURL &record = records.at(i);
        auto *item = new URLManagerRow(m_list);
        // Shown as plain text: a URL is data from a message, never markup.
        item->setText(0, record.description.isEmpty() ? record.url : record.description);
        item->setText(1, record.url);
        item->setIcon(0, icon);
        item->setData(0, recordRole, i);
    }
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
    slotSelectionChanged();
}

QList<int> URLManager::selectedRecords() const
{
    QList<int> out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->isSelected())
            out << item->data(0, recordRole).toInt();
    }
    return out;
}

void URLManager::slotSelectionChanged()
{
    const bool any = !m_list->selectedItems().isEmpty();
    m_remove->setEnabled(any);
    m_launch->setEnabled(any);
}

void URLManager::slotRemoveURL()
{
    QList<int> doomed;
    bool ask = !(configInt(Cfg::DisabledConfirmations) & noRemoveQuestion);
    for (int index : selectedRecords()) {
        if (ask) {
            bool checked = false;
            const int answer = MsgBox::ask3(
                    this,
                    tr("Please confirm that you wish to remove the URL '%1'.")
                            .arg(DeferredURL::all().value(index).url),
                    tr("&Remove"), tr("&All Selected"), tr("&Don't Remove"),
                    tr("Don't ask me this again"), &checked, 3);
            if (checked) {
                setConfigInt(Cfg::DisabledConfirmations,
                             configInt(Cfg::DisabledConfirmations) | noRemoveQuestion);
                ask = false;
            }
            if (answer == 2)
                ask = false;
            if (answer != 1 && answer != 2)
                continue;
        }
        doomed << index;
    }
    // From the back, so the indexes still to remove stay valid.
    std::sort(doomed.begin(), doomed.end(), std::greater<int>());
    for (int index : doomed)
        (void)DeferredURL::removeAt(index);
    if (!doomed.isEmpty())
        refill();
}

void URLManager::slotLaunchURL()
{
    for (int index : selectedRecords()) {
        if (index >= 0 && index < DeferredURL::all().size())
            (void)URL::handle(DeferredURL::all().at(index).url, QStringList());
    }
}

void showUrlManager(QWidget *parent)
{
    URLManager *manager = URLManager::instance();
    if (!manager)
        manager = new URLManager(parent);
    manager->show();
    manager->raise();
    manager->activateWindow();
}
