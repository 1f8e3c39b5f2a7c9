#include "settings/SubscriptionWindow.h"

#include "accounts/Account.h"
#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/Config.h"
#include "app/OnlineState.h"
#include "filters/Filter.h"
#include "filters/Filters.h"
#include "store/Group.h"
#include "store/GroupRegistry.h"
#include "widgets/IconRegistry.h"
#include "widgets/MsgBox.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPointer<SubsWindow> theNewsWindow;

QList<QPointer<SubsWindow>> &openSubsWindows()
{
    static QList<QPointer<SubsWindow>> windows;
    return windows;
}

// Bits of DisabledConfirmations: no question before unsubscribing from a
// folder (and before the Unsubscribe button in either window), or before
// a double click unsubscribes from a newsgroup.
constexpr int NoUnsubscribeFolderQuestion = 0x10;
constexpr int NoUnsubscribeNewsgroupQuestion = 0x800000;

bool isInboxName(const QString &name)
{
    return name.compare(QLatin1String("inbox"), Qt::CaseInsensitive) == 0;
}

// An entry of a newsgroup list: the name up to the first blank, then the
// description.
void splitSubsEntry(const QString &entry, bool news, QString &name, QString &description)
{
    const qsizetype blank = news ? entry.indexOf(QLatin1Char(' ')) : -1;
    name = blank < 0 ? entry : entry.left(blank);
    description = blank < 0 ? QString() : entry.mid(blank + 1);
}

QTreeWidget *subsTree(QWidget *parent, bool news, bool decorated)
{
    auto *tree = new QTreeWidget(parent);
    if (news) {
        tree->setHeaderLabels({SubsWindow::tr("Newsgroup"), SubsWindow::tr("Description")});
        tree->header()->resizeSection(0, 300);
        tree->setMinimumWidth(600);
    } else {
        tree->setHeaderLabels({SubsWindow::tr("Folder")});
        tree->setMinimumWidth(300);
    }
    tree->header()->resizeSection(0, 300);
    tree->setSortingEnabled(false);
    tree->header()->setSectionsClickable(true);
    QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [tree](int column) {
        const Qt::SortOrder order = tree->header()->sortIndicatorSection() == column
                        && tree->header()->sortIndicatorOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        tree->sortItems(column, order);
    });
    tree->setAllColumnsShowFocus(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setRootIsDecorated(decorated);
    return tree;
}

} // namespace

// --- Rows ---------------------------------------------------------------------

SubsWindowItem::SubsWindowItem(SubsWindow *owner, QTreeWidget *tree, QTreeWidgetItem *parentRow,
                               const QString &name, const QString &description,
                               const QString &shortName, bool listed)
    : m_owner(owner), m_name(name), m_description(description), m_shortName(shortName),
      m_listed(listed)
{
    if (parentRow)
        parentRow->addChild(this);
    else
        tree->addTopLevelItem(this);
    if (!owner->isNewsWindow() && isInboxName(name))
        setText(0, QCoreApplication::translate("SubsWindowItem", "Inbox"));
    else
        setText(0, shortName.isEmpty() ? name : shortName);
    setText(1, description);
    repaint();
}

bool SubsWindowItem::isSubscribed() const
{
    if (m_owner->isNewsWindow() && !m_listed)
        return false;
    return m_owner->groupFor(m_name, false) != nullptr;
}

void SubsWindowItem::repaint()
{
    if (m_owner->isNewsWindow() && !m_listed) {
        setIcon(0, QIcon());
        return;
    }
    const bool on = isSubscribed();
    QString icon;
    if (m_owner->isNewsWindow())
        icon = on ? QStringLiteral("newsgroup") : QStringLiteral("fadenewsgroup");
    else if (isInboxName(m_name))
        icon = on ? QStringLiteral("mbox") : QStringLiteral("fadembox");
    else
        icon = on ? QStringLiteral("folder") : QStringLiteral("fadefolder");
    setIcon(0, namedIcon(icon));
}

