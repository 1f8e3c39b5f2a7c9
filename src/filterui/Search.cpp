#include "filterui/Search.h"

#include "app/BoxPresenter.h"
#include "filters/Filter.h"
#include "filterui/FilterManager.h"
#include "folders/GroupEdit.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "folders/GroupViewerItem.h"
#include "mainwindow/MainWindow.h"
#include "store/Group.h"
#include "store/Overview.h"
#include "viewer/MsgViewer.h"
#include "widgets/AddressEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The moment the day starts where the user is, in seconds since 1970, as
// the filter's date clauses compare it. Summer time counts: a day of
// summer starts an hour earlier than its standard-time midnight, and a
// day whose midnight is skipped starts at the first moment it has.
qint64 searchDayStart(const QDate &date)
{
    return date.startOfDay().toSecsSinceEpoch();
}

QCheckBox *searchFlagBox(const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    return box;
}

// The three-state box as the filter reads it: 0 clear, 1 any, 2 set.
int searchFlagState(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 2;
    default:
        return 1;
    }
}

} // namespace

Search::Search(Group *group, QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Search For Messages"));
    auto *layout = new QVBoxLayout(this);

    auto *where = new QGroupBox(tr("Where To Look"), this);
    auto *whereLayout = new QHBoxLayout(where);
    auto *groupsLabel = new QLabel(tr("Search &groups:"), where);
    m_groups = new GroupEdit(false, where, false);
    groupsLabel->setBuddy(m_groups->changeButton());
    whereLayout->addWidget(groupsLabel);
    whereLayout->addWidget(m_groups, 1);
    m_groups->setGroup(group);
    layout->addWidget(where);

    auto *what = new QGroupBox(tr("What To Look For"), this);
    auto *whatLayout = new QVBoxLayout(what);
    auto *grid = new QGridLayout;
    const auto criterion = [&](int row, int column, const QString &text, QWidget *field) {
        auto *box = new QCheckBox(text, what);
        grid->addWidget(box, row, column * 2);
        grid->addWidget(field, row, column * 2 + 1);
        connect(box, &QCheckBox::toggled, this, &Search::slotCriteriaEnabled);
        return box;
    };
    m_subject = new QLineEdit(what);
    m_body = new QLineEdit(what);
    // The address fields expand address-book nicknames and groups when
    // read, but never write the expansion into what the user typed.
    m_from = new AddressEdit(false, true, false, tr("From"), QString(), what);
    m_to = new AddressEdit(false, true, false, tr("To"), QString(), what);
    m_after = new QDateEdit(QDate::currentDate(), what);
    m_before = new QDateEdit(QDate::currentDate(), what);
    m_after->setCalendarPopup(true);
    m_before->setCalendarPopup(true);
    m_subjectBox = criterion(0, 0, tr("&Subject:"), m_subject);
    m_bodyBox = criterion(0, 1, tr("&Message:"), m_body);
    m_fromBox = criterion(1, 0, tr("&From:"), m_from);
    m_toBox = criterion(1, 1, tr("&To:"), m_to);
    m_afterBox = criterion(2, 0, tr("Sent &after:"), m_after);
    m_beforeBox = criterion(2, 1, tr("Sent &before:"), m_before);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    whatLayout->addLayout(grid);
    auto *flags = new QHBoxLayout;
    m_read = searchFlagBox(tr("&Read"), what);
    m_replied = searchFlagBox(tr("Re&plied"), what);
    m_flagged = searchFlagBox(tr("F&lagged"), what);
    m_attachments = searchFlagBox(tr("Attac&hments"), what);
    for (QCheckBox *box : {m_read, m_replied, m_flagged, m_attachments}) {
        flags->addWidget(box);
        connect(box, &QCheckBox::stateChanged, this, &Search::slotStateChanged);
    }
    flags->addStretch();
    whatLayout->addLayout(flags);
    layout->addWidget(what);

    auto *predefined = new QGroupBox(tr("Use a Predefined Filter"), this);
    auto *predefinedLayout = new QHBoxLayout(predefined);
    m_useFilter = new QCheckBox(tr("&Use filter:"), predefined);
    m_filterChoice = new QComboBox(predefined);
    m_filterChoice->addItems(filterNames());
    auto *filtersButton = new QPushButton(tr("F&ilters..."), predefined);
    predefinedLayout->addWidget(m_useFilter);
    predefinedLayout->addWidget(m_filterChoice, 1);
    predefinedLayout->addWidget(filtersButton);
    layout->addWidget(predefined);

    auto *line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    layout->addWidget(line);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_clearButton = new QPushButton(tr("&Clear"), this);
    m_searchButton = new QPushButton(tr("Search"), this);
    m_closeButton = new QPushButton(tr("Close"), this);
    m_searchButton->setDefault(true);
    buttons->addWidget(m_clearButton);
    buttons->addWidget(m_searchButton);
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);

    m_results = new GroupViewer(this, true, false, this);
    m_results->setMinimumHeight(180);
    layout->addWidget(m_results, 1);
    m_outcome = new QLabel(this);
    layout->addWidget(m_outcome);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    layout->addWidget(m_progress);

    connect(m_subject, &QLineEdit::textChanged, this, &Search::slotSubjectChanged);
    connect(m_body, &QLineEdit::textChanged, this, &Search::slotBodyChanged);
    connect(m_from, &AddressEdit::addressesChanged, this, &Search::slotFromChanged);
    connect(m_to, &AddressEdit::addressesChanged, this, &Search::slotToChanged);
    connect(m_after, &QDateEdit::dateChanged, this, &Search::slotFromDateChanged);
    connect(m_before, &QDateEdit::dateChanged, this, &Search::slotToDateChanged);
    connect(m_filterChoice, &QComboBox::activated, this, &Search::slotFilterChanged);
    connect(m_useFilter, &QCheckBox::toggled, this, &Search::slotFilterEnabled);
    connect(filtersButton, &QPushButton::clicked, this, &Search::slotFilters);
    connect(m_clearButton, &QPushButton::clicked, this, &Search::slotClear);
    connect(m_searchButton, &QPushButton::clicked, this, &Search::slotDoSearch);
    connect(m_closeButton, &QPushButton::clicked, this, &Search::slotClose);

    // The main window's key of "Correct Junk Misclassification" acts on the selected
    // results here: this is a window of its own, which the main window's
    // shortcuts never reach, so the keys did nothing in it.
    if (auto *main = qobject_cast<MainWindow *>(parent ? parent->window() : nullptr)) {
        const QAction *command = main->action(QStringLiteral("CorrectJunk"));
        if (command && !command->shortcut().isEmpty()) {
            auto *key = new QAction(this);
            key->setShortcut(command->shortcut());
            connect(key, &QAction::triggered, this, [this] {
                if (m_results->isVisible() && m_results->selectedCount() > 0)
                    m_results->correctJunk();
            });
            addAction(key);
        }
    }

    m_results->clear();
    m_results->hide();
    m_outcome->hide();
    m_clearButton->setEnabled(false);
    m_progress->hide();
}

