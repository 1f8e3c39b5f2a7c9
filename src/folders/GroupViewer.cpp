// The message list pane: construction, showing a group, the fill protocol,
// the registries of rows, sorting, the status line and the process-wide
// list of panes. Placement of rows is in GroupViewerThreading.cpp, the
// commands in GroupViewerCommands.cpp, moving through the list in
// GroupViewerNavigation.cpp.

#include "folders/GroupViewer.h"

#include "app/BusyCursor.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "folders/GroupList.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewerHost.h"
#include "folders/GroupViewerItem.h"
#include "folders/MessageColumns.h"
#include "folders/RowWalk.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/Overview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QHeaderView>
#include <QItemSelection>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {
// The delayed sort waits this many times as long as the last one took, and
// never longer than the maximum: a list that takes long to sort still
// shows its new rows in order within a second.
constexpr qint64 SortDelayFactor = 10;
constexpr qint64 MaximumSortDelayMs = 1000;
// From this many rows on, messages that arrive during a transfer enter the
// list together a few times a second rather than one by one.
constexpr int ArrivalBatchRows = 100;
constexpr int ArrivalBatchMs = 250;

QList<GroupViewer *> &openPanes()
{
    static QList<GroupViewer *> list;
    return list;
}

// How many refresh batches are open now.
int &refreshBatchDepth()
{
    static int depth = 0;
    return depth;
}

// Sorts and keeps the first selected row in view. The selection is taken
// from the selection model, not by walking the rows.
void sortRows(QTreeWidget *list, int position, bool ascending)
{
    QTreeWidgetItem *keep = list->selectedItems().value(0, nullptr);
    list->sortItems(position, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (keep)
        list->scrollToItem(keep, QAbstractItemView::EnsureVisible);
}

} // namespace

GroupViewer::GroupViewer(QWidget *parent, bool searchRole, bool tabbed, GroupViewerHost *mainWindow,
                         bool newMailRole, bool historyRole)
    : kQVBoxWidget(parent), m_host(mainWindow), m_tabbed(tabbed), m_searchRole(searchRole),
      m_newMailRole(newMailRole), m_historyRole(historyRole)
{
    m_list = new GroupListView(this);
    addWidget(m_list);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setDragDropEnabled(true);
    m_list->header()->installEventFilter(this);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &GroupViewer::slotSelectionChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *row, int) { slotDisplayMessageWindow(row); });
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *row, int) {
        // The double click has opened the message already.
        if (!m_list->isDoubleClicking())
            slotReturnPressed(row);
    });
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *row, int) { slotDisplayMessage(row); });
    connect(m_list, &kQTreeWidget::contextMenuRequested, this, &GroupViewer::slotShowMenu);

    // Sorting is the pane's own: Qt's sorting would compare rows afresh on
    // every insertion and every repaint of a changed row, which at a
    // hundred thousand rows is far too slow. A header click sorts once with
    // keys computed once per row.
    QHeaderView *header = m_list->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, &GroupViewer::slotHeaderClicked);

    const bool listRole = m_searchRole || m_historyRole;
    if (listRole) {
        setColumns(QStringLiteral("S100F100D100G100"));
    } else if (m_newMailRole) {
        setColumns(QStringLiteral("S200F100"));
    } else {
        setColumns(QStringLiteral("S250F150D150"));
        header->setStretchLastSection(false);
    }

    m_list->setAllColumnsShowFocus(true);
    m_list->setRootIsDecorated(!isMultiGroup());
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformRowHeights(true);
    setFocusProxy(m_list);
    if (!isMultiGroup())
        header->hide();

    if (listRole) {
        m_sortKeys = {QLatin1Char('D'), QChar(), QChar()};
        sortByPosition(2, true);
    } else if (m_newMailRole) {
        m_sortKeys = {QLatin1Char('S'), QChar(), QChar()};
        sortByPosition(0, true);
    }

    openPanes().append(this);
    applyListColours();
}

GroupViewer::~GroupViewer()
{
    // The list tells the pane when it loses the focus: that must happen
    // while the pane is still whole, not from the widget teardown below.
    if (m_list->hasFocus())
        m_list->clearFocus();
    m_list->disconnect();
    m_list->header()->disconnect(this);
    // The header is destroyed inside the list's destructor, when the list
    // is no longer a tree view: its events must not reach this filter then.
    m_list->header()->removeEventFilter(this);
    clear();
    if (m_group && m_usesSummaries)
        m_group->releaseOverviews();
    m_group = nullptr;
    emit groupViewerDestroyed(this);
    openPanes().removeAll(this);
    // The list goes while the pane is still whole: a list that has the
    // focus tells its pane when it loses it, which the base class's
    // destructor would otherwise make it do into a half-destroyed pane.
    delete m_list;
    m_list = nullptr;
}

// ---- the fill protocol ----

void GroupViewer::addMessage(Overview *summary, int live)
{
    if (!summary) {
        finishFill();
        return;
    }
    placeMessage(summary, live != 0);
}

void GroupViewer::setProgressMaximum(int maximum)
{
    // A load has begun: top-level rows wait until its end to enter the
    // view in one step (arrivals held back so far among them).
    m_filling = true;
    m_arrivalsPending = false;
    if (m_host)
        m_host->setProgressMaximum(maximum);
}