bool SubsWindowItem::operator<(const QTreeWidgetItem &other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == 0 && !m_owner->isNewsWindow()) {
        // The inbox comes first in a folder window.
        const auto *row = dynamic_cast<const SubsWindowItem *>(&other);
        const bool mine = isInboxName(m_name);
        const bool theirs = row && isInboxName(row->m_name);
        if (mine != theirs)
            return mine;
    }
    return text(column).localeAwareCompare(other.text(column)) < 0;
}

// --- The window ----------------------------------------------------------------

SubsWindow::SubsWindow(Account *account, QWidget *parent)
    : kQDialog(parent), m_account(account), m_news(account == nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_delimiter = m_news ? QStringLiteral(".") : account->hierarchyDelimiter();
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *filterLabel = new QLabel(m_news ? tr("Dis&play newsgroups which contain:")
                                          : tr("Dis&play folders which contain:"),
                                   this);
    m_filterEdit = new QLineEdit(this);
    filterLabel->setBuddy(m_filterEdit);
    auto *show = new QPushButton(tr("S&how"), this);
    show->setDefault(true);
    top->addWidget(filterLabel);
    top->addWidget(m_filterEdit, 1);
    top->addWidget(show);
    layout->addLayout(top);
    auto *line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    layout->addWidget(line);

    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    m_tabs = new QTabWidget(this);
    m_all = subsTree(m_tabs, m_news, true);
    m_subscribed = subsTree(m_tabs, m_news, false);
    m_tabs->addTab(m_all, m_news ? tr("All newsgroups") : tr("All folders"));
    m_tabs->addTab(m_subscribed, m_news ? tr("Subscribed newsgroups") : tr("Subscribed folders"));
    if (m_news) {
        m_new = subsTree(m_tabs, m_news, true);
        m_tabs->addTab(m_new, tr("New newsgroups"));
    }
    left->addWidget(m_tabs, 1);
    auto *addRowLayout = new QHBoxLayout;
    auto *addLabel = new QLabel(m_news ? tr("A&dd newsgroup:") : tr("A&dd folder:"), this);
    m_addEdit = new QLineEdit(this);
    addLabel->setBuddy(m_addEdit);
    auto *add = new QPushButton(tr("&Add"), this);
    addRowLayout->addWidget(addLabel);
    addRowLayout->addWidget(m_addEdit, 1);
    addRowLayout->addWidget(add);
    left->addLayout(addRowLayout);
    middle->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    auto *subscribe = new QPushButton(tr("&Subscribe"), this);
    auto *unsubscribe = new QPushButton(tr("&Unsubscribe"), this);
    m_refetch = new QPushButton(tr("&Refetch List"), this);
    m_refetch->setEnabled(isOnline());
    right->addWidget(subscribe);
    right->addWidget(unsubscribe);
    right->addWidget(m_refetch);
    right->addStretch();
    middle->addLayout(right);
    layout->addLayout(middle, 1);
    // "S&how" stays the default button: Return in the filter field shows.
    addCloseButtonRow(layout)->setDefault(false);
    show->setDefault(true);

    connect(show, &QPushButton::clicked, this, &SubsWindow::slotShowClicked);
    connect(add, &QPushButton::clicked, this, &SubsWindow::slotAddGroup);
    connect(subscribe, &QPushButton::clicked, this, &SubsWindow::slotSubscribe);
    connect(unsubscribe, &QPushButton::clicked, this, &SubsWindow::slotUnsubscribe);
    connect(m_refetch, &QPushButton::clicked, this, &SubsWindow::slotReset);
    for (QTreeWidget *tree : {m_all, m_subscribed, m_new}) {
        if (!tree)
            continue;
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem *item, int) { slotToggleSubscribe(item); });
        if (tree != m_subscribed) {
            connect(tree, &QTreeWidget::currentItemChanged, this,
                    [this](QTreeWidgetItem *item) { slotCurrentChanged(item); });
        }
    }

    setWindowTitle(m_news ? tr("Newsgroup Subscription")
                          : tr("IMAP Folders on '%1'").arg(account->name()));
    loadGroupLists();
    fillLists(m_filterEdit->text(), false);
    setEnabled(true);
    openSubsWindows().append(this);
    resize(m_news ? 820 : 520, 480);
}

SubsWindow::~SubsWindow()
{
    openSubsWindows().removeAll(this);
    openSubsWindows().removeAll(nullptr);
}