Search::~Search()
{
    // The pane reports to this window as its host: it goes first.
    delete m_results;
}

Search *showSearch(Group *group, QWidget *parent)
{
    auto *window = new Search(group, parent);
    window->show();
    return window;
}

void Search::openMessageWindow(Group *group, int article, GroupViewer *pane)
{
    if (!group || !article)
        return;
    // A message already open in a window of its own is raised, not opened
    // a second time.
    if (QWidget *window = MsgViewer::findWindow(group, article)) {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    (new MainWindow(group, article, pane))->show();
}

void Search::slotFromChanged()
{
    m_fromBox->setChecked(!m_from->expandedText(false).trimmed().isEmpty());
}

void Search::slotToChanged()
{
    m_toBox->setChecked(!m_to->expandedText(false).trimmed().isEmpty());
}

void Search::slotSubjectChanged()
{
    m_subjectBox->setChecked(!m_subject->text().isEmpty());
}

void Search::slotBodyChanged()
{
    m_bodyBox->setChecked(!m_body->text().isEmpty());
}

void Search::slotFromDateChanged()
{
    m_afterBox->setChecked(true);
    if (m_before->date() < m_after->date()) {
        const QSignalBlocker blocker(m_before);
        m_before->setDate(m_after->date());
    }
}

void Search::slotToDateChanged()
{
    m_beforeBox->setChecked(true);
    if (m_before->date() < m_after->date()) {
        const QSignalBlocker blocker(m_after);
        m_after->setDate(m_before->date());
    }
}

void Search::slotFilterChanged()
{
    m_useFilter->setChecked(true);
}

void Search::slotCriteriaEnabled(bool state)
{
    if (state)
        m_useFilter->setChecked(false);
}

void Search::slotFilterEnabled(bool state)
{
    if (!state)
        return;
    for (QCheckBox *box : {m_subjectBox, m_bodyBox, m_fromBox, m_toBox, m_afterBox, m_beforeBox})
        box->setChecked(false);
    for (QCheckBox *box : {m_read, m_replied, m_flagged, m_attachments})
        box->setCheckState(Qt::PartiallyChecked);
}

void Search::slotStateChanged(int state)
{
    if (state != Qt::PartiallyChecked)
        m_useFilter->setChecked(false);
}

void Search::slotFilters()
{
    showFilterManager(this);
}

void Search::slotClear()
{
    m_results->clear();
    m_outcome->hide();
    m_clearButton->setEnabled(false);
}

void Search::slotClose()
{
    if (!m_running) {
        reject();
        return;
    }
    m_closing = true;
    finish();
}

void Search::closeEvent(QCloseEvent *event)
{
    // Closed from the title bar while searching: the search ends here and
    // the close goes on.
    if (m_running) {
        m_running = false;
        finish();
    }
    kQDialog::closeEvent(event);
}

bool Search::anythingToLookFor() const
{
    for (const QCheckBox *box :
         {m_subjectBox, m_bodyBox, m_fromBox, m_toBox, m_afterBox, m_beforeBox, m_useFilter}) {
        if (box->isChecked())
            return true;
    }
    for (const QCheckBox *box : {m_read, m_replied, m_flagged, m_attachments}) {
        if (box->checkState() != Qt::PartiallyChecked)
            return true;
    }
    return false;
}

Filter *Search::makeSearchFilter() const
{
    const auto taken = [](const QCheckBox *box, const QLineEdit *field) {
        return box->isChecked() ? field->text() : QString();
    };
    const auto addresses = [](const QCheckBox *box, AddressEdit *field) {
        return box->isChecked() ? field->expandedText(false).trimmed() : QString();
    };
    auto *filter = new Filter(addresses(m_fromBox, m_from), addresses(m_toBox, m_to),
                              taken(m_subjectBox, m_subject), taken(m_bodyBox, m_body),
                              m_afterBox->isChecked() ? searchDayStart(m_after->date()) : 0,
                              m_beforeBox->isChecked() ? searchDayStart(m_before->date()) : 0,
                              searchFlagState(m_read), searchFlagState(m_replied),
                              searchFlagState(m_flagged), searchFlagState(m_attachments));
    // A search covers locked messages too.
    FilterSettings &settings = filter->mutableSettings();
    settings.setFlags(settings.flags() | FilterSettings::FilterLockedMessages);
    return filter;
}

Filter *Search::currentFilter() const
{
    return m_ownFilter ? m_ownFilter.get() : findFilterById(m_storedFilterId);
}

void Search::slotDoSearch()
{
    if (m_running) {
        m_running = false;
        finish();
        return;
    }
    if (!anythingToLookFor()) {
        showMessage(1, tr("You have not specified what to look for"), this);
        return;
    }
    const QList<Group *> groups = m_groups->groups();
    if (groups.isEmpty()) {
        showMessage(1, tr("You have not specified any groups to search"), this);
        return;
    }
    m_remaining.clear();
    for (Group *group : groups) {
        m_remaining.append(group);
        // Told while the folder still stands: its rows unregister by the
        // folder's id.
        connect(group, &Group::groupDeleted, this, &Search::slotGroupDestroyed,
                Qt::UniqueConnection);
    }
    m_current = nullptr;
    m_pending.clear();
    m_done = 0;
    m_total = 0;
    m_groupIndex = 0;
    m_groupCount = int(groups.size());

    m_ownFilter.reset();
    m_storedFilterId = 0;
    if (m_useFilter->isChecked()) {
        const Filter *stored = findFilter(m_filterChoice->currentText());
        if (!stored)
            return;
        m_storedFilterId = stored->id();
    } else {
        m_ownFilter.reset(makeSearchFilter());
    }

    // The list shows what this search finds: rows left from an earlier
    // search would read as matches of this one.
    m_results->clear();
    m_clearButton->setEnabled(false);
    m_outcome->hide();
    m_searchButton->setText(tr("Stop"));
    m_results->show();
    m_results->enableSorting(false);
    m_progress->setValue(0);
    m_progress->show();
    m_running = true;
    m_sortPrepared = false;
    ++m_generation;
    m_sinceRowsShown.start();
    armNext();
}

void Search::slotGroupDestroyed(Group *group)
{
    // The rows found in a folder that goes away would read its summaries'
    // folder when the list sorts or opens them: they leave with it, the
    // rows this turn holds back too.
    m_results->addHeldRows();
    QList<GroupViewerItem *> gone;
    for (QTreeWidgetItemIterator it(m_results->list()); *it; ++it) {
        auto *row = static_cast<GroupViewerItem *>(*it);
        if (!row->isHeader() && row->summary()
            && row->summary()->group() == group)
            gone.append(row);
    }
    for (GroupViewerItem *row : std::as_const(gone))
        m_results->removeRow(row);
}

void Search::armNext()
{
    // A shot left over from a stopped search must not drive a new one.
    const int generation = m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            processNext();
    });
}