void GroupViewer::setProgressValue(int value)
{
    if (m_host)
        m_host->setProgressValue(value);
}

void GroupViewer::resetProgress()
{
    if (m_host)
        m_host->resetProgress();
}

void GroupViewer::flushPendingRows()
{
    m_filling = false;
    if (m_pendingTopLevel.isEmpty())
        return;
    const QList<QTreeWidgetItem *> rows = std::exchange(m_pendingTopLevel, {});
    m_list->addTopLevelItems(rows);
}

void GroupViewer::finishFill()
{
    flushPendingRows();
    if (!m_group)
        return;
    QString letters = m_group->columns();
    letters.remove(QRegularExpression(QStringLiteral("[0-9]")));
    const QString sort = m_group->sortOrder();
    if (!sort.isEmpty()) {
        const QChar first = sort.at(0);
        qsizetype position = letters.indexOf(first.toUpper());
        if (position < 0)
            position = 0;
        for (int i = 0; i < 3; ++i)
            m_sortKeys[size_t(i)] = i < sort.size() ? sort.at(i) : QChar();
        sortByPosition(int(position), first == first.toUpper());
    }
    // Rows made while the fill held them back could not be opened then.
    for (QTreeWidgetItem *row : std::as_const(m_headersByKey))
        row->setExpanded(true);
    for (QTreeWidgetItem *row : std::as_const(m_headersByCaption))
        row->setExpanded(true);
    if (m_expandThreads && (m_threaded || m_groupingKind != NoGrouping)) {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            TovrelListViewItem::setExpandedTemporarily(m_list->topLevelItem(i), true, true);
    }
    if (m_host)
        m_host->setGroupingChecks(m_groupingKind, m_threaded, m_displayMode == AllMode);
    updateStatus(m_group);
}

// ---- showing a group ----

void GroupViewer::connectGroup(Group *group, bool on)
{
    if (!group)
        return;
    if (!on) {
        disconnect(group, nullptr, this, nullptr);
        return;
    }
    connect(group, &Group::groupDeleted, this, &GroupViewer::slotGroupDeleted);
    connect(group, qOverload<Group *, Overview *>(&Group::messageAdded), this,
            &GroupViewer::slotMessageAdded);
    connect(group, &Group::groupCleared, this, &GroupViewer::slotGroupCleared);
    connect(group, &Group::groupColumnsChanged, this, &GroupViewer::slotGroupColumnsChanged);
}

bool GroupViewer::setGroup(Group *group, int mode, bool force)
{
    if (!force && group == m_group)
        return true;
    connectGroup(m_group, false);
    if (group != m_group) {
        emit groupViewerChangedGroup(this, group);
        if (group) {
            m_threaded = group->hasFlag(Group::Threaded);
            m_groupingKind = ::groupingKind(group->grouping());
        }
        if (configBool(Cfg::ClearPanes) && m_host && m_host->hasViewer())
            m_host->viewMessage(nullptr, 0, this);
    }
    QPointer<Group> old = m_group;
    const bool oldUsed = m_usesSummaries;
    m_usesSummaries = false;
    m_group = group;
    clear();
    // The pane's own use of the old set ends; showing the same group again
    // takes a new one below before this one is given back, so the set is
    // not thrown away and read again.
    stopSorting();
    if (!group) {
        if (old && oldUsed)
            old->releaseOverviews();
        updateStatus(nullptr);
        if (m_tabbed && m_host)
            m_host->setTabGroup(this, nullptr);
        m_list->header()->hide();
        if (old)
            old->notifyUpdated(0);
        return true;
    }
    if (m_tabbed && m_host)
        m_host->setTabGroup(this, group);

    setColumns(group->columns());
    m_list->setRootIsDecorated(m_threaded || m_groupingKind != NoGrouping);
    m_list->header()->show();
    m_expandThreads = configBool(Cfg::ExpandThreadsByDefault);

    int displayMode = mode;
    if (!force) {
        if (group->hasFlag(Group::ShowReadAndUnread)) {
            displayMode = AllMode;
        } else {
            if (displayMode == 0)
                displayMode = UnreadMode;
            if (displayMode == UnreadMode && group->unreadCount() == 0
                && group->flaggedCount() == 0)
                displayMode = AllMode;
        }
    }
    m_displayMode = displayMode;

    connectGroup(group, true);
    bool loaded = Group::loadSummaries(group, this, m_displayMode);
    if (!loaded && group->hasFlag(Group::NeedsRepair) && !group->isImap()) {
        (void)group->repair(true, false);
        clear();
        loaded = Group::loadSummaries(group, this, m_displayMode);
    }
    if (old && oldUsed)
        old->releaseOverviews();
    m_usesSummaries = loaded;
    if (!loaded) {
        m_filling = false;
        m_pendingTopLevel.clear();
        return false;
    }
    updateStatus(group);
    if (m_host) {
        if (!m_tabbed) {
            if (QWidget *window = m_host->hostWindow()) {
                const QString name =
                        group->displayName(true, configBool(Cfg::FullFolderNames));
                window->setWindowTitle(name + QStringLiteral(" - %1").arg(productName()));
            }
        }
        m_host->updateActions();
        m_host->setOutboxShown(group->effectiveType(false) == Group::OutboxType);
    }
    if (old && old != group)
        old->notifyUpdated(0);
    group->notifyUpdated(0);
    return true;
}

