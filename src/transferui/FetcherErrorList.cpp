/*
 * Lists the transfer errors that Account remembers in a sortable tree, and copies or forgets them.
 * The constructor fills the tree from Account::allErrors(), and addError puts in one more row.
 * Copying reads Account's list again instead of the tree, while clearing empties both. g_open
 * names the current list from its constructor to its destructor, so a caller that makes one need
 * not register it.
 */
#include "transferui/FetcherErrorList.h"

#include "accounts/Account.h"
#include "transferui/FetcherErrorListItem.h"
#include "transferui/WrappedTextDelegate.h"
#include "accounts/AccountDialogs.h"
#include "widgets/kQTreeWidget.h"
#include "widgets/kQWindowLine.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<FetcherErrorList> g_open;
} // namespace

FetcherErrorList::FetcherErrorList(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    g_open = this;

    auto *layout = new QVBoxLayout(this);
    auto *treeRow = new QHBoxLayout;
    m_tree = new kQTreeWidget(this);
    m_tree->addColumn(tr("Account"), 125);
    m_tree->addColumn(tr("Time"), 150);
    m_tree->addColumn(tr("Error"), 275);
    m_tree->setSortingEnabled(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setMinimumWidth(550);
    // A reason is often longer than the column (a refused certificate, a
    // server's own words): it wraps onto as many lines as it needs, so the
    // whole of it can be read here rather than in a tool tip.
    new WrappedTextDelegate(m_tree);
    // Starts with the oldest error on top; FetcherErrorListItem::compare orders this column by the
    // times themselves.
    m_tree->sortByColumn(1, Qt::AscendingOrder);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { slotDoubleClicked(item); });
    treeRow->addWidget(m_tree);
    layout->addLayout(treeRow);

    layout->addWidget(new kQWindowLine(this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *copy = new QPushButton(tr("&Copy All"), this);
    connect(copy, &QPushButton::clicked, this, &FetcherErrorList::slotCopy);
    buttons->addWidget(copy);
    auto *clear = new QPushButton(tr("C&lear All"), this);
    connect(clear, &QPushButton::clicked, this, &FetcherErrorList::slotClear);
    buttons->addWidget(clear);
    auto *close = new QPushButton(tr("Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &FetcherErrorList::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    setWindowTitle(tr("Transfer Errors"));

    // Comes last because addError needs the finished tree.
    for (const TransferError &error : Account::allErrors())
        addError(error);
}

FetcherErrorList::~FetcherErrorList()
{
    // The QPointer would reset itself only later, in the base class destructors; clearing it here
    // keeps instance() from returning a list that is half destroyed. The test leaves g_open alone
    // if another list has taken it over.
    if (g_open == this)
        g_open = nullptr;
}

FetcherErrorList *FetcherErrorList::instance()
{
    return g_open;
}

void FetcherErrorList::addError(const TransferError &error)
{
    // The item enters the tree through its constructor, so no pointer is kept here.
    new FetcherErrorListItem(m_tree, error);
}

// Gives one line per error with account, time and text parted by tabs, in the order of Account's
// list, whatever the tree's sorting or selection. An error without an account starts with the tab,
// so the time stays in the second field. Being static, it works without an open list.
QString FetcherErrorList::copyText()
{
    QStringList lines;
    for (const TransferError &error : Account::allErrors()) {
        lines.append((error.account ? error.account->name() : QString()) + QLatin1Char('\t')
                     + error.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                     + QLatin1Char('\t') + error.text);
    }
    return lines.join(QLatin1Char('\n'));
}

void FetcherErrorList::slotCopy()
{
    QGuiApplication::clipboard()->setText(copyText());
}

void FetcherErrorList::slotClear()
{
    // close() stands last because the list deletes itself on closing; nothing should use its
    // members after that.
    m_tree->clear();
    Account::clearAllErrors();
    close();
}

void FetcherErrorList::slotDoubleClicked(QTreeWidgetItem *item)
{
    // The cast gives null for a null item or one of another kind. The editor is a callable that
    // may not be set, and an error may have no account; in each case the double click does
    // nothing.
    auto *errorItem = dynamic_cast<FetcherErrorListItem *>(item);
    const auto &edit = accountDialogs().showAccountEditor;
    if (errorItem && errorItem->error().account && edit)
        edit(errorItem->error().account, this);
}