Account *SubsWindow::account() const
{
    return m_account;
}

SubsWindow *SubsWindow::newsWindow()
{
    return theNewsWindow;
}

SubsWindow *showSubscriptionWindow(Account *account, QWidget *parent)
{
    if (account) {
        auto *window = new SubsWindow(account, parent);
        window->show();
        return window;
    }
    if (theNewsWindow) {
        theNewsWindow->show();
        return theNewsWindow;
    }
    if (!Account::hasNewsAccount()) {
        showMessage(1, SubsWindow::tr("You have not set up any news accounts yet"), parent);
        return nullptr;
    }
    theNewsWindow = new SubsWindow(nullptr, parent);
    theNewsWindow->show();
    return theNewsWindow;
}

void SubsWindow::loadGroupLists()
{
    m_allEntries.clear();
    m_newEntries.clear();
    if (!m_news) {
        if (m_account)
            (void)m_account->readGroupList(m_allEntries, false, false);
        return;
    }
    // Every news account's list, each newsgroup once (the first account's
    // description wins).
    QSet<QString> seenAll;
    QSet<QString> seenNew;
    const auto merge = [](const QStringList &entries, QStringList &into, QSet<QString> &seen) {
        for (const QString &entry : entries) {
            QString name, description;
            splitSubsEntry(entry, true, name, description);
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen.insert(name);
            into.append(entry);
        }
    };
    for (Account *account : Account::accounts()) {
        if (!account->isNews())
            continue;
        QStringList all;
        QStringList fresh;
        (void)account->readGroupList(all, true, false);
        (void)account->readGroupList(fresh, true, true);
        merge(all, m_allEntries, seenAll);
        merge(fresh, m_newEntries, seenNew);
    }
    m_allEntries.sort();
    m_newEntries.sort();
}

void SubsWindow::clearTree(QTreeWidget *tree)
{
    if (!tree)
        return;
    m_rowIndex.remove(tree);
    tree->clear();
}

SubsWindowItem *SubsWindow::addRow(const QString &delimiter, QTreeWidget *tree,
                                   const QString &name, const QString &description, bool listed)
{
    QString parentPath;
    QString shortName = name;
    if (!delimiter.isEmpty()) {
        const qsizetype at = name.lastIndexOf(delimiter);
        if (at >= 0) {
            parentPath = name.left(at);
            shortName = name.mid(at + delimiter.size());
        }
    }
    QTreeWidgetItem *parentRow = nullptr;
    if (!parentPath.isEmpty()) {
        parentRow = findRow(tree, parentPath);
        if (!parentRow)
            parentRow = addRow(delimiter, tree, parentPath, QString(), false);
    }
    auto *row = new SubsWindowItem(this, tree, parentRow, name, description, shortName, listed);
    m_rowIndex[tree].insert(name.toLower(), row);
    return row;
}

SubsWindowItem *SubsWindow::findRow(QTreeWidget *tree, const QString &name) const
{
    return m_rowIndex.value(tree).value(name.toLower());
}

void SubsWindow::fillLists(const QString &filter, bool subscribedOnly)
{
    const BusyCursor busy(true);
    if (!subscribedOnly) {
        clearTree(m_all);
        clearTree(m_new);
    }
    clearTree(m_subscribed);
    m_filter = filter;
    const auto shown = [&filter](const QString &name, const QString &description) {
        return filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive)
                || description.contains(filter, Qt::CaseInsensitive);
    };
    if (!subscribedOnly) {
        const auto fill = [&](const QStringList &entries, QTreeWidget *tree) {
            for (const QString &entry : entries) {
                QString name, description;
                splitSubsEntry(entry, m_news, name, description);
                if (!name.isEmpty() && shown(name, description))
                    addRow(m_delimiter, tree, name, description, true);
            }
        };
        fill(m_allEntries, m_all);
        if (m_new)
            fill(m_newEntries, m_new);
    }
    for (Group *group : allGroups(true)) {
        if (!group->displayName(true, false).contains(filter, Qt::CaseInsensitive))
            continue;
        const bool mine = m_news ? group->effectiveType(true) == Group::NewsgroupType
                                 : group->isImap() && m_account && group->account() == m_account;
        if (!mine)
            continue;
        addRow(QString(), m_subscribed, group->displayName(false, false), QString(), true);
        connect(group, &Group::groupDeleted, this, &SubsWindow::slotGroupDeleted,
                Qt::UniqueConnection);
    }
    for (QTreeWidget *tree : {m_all, m_subscribed, m_new}) {
        if (tree)
            tree->sortItems(0, Qt::AscendingOrder);
    }
}