void GroupViewer::refresh()
{
    if (!m_group)
        return;
    clear();
    stopSorting();
    m_filling = true;
    m_group->fillViewer(this, m_displayMode);
}

void GroupViewer::toggleShowAll()
{
    if (!m_group)
        return;
    if (m_displayMode == AllMode)
        setGroup(m_group, UnreadMode, true);
    else if (m_displayMode == 1 || m_displayMode == 2)
        setGroup(m_group, AllMode, true);
}

void GroupViewer::setColumns(const QString &columnString)
{
    m_list->clearColumns();
    m_columnCodes.clear();
    const QStringList entries = splitColumnString(columnString);
    for (const QString &entry : entries) {
        QString caption;
        int width = 0;
        QIcon icon;
        const int column = parseColumnEntry(entry, caption, width, icon);
        m_columnCodes.append(column);
        m_list->addColumn(caption, width);
        if (!icon.isNull())
            m_list->headerItem()->setIcon(int(m_columnCodes.size() - 1), icon);
        QString tip;
        QString untranslated;
        int defaultWidth = 0;
        if (columnInfo(column, untranslated, defaultWidth, tip))
            m_list->headerItem()->setToolTip(int(m_columnCodes.size() - 1),
                                             QCoreApplication::translate("GroupViewer",
                                                                         qPrintable(tip)));
    }
}

// ---- registries ----

quint64 GroupViewer::messageKey(const Group *group, int article)
{
    return (quint64(quint32(group ? group->id() : 0)) << 32) | quint32(article);
}

void GroupViewer::registerRow(GroupViewerItem *row)
{
    Overview *summary = row->summary();
    if (!summary)
        return;
    ++s_rowChanges;
    m_rowsBySummary.insert(summary, row);
    row->m_nextOfMessage = nullptr;
    GroupViewerItem *&first = m_rowsByMessage[messageKey(summary->group(), summary->article())];
    GroupViewerItem **link = &first;
    while (*link)
        link = &(*link)->m_nextOfMessage;
    *link = row;
}

void GroupViewer::unregisterRow(GroupViewerItem *row)
{
    ++s_rowChanges;
    if (m_clearing)
        return;
    Overview *summary = row->summary();
    if (!summary)
        return;
    const auto bySummary = m_rowsBySummary.find(summary);
    if (bySummary != m_rowsBySummary.end() && bySummary.value() == row) {
        // Another row of the same summary, if any, takes its place.
        m_rowsBySummary.erase(bySummary);
    }
    const auto byMessage = m_rowsByMessage.find(messageKey(summary->group(), summary->article()));
    if (byMessage != m_rowsByMessage.end()) {
        GroupViewerItem **link = &byMessage.value();
        while (*link && *link != row)
            link = &(*link)->m_nextOfMessage;
        if (*link)
            *link = row->m_nextOfMessage;
        row->m_nextOfMessage = nullptr;
        if (!byMessage.value()) {
            m_rowsByMessage.erase(byMessage);
        } else if (!m_rowsBySummary.contains(summary)) {
            GroupViewerItem *last = byMessage.value();
            while (last->m_nextOfMessage)
                last = last->m_nextOfMessage;
            m_rowsBySummary.insert(summary, last);
        }
    }
    if (row->m_subjectRegistered) {
        row->m_subjectRegistered = false;
        const auto bySubject = m_rootsBySubject.find(subjectKey(summary));
        if (bySubject != m_rootsBySubject.end()) {
            bySubject->removeOne(row);
            if (bySubject->isEmpty())
                m_rootsBySubject.erase(bySubject);
        }
    }
    m_pendingTopLevel.removeOne(row);
}

void GroupViewer::registerHeader(GroupViewerItem *row)
{
    ++s_rowChanges;
    m_headersByCaption.insert(row->headerText(), row);
    m_headersByKey.insert(row->key(), row);
}

void GroupViewer::unregisterHeader(GroupViewerItem *row)
{
    ++s_rowChanges;
    if (m_clearing)
        return;
    const auto byCaption = m_headersByCaption.find(row->headerText());
    if (byCaption != m_headersByCaption.end() && byCaption.value() == row)
        m_headersByCaption.erase(byCaption);
    const auto byKey = m_headersByKey.find(row->key());
    if (byKey != m_headersByKey.end() && byKey.value() == row)
        m_headersByKey.erase(byKey);
    if (m_flaggedHeader == row)
        m_flaggedHeader = nullptr;
    m_pendingTopLevel.removeOne(row);
}

GroupViewerItem *GroupViewer::rowForOverview(Overview *summary) const
{
    return m_rowsBySummary.value(summary, nullptr);
}

QList<GroupViewerItem *> GroupViewer::rowsOf(Group *group, int article) const
{
    QList<GroupViewerItem *> rows;
    for (GroupViewerItem *row = firstRowOf(group, article); row; row = row->m_nextOfMessage)
        rows.append(row);
    return rows;
}

