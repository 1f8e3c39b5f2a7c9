/*
 * Lists newsgroups, or the folders of one account, in trees where the user subscribes and
 * unsubscribes. loadGroupLists() loads the entries as strings, and fillLists() turns those that
 * match the filter into rows. m_rowIndex maps lower-case names to the rows of each tree, so index
 * and tree must change together. Whether a row is subscribed is not stored: rows ask groupFor()
 * when they are drawn. slotReset() empties and disables the window, and groupListFetched() fills
 * and enables it again when the fetch ends.
 */
#include "settings/SubscriptionWindow.h"

#include "accounts/MergedNewsgroupLists.h"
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
#include "widgets/RemovalWalk.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// Only the newsgroup window is kept here, as there is at most one. Folder windows can be many,
// even for one account, and are found through openSubsWindows().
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

// Case is ignored for the whole name: INBOX and Inbox match, while INBOX/Work does not.
bool isInboxName(const QString &name)
{
    return name.compare(QLatin1String("inbox"), Qt::CaseInsensitive) == 0;
}

// An entry of a newsgroup list: the name up to the first blank, then the
// description.
void splitSubsEntry(const QString &entry, bool news, QString &name, QString &description)
{
    // For news, 'comp.lang.c The C language' gives the name comp.lang.c and the description The C
    // language. Folder names may contain blanks, so 'Sent Items' stays whole.
    const qsizetype blank = news ? entry.indexOf(QLatin1Char(' ')) : -1;
    name = blank < 0 ? entry : entry.left(blank);
    description = blank < 0 ? QString() : entry.mid(blank + 1);
}