Group *SubsWindow::groupFor(const QString &name, bool create) const
{
    if (!m_news && !m_account)
        return nullptr; // the account went: nothing of it may be touched
    const int type = m_news ? Group::NewsgroupType
                            : (isInboxName(name) ? Group::ImapMailboxType : Group::ImapFolderType);
    return Group::findOrCreate(name, type, m_news ? nullptr : m_account.data(), create, false);
}

void SubsWindow::subscribeRow(SubsWindowItem *row)
{
    Group *group = groupFor(row->name(), true);
    if (!group)
        return;
    if (!row->isListed())
        group->setFlag(Group::Placeholder, true);
    // Rows never carry a moderated state: a new subscription starts as
    // open for posting until the server says otherwise.
    group->setFlag(Group::Moderated, false);
    row->repaint();
}

QTreeWidget *SubsWindow::currentTree() const
{
    return qobject_cast<QTreeWidget *>(m_tabs->currentWidget());
}

void SubsWindow::slotShowClicked()
{
    fillLists(m_filterEdit->text(), false);
}

void SubsWindow::slotCurrentChanged(QTreeWidgetItem *item)
{
    auto *row = static_cast<SubsWindowItem *>(item);
    if (m_news && row && !row->isListed())
        return;
    m_addEdit->setText(row ? row->name() : QString());
}

void SubsWindow::slotAddGroup()
{
    const QString name = m_addEdit->text().trimmed();
    if (!name.isEmpty())
        (void)groupFor(name, true);
}

void SubsWindow::slotSubscribe()
{
    QTreeWidget *tree = currentTree();
    if (!tree)
        return;
    bool any = false;
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    for (QTreeWidgetItem *item : selected) {
        auto *row = static_cast<SubsWindowItem *>(item);
        if (m_news && !row->isListed())
            continue;
        subscribeRow(row);
        any = any || groupFor(row->name(), false);
    }
    if (any)
        reparentImapFolders(true);
}

bool SubsWindow::unsubscribeGroup(Group *group, bool *ask, bool *allSelected)
{
    if (const Filter *filter = filterReferencingGroup(group)) {
        showMessage(1,
                    tr("Group '%1' is referenced by filter '%2' and cannot be unsubscribed")
                            .arg(group->displayName(true, false), filter->name()),
                    this);
        return false;
    }
    if (*ask) {
        bool checked = false;
        const int answer = MsgBox::ask3(
                this,
                tr("Please confirm that you wish to unsubscribe from group '%1'.")
                        .arg(group->displayName(true, false)),
                tr("&Unsubscribe"), tr("&All Selected"), tr("&Don't Unsubscribe"),
                tr("Don't ask me this again"), &checked, 3);
        if (checked) {
            setConfigInt(Cfg::DisabledConfirmations,
                         configInt(Cfg::DisabledConfirmations) | NoUnsubscribeFolderQuestion);
            *ask = false;
        }
        if (answer == 2) {
            *ask = false;
            if (allSelected)
                *allSelected = true;
        } else if (answer != 1) {
            return true; // kept; the walk goes on
        }
    }
    (void)Group::deleteGroup(group, false, !m_news);
    return true;
}