GroupViewerItem *GroupViewer::firstRowOf(Group *group, int article) const
{
    return m_rowsByMessage.value(messageKey(group, article), nullptr);
}

void GroupViewer::clear()
{
    // The rows' destructors would each leave the registries; emptying them
    // at once first makes clearing a large list one pass.
    m_clearing = true;
    m_rowsBySummary.clear();
    m_rowsByMessage.clear();
    m_rootsBySubject.clear();
    m_headersByCaption.clear();
    m_headersByKey.clear();
    m_flaggedHeader = nullptr;
    // Rows waiting for removal are still in the view and go with it.
    m_doomedRows.clear();
    qDeleteAll(std::exchange(m_pendingTopLevel, {}));
    if (std::exchange(m_arrivalsPending, false))
        m_filling = false;
    m_list->clear();
    m_clearing = false;
    m_messageCount = 0;
    m_unreadCount = 0;
}

// ---- sorting ----

QString GroupViewer::sortLetters() const
{
    QString letters;
    for (const QChar letter : m_sortKeys) {
        if (letter.isNull())
            break;
        letters.append(letter);
    }
    return letters;
}

void GroupViewer::updateSortLetters(int position, bool ascending)
{
    const char letter = columnLetter(columnAt(position), ascending);
    const QChar x = letter ? QLatin1Char(letter) : QChar();
    QChar &first = m_sortKeys[0];
    if (first == x)
        return;
    if (!x.isNull() && !first.isNull() && first.toUpper() == x.toUpper()) {
        first = x;
        return;
    }
    // A second key on the same column is dropped; the old third key is
    // always lost.
    const QChar second = m_sortKeys[1];
    const bool sameColumn = !x.isNull() && !second.isNull() && second.toUpper() == x.toUpper();
    m_sortKeys[2] = sameColumn ? QChar() : second;
    m_sortKeys[1] = m_sortKeys[0];
    m_sortKeys[0] = x;
}

void GroupViewer::sortByPosition(int position, bool ascending)
{
    m_sortPending = false;
    if (position < 0 || position >= m_list->columnCount()) {
        stopSorting();
        return;
    }
    updateSortLetters(position, ascending);
    const bool prepared = m_sortPrepared && m_preparedAtChange == s_rowChanges
            && m_preparedLetters == m_sortKeys
            && m_sortPass.promoteFlagged == configBool(Cfg::PromoteFlagged);
    m_sortPrepared = false;
    if (!prepared)
        prepareSortKeys();
    if (!sortFlatRows(position, ascending))
        sortRows(m_list, position, ascending);
}

void GroupViewer::prepareSorting()
{
    m_sortPrepared = false;
    if (m_savedSortColumn < 0 || m_savedSortColumn >= m_list->columnCount())
        return;
    // The letters as the sort will set them: setting them twice changes
    // nothing.
    updateSortLetters(m_savedSortColumn, true);
    prepareSortKeys();
    m_sortPrepared = true;
    m_preparedLetters = m_sortKeys;
    m_preparedAtChange = s_rowChanges;
}

void GroupViewer::stopSorting()
{
    // Not the view's own switch: turning its sorting off also makes the
    // header unclickable and hides the indicator, and the header stays
    // the user's way to sort the list once it is filled again.
    m_sortPending = false;
    m_list->header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void GroupViewer::enableSorting(bool on)
{
    QHeaderView *header = m_list->header();
    if (on) {
        sortByPosition(m_savedSortColumn, true);
    } else {
        m_savedSortColumn = header->sortIndicatorSection();
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

void GroupViewer::slotHeaderClicked(int position)
{
    // The header has already turned its indicator: the same column flips
    // its direction, another column starts ascending.
    QHeaderView *header = m_list->header();
    if (header->sortIndicatorSection() != position)
        return;
    sortByPosition(position, header->sortIndicatorOrder() == Qt::AscendingOrder);
    // The folder keeps the order the user chose: it is the order the list
    // has when the folder is shown again, here or after a restart. The
    // columns stay as stored, and no list is refilled for it.
    if (m_group && !isMultiGroup())
        m_group->setColumnStrings(m_group->storedColumns(), sortLetters());
}

void GroupViewer::scheduleSort()
{
    if (m_sortPending || m_list->header()->sortIndicatorSection() < 0)
        return;
    m_sortPending = true;
    // A sort walks every row, so its cost grows with the list, while a
    // transfer adds rows one at a time: sorting at each arrival made each
    // stored message cost more than the one before (a POP3 fetch of
    // thousands slowed to a crawl). The next sort waits ten times as long
    // as the last one took, so sorting takes a bounded share of the time
    // whatever the list's length, and the rows that arrive meanwhile are
    // sorted together. A short list still sorts at once.
    const qint64 delayMs = m_lastSortNanoseconds * SortDelayFactor / 1000000;
    QTimer::singleShot(int(qMin<qint64>(delayMs, MaximumSortDelayMs)), this,
                       &GroupViewer::slotDelayedSort);
}

void GroupViewer::slotDelayedSort()
{
    if (!m_sortPending)
        return;
    m_sortPending = false;
    QHeaderView *header = m_list->header();
    const int position = header->sortIndicatorSection();
    if (position < 0)
        return;
    QElapsedTimer clock;
    clock.start();
    prepareSortKeys();
    const bool ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
    if (!sortFlatRows(position, ascending))
        sortRows(m_list, position, ascending);
    m_lastSortNanoseconds = clock.nsecsElapsed();
}

namespace {

// The prepared form compareSubjects orders by, and whether it had "re:".
QString sortSubject(QStringView subject, bool &reply)
{
    QString text = subject.toString().simplified().toLower();
    reply = text.startsWith(QLatin1String("re:"));
    if (reply)
        text = text.mid(3).simplified();
    return text;
}

// The rank of each text among all the texts, in the locale's order (equal
// texts share a rank): texts repeat (senders, subjects of one thread), so
// each distinct text is compared, never each pair of rows.
QList<qint64> rankSortTexts(const QStringList &texts)
{
    QHash<QString, qsizetype> distinctIndex;
    QStringList distinct;
    QList<qsizetype> indexOf;
    indexOf.reserve(texts.size());
    for (const QString &text : texts) {
        const auto it = distinctIndex.constFind(text);
        if (it != distinctIndex.cend()) {
            indexOf.append(it.value());
        } else {
            distinctIndex.insert(text, distinct.size());
            indexOf.append(distinct.size());
            distinct.append(text);
        }
    }
    QList<qsizetype> order(distinct.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&distinct](qsizetype a, qsizetype b) {
        return QString::localeAwareCompare(distinct.at(a), distinct.at(b)) < 0;
    });
    QList<qint64> rank(distinct.size());
    qint64 current = 0;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i > 0 && QString::localeAwareCompare(distinct.at(order.at(i - 1)), distinct.at(order.at(i))) != 0)
            ++current;
        rank[order.at(i)] = current;
    }
    QList<qint64> ranks;
    ranks.reserve(texts.size());
    for (const qsizetype index : std::as_const(indexOf))
        ranks.append(rank.at(index));
    return ranks;
}

} // namespace