QTreeWidget *subsTree(QWidget *parent, bool news, bool decorated)
{
    auto *tree = new QTreeWidget(parent);
    tree->setUniformRowHeights(true);
    if (news) {
        tree->setHeaderLabels({SubsWindow::tr("Newsgroup"), SubsWindow::tr("Description")});
        tree->header()->resizeSection(0, 300);
        tree->setMinimumWidth(600);
    } else {
        tree->setHeaderLabels({SubsWindow::tr("Folder")});
        tree->setMinimumWidth(300);
    }
    tree->header()->resizeSection(0, 300);
    // Qt's live sorting stays off, since it would re-sort on each inserted row. Sorting happens on
    // a header click and at the end of fillLists().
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

SubsWindowItem::SubsWindowItem(SubsWindow *owner, const QString &name,
                               const QString &description, qsizetype shortStart, bool listed)
    : m_owner(owner), m_name(name), m_description(description), m_shortStart(shortStart),
      m_listed(listed)
{
}

bool SubsWindowItem::isInbox() const
{
    return !m_owner->isNewsWindow() && isInboxName(m_name);
}

bool SubsWindowItem::isSubscribed() const
{
    // In the news window an unlisted row is only a level, such as comp above comp.lang.c, and not
    // a group. Folder levels are looked up, as subscribeRow() can make groups of them.
    if (m_owner->isNewsWindow() && !m_listed)
        return false;
    return m_owner->groupFor(m_name, false) != nullptr;
}

QString SubsWindowItem::text(int column) const
{
    if (column == 0) {
        if (isInbox())
            return QCoreApplication::translate("SubsWindowItem", "Inbox");
        // A name ending in its delimiter, such as Work/ with a start of 5 and a size of 5, has no
        // last part and is shown whole.
        return m_shortStart > 0 && m_shortStart < m_name.size() ? shortName() : m_name;
    }
    return column == 1 ? m_description : QString();
}

// The subscription is looked up at each call, so after a change a repaint() of the row is enough
// to switch between the plain and the faded icon.
QIcon SubsWindowItem::icon(int column) const
{
    if (column != 0 || (m_owner->isNewsWindow() && !m_listed))
        return QIcon();
    const bool on = isSubscribed();
    if (m_owner->isNewsWindow())
        return namedIcon(on ? QStringLiteral("newsgroup") : QStringLiteral("fadenewsgroup"));
    if (isInbox())
        return namedIcon(on ? QStringLiteral("mbox") : QStringLiteral("fadembox"));
    return namedIcon(on ? QStringLiteral("folder") : QStringLiteral("fadefolder"));
}

// Collation keys are costly, so each column's key is made at the first comparison and kept.
// fillLists() sorts after its rows are complete, so a description given late by setListed() is
// already in the key.
const QCollatorSortKey &SubsWindowItem::sortKey(int column) const
{
    std::optional<QCollatorSortKey> &key = m_keys[column == 0 ? 0 : 1];
    if (!key) {
        static const QCollator collator;
        key = collator.sortKey(text(column));
    }
    return *key;
}

int SubsWindowItem::compare(const kQTreeWidgetItem &other, int column, bool ascending) const
{
    // Every row of the window's trees is one of these.
    const auto *row = static_cast<const SubsWindowItem *>(&other);
    if (column < 0 || column > 1)
        return kQTreeWidgetItem::compare(other, column, ascending);
    if (column == 0) {
        // The inbox sorts first whichever side it is on.
        const bool mine = isInbox();
        const bool theirs = row->isInbox();
        if (mine != theirs)
            return mine ? -1 : 1;
    }
    return sortKey(column).compare(row->sortKey(column));
}

// --- The window ----------------------------------------------------------------

SubsWindow::SubsWindow(Account *account, QWidget *parent)
    : kQDialog(parent), m_account(account), m_news(account == nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Newsgroup levels are divided by dots; an account names its own delimiter, which may still be
    // unknown here and is read again by loadGroupLists().
    m_delimiter = m_news ? QStringLiteral(".") : account->hierarchyDelimiter();
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *filterLabel = new QLabel(m_news ? tr("Dis&play newsgroups which contain:")
                                          : tr("Dis&play folders which contain:"),
                                   this);
    m_filterEdit = new QLineEdit(this);
    filterLabel->setBuddy(m_filterEdit);
    auto *show = new QPushButton(tr("S&how"), this);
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
    // The other trees show levels; the subscribed one is a flat list, filled with an empty
    // delimiter, and needs no root decoration.
    m_subscribed = subsTree(m_tabs, m_news, false);
    m_tabs->addTab(m_all, m_news ? tr("All newsgroups") : tr("All folders"));
    m_tabs->addTab(m_subscribed, m_news ? tr("Subscribed newsgroups") : tr("Subscribed folders"));
    // A folder window has no such tab: m_new stays null, which the loops over the trees and
    // clearTree() allow for.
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
    right->addWidget(subscribe);
    right->addWidget(unsubscribe);
    if (m_news) {
        auto *catchUp = new QPushButton(tr("&Catch Up"), this);
        right->addWidget(catchUp);
        connect(catchUp, &QPushButton::clicked, this, &SubsWindow::slotCatchup);
    }
    m_refetch = new QPushButton(tr("&Refetch List"), this);
    m_refetch->setEnabled(isOnline());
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
    // A folder window must not outlive its account: it would offer to
    // subscribe folders of an account that is gone.
    if (account)
        connect(account, &Account::accountDeleted, this, &QWidget::close);

    setWindowTitle(m_news ? tr("Newsgroup Subscription")
                          : tr("IMAP Folders on '%1'").arg(account->name()));
    (void)loadGroupLists(); // its failures were reported; what it has shows
    fillLists(m_filterEdit->text(), false);
    setEnabled(true);
    // From here on groupListFetched() and windowForAccount() can find the window, which is by now
    // filled.
    openSubsWindows().append(this);
    resize(m_news ? 820 : 560, 520);
}

SubsWindow::~SubsWindow()
{
    openSubsWindows().removeAll(this);
    openSubsWindows().removeAll(nullptr);
    // The rows ask this window how to draw themselves: hidden and emptied
    // here, the trees lay nothing out once only the dialog is left of it.
    hide();
    for (QTreeWidget *tree : {m_all, m_subscribed, m_new}) {
        if (tree)
            tree->clear();
    }
}

Account *SubsWindow::account() const
{
    return m_account;
}

SubsWindow *SubsWindow::newsWindow()
{
    return theNewsWindow;
}

SubsWindow *SubsWindow::windowForAccount(Account *account)
{
    if (!account)
        return theNewsWindow;
    for (const QPointer<SubsWindow> &open : std::as_const(openSubsWindows())) {
        if (open && !open->m_news && open->m_account == account)
            return open;
    }
    return nullptr;
}

// Ends like reject(): subscriptions take effect at once, so there is nothing for an accepted
// dialog to apply.
void SubsWindow::accept()
{
    reject();
}

SubsWindow *showSubscriptionWindow(Account *account, QWidget *parent)
{
    // A folder window is made anew at each call, while the news window is reused. A null result
    // means that no news account exists; a returned window deletes itself when closed.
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

// Replaces both entry lists; the rows stay as they are until fillLists() runs. Only the news
// window can report a failure: a folder window returns true even when its list could not be read,
// and its list of new entries stays empty.
bool SubsWindow::loadGroupLists()
{
    m_allEntries.clear();
    m_newEntries.clear();
    if (m_news)
        return MergedNewsgroupLists::load(m_allEntries, m_newEntries);
    if (!m_account)
        return true;
    // The server names its delimiter in the listing: a window opened
    // before the first listing learns it with the list.
    m_delimiter = m_account->hierarchyDelimiter();
    // The account code reports a list it cannot read; the window shows
    // what there is.
    (void)m_account->readGroupList(m_allEntries, false, false);
    return true;
}

void SubsWindow::clearTree(QTreeWidget *tree)
{
    if (!tree)
        return;
    // The index goes together with the rows: kept any longer, it would let findRow() return
    // deleted ones.
    m_rowIndex.remove(tree);
    tree->clear();
}

// Adds a name below its parent, making absent levels first by calling itself. In an empty tree
// comp.lang.c makes comp, then comp.lang, both unlisted, and then its own listed row. An empty
// delimiter finds no parent and gives a flat list.
SubsWindowItem *SubsWindow::addRow(const QString &delimiter, QTreeWidget *tree,
                                   const QString &name, const QString &description, bool listed)
{
    qsizetype parentEnd = -1;
    if (!delimiter.isEmpty())
        parentEnd = name.lastIndexOf(delimiter);
    SubsWindowItem *parentRow = nullptr;
    if (parentEnd >= 0) {
        const QString parentPath = name.left(parentEnd);
        parentRow = findRow(tree, parentPath);
        if (!parentRow)
            parentRow = addRow(delimiter, tree, parentPath, QString(), false);
    }
    // A listed name that came after a name below it: the level made for
    // that one becomes this entry's row, or the name would show twice.
    if (listed) {
        // findRow() ignores case, so the exact name is compared as well: an entry Work must not
        // turn the level made for work into its own row.
        if (SubsWindowItem *level = findRow(tree, name); level && !level->isListed()
            && level->name() == name) {
            level->setListed(description);
            return level;
        }
    }
    // The offset of the last part: in comp.lang.c the last dot is at 9, so the short name starts
    // at 10. A name without a parent gets 0.
    const qsizetype shortStart = parentEnd >= 0 ? parentEnd + delimiter.size() : 0;
    auto *row = new SubsWindowItem(this, name, description, shortStart, listed);
    // A child goes under its parent even while that parent is not yet in the tree. Top-level rows
    // wait in m_pendingTop during a fill, and fillTree() or fillLists() hands them over together.
    if (parentRow)
        parentRow->addChild(row);
    else if (m_pendingTop)
        m_pendingTop->append(row);
    else
        tree->addTopLevelItem(row);
    m_rowIndex[tree].insert(name.toLower(), row);
    return row;
}

SubsWindowItem *SubsWindow::findRow(QTreeWidget *tree, const QString &name) const
{
    const auto rows = m_rowIndex.constFind(tree);
    return rows == m_rowIndex.cend() ? nullptr : rows->value(name.toLower());
}

void SubsWindow::fillTree(QTreeWidget *tree, const QStringList &entries, const QString &filter)
{
    // Rows are made outside the tree and handed over at once, and the
    // tree is sorted once: a row inserted into a live, sorted tree costs
    // a model update and a re-sort each, which a hundred thousand
    // newsgroups turn into minutes.
    QList<QTreeWidgetItem *> top;
    m_pendingTop = &top;
    m_rowIndex[tree].reserve(entries.size());
    for (const QString &entry : entries) {
        QString name;
        QString description;
        splitSubsEntry(entry, m_news, name, description);
        // An entry that is empty or, for news, begins with a blank has no name and is skipped.
        if (name.isEmpty())
            continue;
        // Either the name or the description may match. The levels above a match are made without
        // this test, so comp appears for the filter lang when comp.lang.c matches.
        if (!filter.isEmpty() && !name.contains(filter, Qt::CaseInsensitive)
            && !description.contains(filter, Qt::CaseInsensitive))
            continue;
        addRow(m_delimiter, tree, name, description, true);
    }
    // The pointer refers to a local list, so it must be null again before this returns.
    m_pendingTop = nullptr;
    tree->addTopLevelItems(top);
}

void SubsWindow::fillLists(const QString &filter, bool subscribedOnly)
{
    const BusyCursor busy(true);
    QList<QTreeWidget *> trees{m_subscribed};
    if (!subscribedOnly) {
        trees.append(m_all);
        if (m_new)
            trees.append(m_new);
    }
    for (QTreeWidget *tree : std::as_const(trees)) {
        // Repainting is held back until the tree is filled and sorted, so its half-built state is
        // not drawn.
        tree->setUpdatesEnabled(false);
        clearTree(tree);
    }
    // The filter in force is kept apart from the text in the edit field, so
    // refreshSubscribedList() does not apply a filter that is still being typed.
    m_filter = filter;
    if (!subscribedOnly) {
        fillTree(m_all, m_allEntries, filter);
        if (m_new)
            fillTree(m_new, m_newEntries, filter);
    }
    QList<QTreeWidgetItem *> subscribed;
    m_pendingTop = &subscribed;
    for (Group *group : allGroups(true)) {
        if (!group->displayName(true, false).contains(filter, Qt::CaseInsensitive))
            continue;
        const bool mine = m_news ? group->effectiveType(true) == Group::NewsgroupType
                                 : group->isImap() && m_account && group->account() == m_account;
        if (!mine)
            continue;
        // Stored under displayName(false, false), the same name slotGroupDeleted() uses to find
        // the row again; a different form would leave the row of a deleted group behind.
        addRow(QString(), m_subscribed, group->displayName(false, false), QString(), true);
        // Each fill meets the same groups again; without UniqueConnection the slot would run
        // several times for one deletion.
        connect(group, &Group::groupDeleted, this, &SubsWindow::slotGroupDeleted,
                Qt::UniqueConnection);
    }
    m_pendingTop = nullptr;
    m_subscribed->addTopLevelItems(subscribed);
    for (QTreeWidget *tree : std::as_const(trees)) {
        tree->sortItems(0, Qt::AscendingOrder);
        tree->setUpdatesEnabled(true);
    }
}

// Translates a row's name into its group for the whole window. With create false it only looks, so
// null means not subscribed; with create true null means the group could not be made.
Group *SubsWindow::groupFor(const QString &name, bool create) const
{
    if (!m_news && !m_account)
        return nullptr; // the account went: nothing of it may be touched
    // The inbox has a type of its own, so the name must choose the type before the lookup, or the
    // inbox would be sought among plain folders.
    const int type = m_news ? Group::NewsgroupType
                            : (isInboxName(name) ? Group::ImapMailboxType : Group::ImapFolderType);
    return Group::findOrCreate(name, type, m_news ? nullptr : m_account.data(), create, false);
}

Group *SubsWindow::subscribeRow(SubsWindowItem *row)
{
    Group *group = groupFor(row->name(), false);
    if (!group) {
        group = groupFor(row->name(), true);
        if (!group)
            return nullptr;
        // A folder that only stands for a level of the hierarchy; a group
        // that existed already keeps what it is.
        if (!row->isListed())
            group->setFlag(Group::Placeholder, true);
    }
    // The moderated flag is left alone, also on a group that existed: set
    // or cleared here it would mark the posting status as known, and the
    // news engine would never ask the server whether the group takes posts.
    row->repaint();
    return group;
}

QTreeWidget *SubsWindow::currentTree() const
{
    return qobject_cast<QTreeWidget *>(m_tabs->currentWidget());
}

QStringList SubsWindow::selectedNames() const
{
    QStringList names;
    QTreeWidget *tree = currentTree();
    if (!tree)
        return names;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::Selected); *it; ++it) {
        auto *row = static_cast<SubsWindowItem *>(*it);
        // News levels such as comp name no group and are left out. Folder levels are kept, and
        // subscribeRow() marks the groups it makes for them as placeholders.
        if (!m_news || row->isListed())
            names.append(row->name());
    }
    return names;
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
    // Names, not rows: a new group refreshes the Subscribed tab.
    for (const QString &name : selectedNames()) {
        // The call stands before the ||, so a row is subscribed even when an earlier one has
        // already set any.
        if (SubsWindowItem *row = findRow(tree, name))
            any = subscribeRow(row) != nullptr || any;
    }
    if (any)
        reparentImapFolders(true);
}