namespace {
constexpr int ListBatchRows = 100;
constexpr qint64 ListBatchMs = 250;
} // namespace

void Search::processNext()
{
    // A step looks at five messages; one turn of the event loop takes steps
    // until its share of time is used. A turn per step made a large folder
    // thousands of turns, each paying for a repaint of the window, while a
    // turn of a few milliseconds still leaves it answering the Stop button.
    constexpr qint64 TurnNanoseconds = 20'000'000;
    // Once every message is looked at, one turn works out the list's sort
    // keys and the next sorts the rows and ends the search: the two took
    // over 50 ms together for 50,000 rows.
    if (m_running && lookedAtAll() && !m_sortPrepared) {
        m_results->prepareSorting();
        m_sortPrepared = true;
        armNext();
        return;
    }
    QElapsedTimer turn;
    turn.start();
    m_results->holdNewRows();
    // The bar repaints itself at once whenever its percentage changes, and
    // only a turn's last value can be seen.
    m_progress->setUpdatesEnabled(false);
    bool more = true;
    do {
        more = takeStep();
    } while (more && !lookedAtAll() && turn.nsecsElapsed() < TurnNanoseconds);
    m_progress->setUpdatesEnabled(true);
    // An ended search has put its rows in already.
    if (!more)
        return;
    // Once every message is looked at, the next turns end the search and
    // sort the rows held until then in with the rest: a turn that both
    // looked at messages and sorted a long list kept the program waiting
    // for the two together.
    if (lookedAtAll()) {
        armNext();
        return;
    }
    // Rows put into the list make it lay out all its rows again and
    // repaint: a long list takes them a few times a second, as a folder
    // takes arriving mail.
    if (m_results->messageCount() < ListBatchRows || m_sinceRowsShown.elapsed() >= ListBatchMs) {
        m_results->addHeldRows();
        m_sinceRowsShown.start();
    }
    armNext();
}