void SubsWindow::slotUnsubscribe()
{
    QTreeWidget *tree = currentTree();
    if (!tree)
        return;
    bool ask = !(configInt(Cfg::DisabledConfirmations) & NoUnsubscribeFolderQuestion);
    // Names, not rows: deleting a group removes rows under the walk.
    QStringList names;
    for (QTreeWidgetItem *item : tree->selectedItems()) {
        auto *row = static_cast<SubsWindowItem *>(item);
        if (!m_news || row->isListed())
            names.append(row->name());
    }
    bool deleted = false;
    for (const QString &name : std::as_const(names)) {
        Group *group = groupFor(name, false);
        if (!group)
            continue;
        if (!unsubscribeGroup(group, &ask, nullptr))
            break;
        if (!groupFor(name, false))
            deleted = true;
        if (SubsWindowItem *row = findRow(tree, name); row && tree != m_subscribed)
            row->repaint();
    }
    if (deleted)
        reparentImapFolders(true);
}

void SubsWindow::slotToggleSubscribe(QTreeWidgetItem *item)
{
    auto *row = static_cast<SubsWindowItem *>(item);
    if (!row || (m_news && !row->isListed()))
        return;
    const QString name = row->name();
    QTreeWidget *tree = row->treeWidget();
    if (Group *group = groupFor(name, false)) {
        const int bit = m_news ? NoUnsubscribeNewsgroupQuestion : NoUnsubscribeFolderQuestion;
        bool ask = !(configInt(Cfg::DisabledConfirmations) & bit);
        if (const Filter *filter = filterReferencingGroup(group)) {
            showMessage(1,
                        tr("Group '%1' is referenced by filter '%2' and cannot be unsubscribed")
                                .arg(group->displayName(true, false), filter->name()),
                        this);
            return;
        }
        if (ask) {
            const QString pretty = group->displayName(true, false);
            const QString text = m_news
                    ? tr("Please confirm that you wish to unsubscribe\nfrom newsgroup '%1'.\n\n"
                         "This will delete the newsgroup and all messages\nstored inside it.")
                              .arg(pretty)
                    : tr("Please confirm that you wish to unsubscribe\nfrom group '%1'.")
                              .arg(pretty);
            bool checked = false;
            const bool yes = MsgBox::ask(this, text, tr("&Unsubscribe"), tr("&Don't Unsubscribe"),
                                         tr("Don't ask me this again"), &checked, 2);
            if (checked)
                setConfigInt(Cfg::DisabledConfirmations,
                             configInt(Cfg::DisabledConfirmations) | bit);
            if (!yes)
                return;
            // The question's event loop may have deleted it meanwhile.
            group = groupFor(name, false);
            if (!group)
                return;
        }
        (void)Group::deleteGroup(group, false, !m_news);
    } else {
        subscribeRow(row);
        reparentImapFolders(true);
    }
    if (tree != m_subscribed) {
        if (SubsWindowItem *still = findRow(tree, name))
            still->repaint();
    }
}

void SubsWindow::slotGroupDeleted(Group *group)
{
    if (!group)
        return;
    const QString key = group->displayName(false, false).toLower();
    if (SubsWindowItem *row = m_rowIndex[m_subscribed].take(key))
        delete row;
}

void SubsWindow::slotReset()
{
    if (m_news && !Account::hasNewsAccount())
        return;
    if (!m_news && !m_account)
        return;
    m_allEntries.clear();
    m_newEntries.clear();
    clearTree(m_all);
    clearTree(m_new);
    if (m_news) {
        Account::resetGroupLists(Account::Nntp);
    } else {
        m_filterEdit->clear();
        m_account->resetGroupList(true);
    }
    setEnabled(false);
}

void SubsWindow::refreshForAccount(Account *account)
{
    SubsWindow *window = nullptr;
    if (!account) {
        window = theNewsWindow;
    } else {
        for (const QPointer<SubsWindow> &open : std::as_const(openSubsWindows())) {
            if (open && open->m_account == account) {
                window = open;
                break;
            }
        }
    }
    if (!window)
        return;
    window->loadGroupLists();
    window->fillLists(window->m_filterEdit->text(), false);
    window->setEnabled(true);
}

void SubsWindow::refreshSubscribedList()
{
    if (theNewsWindow)
        theNewsWindow->fillLists(theNewsWindow->m_filter, true);
}

void refreshSubscriptionWindow()
{
    // The store tells of a new group in the middle of its own work: the
    // window rebuilds its list once that is over.
    if (theNewsWindow)
        QTimer::singleShot(0, theNewsWindow.data(), [] { SubsWindow::refreshSubscribedList(); });
}