QString SubsWindow::filterBlocker(Group *group)
{
    if (const Filter *filter = filterReferencingGroup(group)) {
        return tr("Group '%1' is referenced by filter '%2' and cannot be unsubscribed")
                .arg(group->displayName(true, false), filter->name());
    }
    return QString();
}

void SubsWindow::slotUnsubscribe()
{
    QTreeWidget *tree = currentTree();
    if (!tree)
        return;
    // Names, not rows: deleting a group removes rows under the walk.
    const QStringList names = selectedNames();
    RemovalWalk walk(this, NoUnsubscribeFolderQuestion, tr("&Unsubscribe"),
                     tr("&Don't Unsubscribe"));
    // The callbacks look the group up by name each time, since it may be gone by its turn; nullopt
    // reports that.
    walk.find = [this, &names](qsizetype index) -> std::optional<RemovalWalk::Record> {
        Group *group = groupFor(names.at(index), false);
        if (!group)
            return std::nullopt;
        return RemovalWalk::Record{
                tr("Please confirm that you wish to unsubscribe from group '%1'.")
                        .arg(group->displayName(true, false)),
                filterBlocker(group)};
    };
    walk.remove = [this, tree, &names](qsizetype index) {
        const QString &name = names.at(index);
        (void)Group::deleteGroup(groupFor(name, false), false, !m_news);
        // In the subscribed tab slotGroupDeleted() takes the row away; in the others it stays and
        // needs drawing with the faded icon.
        if (tree != m_subscribed) {
            if (SubsWindowItem *row = findRow(tree, name))
                row->repaint();
        }
    };
    const int removed = walk.run(names.size());
    if (removed > 0)
        reparentImapFolders(true);
}