bool Search::lookedAtAll() const
{
    if (!m_pending.isEmpty())
        return false;
    return std::none_of(m_remaining.cbegin(), m_remaining.cend(),
                        [](const QPointer<Group> &group) { return !group.isNull(); });
}

bool Search::takeStep()
{
    if (!m_running) {
        finish();
        return false;
    }
    Filter *filter = currentFilter();
    if (!filter) {
        finish();
        return false;
    }
    if (!m_current || m_pending.isEmpty()) {
        m_current = nullptr;
        while (!m_current && !m_remaining.isEmpty())
            m_current = m_remaining.takeFirst();
        if (!m_current) {
            finish();
            return false;
        }
        ++m_groupIndex;
        m_pending.clear();
        m_done = 0;
        m_total = 0;
        m_progress->setValue((m_groupIndex - 1) * 100 / m_groupCount);
        if (!filter->searchStep(m_current, m_results, m_done, m_pending)) {
            finish();
            return false;
        }
        m_total = int(m_pending.size());
    }
    if (m_current && !m_pending.isEmpty()) {
        // A search of summary fields looks at the folder's overview lines,
        // which a folder of 100,000 messages holds in 20 MB: read at once,
        // they kept the first turn for about 80 ms, so a step reads a part.
        constexpr qint64 OverviewPartBytes = 1 << 20;
        if (m_done == 0 && filter->usesSummaryFieldsOnly()
            && m_current->readOverviewLinesPart(OverviewPartBytes))
            return true;
        if (!filter->searchStep(m_current, m_results, m_done, m_pending)) {
            finish();
            return false;
        }
        if (m_total != 0) {
            m_progress->setValue(m_done * 100 / m_total / m_groupCount
                                 + (m_groupIndex - 1) * 100 / m_groupCount);
        }
        emit stepTaken();
    }
    // The step's signal may have stopped or closed the search, which then
    // finished already.
    return m_running;
}

void Search::finish()
{
    const bool wasRunning = m_running || m_closing;
    m_running = false;
    m_pending.clear();
    m_remaining.clear();
    m_current = nullptr;
    if (m_closing) {
        m_results->addHeldRows();
        m_ownFilter.reset();
        m_closing = false;
        reject();
        return;
    }
    if (wasRunning || m_searchButton->text() != tr("Search")) {
        m_searchButton->setText(tr("Search"));
        m_results->show();
        // The sort takes the held rows in with it; a list that is not
        // sorted takes them as they are.
        m_results->enableSorting(true);
        m_results->addHeldRows();
        m_progress->hide();
        const bool found = m_results->messageCount() > 0;
        m_clearButton->setEnabled(found);
        // An empty list alone could mean the search never ran.
        if (!found) {
            m_outcome->setText(tr("No messages found"));
            m_outcome->show();
        }
    }
    m_results->addHeldRows();
    m_ownFilter.reset();
    if (wasRunning)
        emit searchFinished();
}