void GroupViewer::prepareSortKeys()
{
    m_sortPass = SortPass();
    m_sortPass.promoteFlagged = configBool(Cfg::PromoteFlagged);
    int columns[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QChar letter = m_sortKeys[size_t(i)];
        if (letter.isNull())
            break;
        columns[i] = columnForLetter(letter);
        m_sortPass.descending[size_t(i)] = letter.isLower();
        m_sortPass.keyCount = i + 1;
    }

    bool needEntries = m_sortPass.promoteFlagged;
    for (int i = 0; i < m_sortPass.keyCount; ++i) {
        switch (columns[i]) {
        case UnreadColumn:
        case ImportanceColumn:
        case DownloadedColumn:
        case FlaggedColumn:
        case AttachmentsColumn:
        case LockedColumn:
        case RepliedColumn:
            needEntries = true;
            break;
        default:
            break;
        }
    }

    // Every message row, collapsed branches included, and the rows held
    // back from the view: a flat list takes them in with the sort.
    QList<QTreeWidgetItem *> walked = rowsInOrder(m_list);
    appendBranchesInOrder(m_pendingTopLevel, walked);
    QList<GroupViewerItem *> rows;
    rows.reserve(m_messageCount);
    for (QTreeWidgetItem *item : std::as_const(walked)) {
        auto *row = static_cast<GroupViewerItem *>(item);
        const bool keyed = !row->isHeader() && row->group();
        row->m_sortKeyed = keyed;
        if (keyed)
            rows.append(row);
    }

    for (GroupViewerItem *row : std::as_const(rows)) {
        Overview *summary = row->summary();
        quint32 flags = 0;
        if (needEntries) {
            const std::optional<IndexEntry> entry =
                    summary->group()->findEntry(summary->article(), true);
            flags = entry ? entry->flags : 0;
        }
        row->setSortFlagged(flags & IndexEntry::Flagged);
        auto &keys = row->sortKeys();
        for (int i = 0; i < m_sortPass.keyCount; ++i) {
            qint64 key = 0;
            const auto bit = [flags](quint32 flag) { return qint64((flags & flag) ? 1 : 0); };
            switch (columns[i]) {
            case UnreadColumn:
                key = bit(IndexEntry::Read);
                break;
            case ReceivedColumn:
                key = (qint64(summary->receivedSeconds()) << 31) + summary->article();
                break;
            case SentColumn:
                key = summary->dateSeconds();
                break;
            case ArticleColumn:
                key = summary->article();
                break;
            case ImportanceColumn:
                key = (flags & IndexEntry::HighImportance) ? 2
                        : (flags & IndexEntry::LowImportance) ? 0
                                                               : 1;
                break;
            case DownloadedColumn:
                key = 1 - bit(IndexEntry::HeadersOnly);
                break;
            case FlaggedColumn:
                key = bit(IndexEntry::Flagged);
                break;
            case AttachmentsColumn:
                key = bit(IndexEntry::Attachments);
                break;
            case ScoreColumn:
                key = row->rowScore();
                break;
            case SizeColumn:
                key = summary->size();
                break;
            case LockedColumn:
                key = bit(IndexEntry::Locked);
                break;
            case RepliedColumn:
                key = bit(IndexEntry::Replied);
                break;
            case JunkColumn:
                key = summary->junkProbability();
                break;
            default:
                break;
            }
            keys[size_t(i)] = key;
        }
    }

    // Text keys: one text per row, then ranks.
    for (int i = 0; i < m_sortPass.keyCount; ++i) {
        const int column = columns[i];
        switch (column) {
        case UnreadColumn:
        case ReceivedColumn:
        case SentColumn:
        case ArticleColumn:
        case ImportanceColumn:
        case DownloadedColumn:
        case FlaggedColumn:
        case AttachmentsColumn:
        case ScoreColumn:
        case SizeColumn:
        case LockedColumn:
        case RepliedColumn:
        case ThreadCountsColumn:
        case JunkColumn:
            continue;
        default:
            break;
        }
        const size_t slot = size_t(i);
        if (column == SubjectColumn) {
            // Many rows carry the same stored subject (a thread, a mail
            // that came again): each distinct one is prepared once, and the
            // rows take the key of theirs.
            QHash<QStringView, qsizetype> preparedIndex;
            QStringList prepared;
            QList<bool> replies;
            QList<qsizetype> preparedOf;
            preparedOf.reserve(rows.size());
            for (GroupViewerItem *row : std::as_const(rows)) {
                const QStringView raw = row->summary()->subjectView();
                auto it = preparedIndex.constFind(raw);
                if (it == preparedIndex.cend()) {
                    bool reply = false;
                    prepared.append(sortSubject(raw, reply));
                    replies.append(reply);
                    it = preparedIndex.insert(raw, prepared.size() - 1);
                }
                preparedOf.append(it.value());
            }
            const QList<qint64> ranks = rankSortTexts(prepared);
            for (qsizetype r = 0; r < rows.size(); ++r) {
                const qsizetype index = preparedOf.at(r);
                rows.at(r)->sortKeys()[slot] = ranks.at(index) * 2 + (replies.at(index) ? 1 : 0);
            }
            continue;
        }
        QStringList texts;
        texts.reserve(rows.size());
        for (GroupViewerItem *row : std::as_const(rows))
            texts.append(row->cellText(column, false).toLower());
        const QList<qint64> ranks = rankSortTexts(texts);
        for (qsizetype r = 0; r < rows.size(); ++r)
            rows.at(r)->sortKeys()[slot] = ranks.at(r);
    }
}