void SubsWindow::slotToggleSubscribe(QTreeWidgetItem *item)
{
    auto *row = static_cast<SubsWindowItem *>(item);
    if (!row || (m_news && !row->isListed()))
        return;
    // Name and tree are taken now, because the question or the change of the group may delete the
    // row.
    const QString name = row->name();
    QTreeWidget *tree = row->treeWidget();
    if (Group *group = groupFor(name, false)) {
        const int bit = m_news ? NoUnsubscribeNewsgroupQuestion : NoUnsubscribeFolderQuestion;
        const QString blocker = filterBlocker(group);
        if (!blocker.isEmpty()) {
            showMessage(1, blocker, this);
            return;
        }
        if (!(configInt(Cfg::DisabledConfirmations) & bit)) {
            const QString pretty = group->displayName(true, false);
            const QString text = m_news
                    ? tr("Please confirm that you wish to unsubscribe\nfrom newsgroup '%1'.\n\n"
                         "This will delete the newsgroup and all messages\nstored inside it.")
                              .arg(pretty)
                    : tr("Please confirm that you wish to unsubscribe\nfrom group '%1'.")
                              .arg(pretty);
            bool checked = false;
            // The window can be closed and deleted while the question is open, so its members are
            // used again only after this pointer was checked.
            const QPointer<SubsWindow> self = this;
            const bool yes = MsgBox::ask(this, text, tr("&Unsubscribe"), tr("&Don't Unsubscribe"),
                                         tr("Don't ask me this again"), &checked, 2);
            // The tick is stored whatever the answer, and the bits of other questions are kept:
            // 0x10 and 0x800000 give 0x800010.
            if (checked)
                setConfigInt(Cfg::DisabledConfirmations,
                             configInt(Cfg::DisabledConfirmations) | bit);
            if (!yes || !self)
                return;
            // The question's event loop may have deleted it meanwhile.
            group = groupFor(name, false);
            if (!group)
                return;
        }
        (void)Group::deleteGroup(group, false, !m_news);
    } else {
        if (subscribeRow(row))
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
    // take() removes the index entry before the row is deleted, and deleting the item removes it
    // from the tree. A group hidden by the filter has no row and gives null.
    if (SubsWindowItem *row = m_rowIndex[m_subscribed].take(key))
        delete row;
}

void SubsWindow::slotCatchup()
{
    if (!m_news || !MergedNewsgroupLists::catchUp())
        return;
    m_newEntries.clear();
    clearTree(m_new);
}

// An empty text means there is nothing to show, and slotReset() leaves it out of its message. A
// null account gives an empty name in the text.
QString SubsWindow::refusalText(const Account *account, Account::GroupListStart start)
{
    const QString name = account ? account->name() : QString();
    switch (start) {
    case Account::GroupListStart::Started:
    case Account::GroupListStart::Quitting:
        return QString();
    case Account::GroupListStart::Held:
        return tr("Account '%1' is in use elsewhere; its list was not fetched").arg(name);
    case Account::GroupListStart::Running:
        return tr("The list of account '%1' is being fetched already").arg(name);
    case Account::GroupListStart::Offline:
        return tr("The list of account '%1' cannot be fetched while offline").arg(name);
    case Account::GroupListStart::Disabled:
        return tr("Account '%1' is disabled; its list was not fetched").arg(name);
    case Account::GroupListStart::Busy:
        return tr("Account '%1' is busy; try again in a moment").arg(name);
    case Account::GroupListStart::LoginCancelled:
        return tr("No login details were given for account '%1'; its list was not fetched")
                .arg(name);
    case Account::GroupListStart::NoEngine:
        break;
    }
    return tr("The list of account '%1' could not be fetched").arg(name);
}

// Drops the loaded lists, asks for new ones and leaves the window disabled until
// groupListFetched() ends the wait. The subscribed tab keeps its rows, as they come from the
// groups and not from the server's list.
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
    // Disabled before the fetches start: one that fails at once reports
    // its end (groupListFetched) before the requests come back.
    setEnabled(false);
    const QPointer<SubsWindow> self = this;
    QList<Account::GroupListOutcome> outcomes;
    if (m_news) {
        outcomes = Account::resetGroupLists(Account::Nntp);
    } else {
        // groupListFetched() filters by this field, so clearing it lets the whole new list appear.
        m_filterEdit->clear();
        outcomes.append({m_account->id(), m_account->resetGroupList(true)});
    }
    if (!self)
        return; // closed while a login was asked for
    QStringList reasons;
    // One started fetch is enough to wait for, whatever the other accounts answered: Held followed
    // by Started returns without a message. Messages are shown only when no fetch began.
    for (const Account::GroupListOutcome &outcome : std::as_const(outcomes)) {
        if (outcome.start == Account::GroupListStart::Started)
            return; // its end enables the window again
        const QString reason = refusalText(Account::find(outcome.accountId), outcome.start);
        if (!reason.isEmpty())
            reasons.append(reason);
    }
    // Nothing is being fetched, so nothing would enable the window: it
    // shows the lists it has and says why.
    setEnabled(true);
    (void)loadGroupLists();
    fillLists(m_filterEdit->text(), false);
    if (!reasons.isEmpty())
        showMessage(1, reasons.join(QLatin1Char('\n')), this);
}

// A null account stands for the merged newsgroup list and selects the news window; otherwise the
// folder windows of that account are chosen.
void SubsWindow::groupListFetched(Account *account)
{
    // Every window that waits for this list, not just the first: a second
    // folder window of the account that asked for a refetch would
    // otherwise stay disabled and empty.
    QList<QPointer<SubsWindow>> windows;
    for (const QPointer<SubsWindow> &open : std::as_const(openSubsWindows())) {
        if (open && (account ? !open->m_news && open->m_account == account : open->m_news))
            windows.append(open);
    }
    for (const QPointer<SubsWindow> &window : std::as_const(windows)) {
        if (!window)
            continue;
        (void)window->loadGroupLists();
        window->fillLists(window->m_filterEdit->text(), false);
        window->setEnabled(true);
    }
}

// Rebuilds only the subscribed tab of the news window, from the groups and with the filter in
// force; folder windows are not touched.
void SubsWindow::refreshSubscribedList()
{
    if (theNewsWindow)
        theNewsWindow->fillLists(theNewsWindow->m_filter, true);
}

// The timer is bound to the window, so it does not fire once that is deleted. Several new groups
// in one go each queue a rebuild, and the last sees them all.
void refreshSubscriptionWindow()
{
    // The store tells of a new group in the middle of its own work: the
    // window rebuilds its list once that is over.
    if (theNewsWindow)
        QTimer::singleShot(0, theNewsWindow.data(), [] { SubsWindow::refreshSubscribedList(); });
}