bool GroupViewer::sortFlatRows(int position, bool ascending)
{
    // The view's own sort asks the rows to compare themselves, one virtual
    // call and two rows scattered in memory per comparison. A list without
    // threads or headers is ordered here instead, over a compact copy of
    // the keys, and put back in one step. The order is the one compare
    // gives: the header's direction cancels out, the letters decide.
    // Rows held back from the view are sorted in with the rest and enter
    // it in their places: putting them in first and then taking every row
    // out again to reorder it costs the model and the view twice the work
    // at the end of a search that held most of its rows.
    const int shown = m_list->topLevelItemCount();
    const qsizetype count = shown + m_pendingTopLevel.size();
    if (count < 2 || position < 0 || position >= m_columnCodes.size())
        return false;
    struct Entry
    {
        std::array<qint64, 3> keys;
        quint64 serial;
        bool flagged;
        QTreeWidgetItem *row;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(count));
    const auto take = [&entries](QTreeWidgetItem *item) {
        auto *row = static_cast<GroupViewerItem *>(item);
        if (row->childCount() > 0 || !row->m_sortKeyed)
            return false;
        entries.push_back({row->m_sortKeys, row->m_serial, row->m_sortFlagged, row});
        return true;
    };
    for (int i = 0; i < shown; ++i) {
        if (!take(m_list->topLevelItem(i)))
            return false;
    }
    for (QTreeWidgetItem *row : std::as_const(m_pendingTopLevel)) {
        if (!take(row))
            return false;
    }
    const SortPass pass = m_sortPass;
    std::sort(entries.begin(), entries.end(), [&pass](const Entry &a, const Entry &b) {
        if (pass.promoteFlagged && a.flagged != b.flagged)
            return a.flagged;
        for (int i = 0; i < pass.keyCount; ++i) {
            const qint64 x = a.keys[size_t(i)];
            const qint64 y = b.keys[size_t(i)];
            if (x != y)
                return pass.descending[size_t(i)] ? x > y : x < y;
        }
        return a.serial < b.serial;
    });

    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    const QSet<QTreeWidgetItem *> wasSelected(selected.cbegin(), selected.cend());
    QTreeWidgetItem *current = m_list->currentItem();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        rows.append(entry.row);
    m_list->header()->setSortIndicator(position,
                                       ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (shown > 0)
        (void)m_list->invisibleRootItem()->takeChildren();
    // Rows made from now on are still held while a fill holds them.
    m_pendingTopLevel.clear();
    m_list->addTopLevelItems(rows);

    // The selection and the current row come back in their new places,
    // the selection as runs of neighbouring rows.
    QItemSelection selection;
    const int lastColumn = qMax(0, m_list->columnCount() - 1);
    qsizetype runStart = -1;
    for (qsizetype i = 0; i <= rows.size() && !wasSelected.isEmpty(); ++i) {
        const bool on = i < rows.size() && wasSelected.contains(rows.at(i));
        if (on && runStart < 0) {
            runStart = i;
        } else if (!on && runStart >= 0) {
            selection.select(m_list->model()->index(int(runStart), 0),
                             m_list->model()->index(int(i - 1), lastColumn));
            runStart = -1;
        }
    }
    if (current)
        m_list->selectionModel()->setCurrentIndex(m_list->indexFromItem(current),
                                                  QItemSelectionModel::NoUpdate);
    if (!selection.isEmpty()) {
        m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        m_list->scrollToItem(rows.at(selection.first().top()), QAbstractItemView::EnsureVisible);
    }
    return true;
}

// ---- status ----

QString GroupViewer::statusText() const
{
    if (m_messageCount == 0)
        return tr("0 messages");
    if (m_messageCount == 1)
        return tr("1 message, %1 unread").arg(m_unreadCount);
    return tr("%1 messages, %2 unread").arg(m_messageCount).arg(m_unreadCount);
}

void GroupViewer::updateStatus(Group *group)
{
    emit statusUpdated();
    if (!m_host)
        return;
    if (!group) {
        m_host->setStatus(QString(), false, true);
        return;
    }
    m_host->setStatus(statusText(), false, m_messageCount != 0);
}

void GroupViewer::applyListColours()
{
    if (isMultiGroup())
        return;
    QPalette palette = m_list->viewport()->palette();
    palette.setColor(QPalette::WindowText,
                     QColor(QRgb(0xff000000u | quint32(configInt(Cfg::WindowTextColour)))));
    palette.setColor(QPalette::Text,
                     QColor(QRgb(0xff000000u | quint32(configInt(Cfg::WindowTextColour)))));
    palette.setColor(QPalette::Base,
                     QColor(QRgb(0xff000000u | quint32(configInt(Cfg::GViewColourBG)))));
    palette.setColor(QPalette::Window,
                     QColor(QRgb(0xff000000u | quint32(configInt(Cfg::GViewColourBG)))));
    m_list->viewport()->setPalette(palette);
    m_list->viewport()->setAutoFillBackground(true);
}

// ---- store signals ----

void GroupViewer::slotGroupDeleted(Group *group)
{
    if (!group || group != m_group)
        return;
    // The group is going: its summaries with it, so the rows go first.
    clear();
    m_group = nullptr;
    m_usesSummaries = false;
    if (m_host && !m_tabbed)
        m_host->closeForDeletedGroup();
    else if (m_tabbed && m_host)
        m_host->setTabGroup(this, nullptr);
}

void GroupViewer::slotGroupCleared(Group *group)
{
    if (group && group == m_group)
        clear();
}

void GroupViewer::slotMessageAdded(Group *group, Overview *summary)
{
    if (!group || group != m_group || !summary)
        return;
    // Hidden in "unread only" unless unread or flagged.
    if (m_displayMode == UnreadMode && group->isRead(summary->article())
        && !group->isFlagged(summary->article()))
        return;
    // Each row added to the view makes it lay out and repaint every row
    // (and its scroll bar) at the next turn of the event loop, work that
    // grows with the list: a transfer storing thousands of messages into
    // the shown folder spent most of its time there. A long flat list
    // therefore takes arrivals the way a load takes its rows, held back and
    // added in one step, at most a quarter of a second later.
    if (!m_arrivalsPending && !m_filling && !m_threaded && m_groupingKind == 0
        && m_list->topLevelItemCount() >= ArrivalBatchRows) {
        m_arrivalsPending = true;
        m_filling = true;
        QTimer::singleShot(ArrivalBatchMs, this, &GroupViewer::slotAddArrivals);
    }
    addMessage(summary, 1);
    if (m_arrivalsPending)
        return;
    scheduleSort();
    updateStatus(m_group);
}

void GroupViewer::slotAddArrivals()
{
    if (!m_arrivalsPending)
        return;
    m_arrivalsPending = false;
    flushPendingRows();
    scheduleSort();
    updateStatus(m_group);
}

void GroupViewer::slotGroupColumnsChanged(Group *group)
{
    if (!group || group != m_group)
        return;
    clear();
    stopSorting();
    setColumns(group->columns());
    m_filling = true;
    group->fillViewer(this, m_displayMode);
}

// ---- every pane ----

const QList<GroupViewer *> &GroupViewer::openViewers()
{
    return openPanes();
}

void GroupViewer::refreshRows(Group *group, int article)
{
    if (m_group && m_group != group)
        return;
    const QList<GroupViewerItem *> rows = rowsOf(group, article);
    bool counted = false;
    const bool allRows = m_groupingKind == SenderGrouping || m_groupingKind == RecipientGrouping
            || m_groupingKind == NewsgroupGrouping;
    const bool read = group->isRead(article);
    const bool batched = refreshBatchDepth() > 0;
    for (GroupViewerItem *row : rows) {
        if (row->isRead() != read && !counted) {
            m_unreadCount += row->isRead() ? 1 : -1;
            counted = true;
        }
        row->setReadState(read);
        if (batched) {
            m_repaintPending = true;
        } else {
            for (QTreeWidgetItem *up = row; up; up = up->parent())
                static_cast<GroupViewerItem *>(up)->repaint();
        }
        if (!allRows)
            break;
    }
}

GroupViewer::RefreshBatch::RefreshBatch()
{
    ++refreshBatchDepth();
}

GroupViewer::RefreshBatch::~RefreshBatch()
{
    if (--refreshBatchDepth() > 0)
        return;
    // Rows store nothing they show: repainting what is on screen asks
    // every visible cell afresh.
    const QList<GroupViewer *> open = openPanes();
    for (GroupViewer *pane : open) {
        pane->flushDoomedRows();
        if (std::exchange(pane->m_repaintPending, false))
            pane->m_list->viewport()->update();
    }
}

void GroupViewer::refreshGroupViewers(Group *group, int article)
{
    if (!group)
        return;
    // A flag or score that changed may change a sort key.
    ++s_rowChanges;
    // A copy: a pane may close while it refreshes.
    const QList<GroupViewer *> open = openPanes();
    for (GroupViewer *pane : open) {
        if (!openPanes().contains(pane))
            continue;
        if (article != 0)
            pane->refreshRows(group, article);
        if (pane->m_group == group)
            pane->updateStatus(group);
    }
}

void GroupViewer::removeRows(Group *group, int article)
{
    if (m_group && m_group != group)
        return;
    const bool allRows = m_groupingKind == SenderGrouping || m_groupingKind == RecipientGrouping
            || m_groupingKind == NewsgroupGrouping;
    bool first = true;
    // Looked up afresh each time: removing a row re-creates its replies.
    while (GroupViewerItem *row = firstRowOf(group, article)) {
        if (first) {
            if (!row->isRead() && m_unreadCount > 0)
                --m_unreadCount;
            if (m_messageCount > 0)
                --m_messageCount;
            first = false;
        }
        // A flat row can wait for the end of a batch; a row with replies or
        // under a header changes its neighbours at once.
        if (refreshBatchDepth() > 0 && !row->parent() && row->childCount() == 0)
            deferRowRemoval(row);
        else
            removeRow(row);
        if (!allRows)
            break;
    }
    if (!first)
        updateStatus(m_group);
}

void GroupViewer::deferRowRemoval(GroupViewerItem *row)
{
    unregisterRow(row);
    // The store frees the summary once the message is gone; until the row
    // leaves the view it shows nothing, as a row without a group does.
    if (!row->ownsSummary())
        row->m_summary = nullptr;
    m_doomedRows.append(row);
}

void GroupViewer::flushDoomedRows()
{
    if (m_doomedRows.isEmpty())
        return;
    const QList<GroupViewerItem *> doomed = std::exchange(m_doomedRows, {});
    // The model removes one row at a time by going through every index it
    // keeps up to date, which after a large selection is many. A flat list
    // without a selection is taken apart and put together again in one
    // step instead; rows with replies would lose their open state that way.
    bool onePass = doomed.size() >= 64 && m_list->selectedItems().isEmpty();
    for (int i = 0; onePass && i < m_list->topLevelItemCount(); ++i)
        onePass = m_list->topLevelItem(i)->childCount() == 0;
    if (!onePass) {
        qDeleteAll(doomed);
        return;
    }
    const QSet<QTreeWidgetItem *> gone(doomed.cbegin(), doomed.cend());
    const QList<QTreeWidgetItem *> rows = m_list->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem *> kept;
    kept.reserve(rows.size());
    for (QTreeWidgetItem *row : rows) {
        if (!gone.contains(row))
            kept.append(row);
    }
    qDeleteAll(doomed);
    m_list->addTopLevelItems(kept);
}

void GroupViewer::removeMessageFromViewers(Group *group, int article)
{
    if (!group)
        return;
    ++s_rowChanges;
    const QList<GroupViewer *> open = openPanes();
    for (GroupViewer *pane : open) {
        if (openPanes().contains(pane))
            pane->removeRows(group, article);
    }
}

bool GroupViewer::isGroupShown(Group *group)
{
    if (!group)
        return false;
    for (const GroupViewer *pane : openPanes()) {
        if (pane->m_group == group)
            return true;
    }
    return false;
}

QWidget *GroupViewer::groupWindowFor(Group *group)
{
    if (!group)
        return nullptr;
    // A window of its own for a folder is one whose list shows it without
    // a folder tree beside it: an untabbed pane, or a tab of a group window.
    // A group window's list is a tab too (of a tab bar kept hidden), so the
    // tabbed flag alone would never find it, and every double click on the
    // folder would open one more window.
    const auto hasFolderTree = [](const QWidget *window) {
        const QList<GroupList *> &trees = GroupList::allTrees();
        return std::any_of(trees.cbegin(), trees.cend(), [window](const GroupList *tree) {
            return !tree->isPickerMode() && tree->window() == window;
        });
    };
    for (const GroupViewer *pane : openPanes()) {
        if (pane->m_group != group || !pane->m_host)
            continue;
        QWidget *window = pane->m_host->hostWindow();
        if (window && (!pane->m_tabbed || !hasFolderTree(window)))
            return window;
    }
    return nullptr;
}

void refreshGroupViewers(Group *group, int article)
{
    GroupViewer::refreshGroupViewers(group, article);
}

void removeFromGroupViewers(Group *group, int article)
{
    GroupViewer::removeMessageFromViewers(group, article);
}
