#include "filterui/FilterApplyDialog.h"

#include "app/BoxPresenter.h"
#include "filters/Filter.h"
#include "filters/Filters.h"
#include "folders/GroupEdit.h"
#include "store/Group.h"
#include "widgets/kQWaitCursor.h"

#include <QGridLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QList<int> applyGroupIdsOf(const QList<Group *> &groups)
{
    QList<int> ids;
    for (const Group *group : groups)
        ids.append(group->id());
    return ids;
}

} // namespace

FilterApplyDialog::FilterApplyDialog(Filter *filter, QWidget *parent)
    : kQDialog(parent), m_filterId(filter ? filter->id() : 0)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Use Filter"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    auto *nameLabel = new QLabel(tr("Use &filter:"), this);
    m_name = new QLineEdit(filter ? filter->name() : QString(), this);
    m_name->setReadOnly(true);
    nameLabel->setBuddy(m_name);
    auto *groupsLabel = new QLabel(tr("On &groups:"), this);
    m_groups = new GroupEdit(false, this, false);
    groupsLabel->setBuddy(m_groups);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(groupsLabel, 1, 0);
    grid->addWidget(m_groups, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    addOkCancelRow(layout);
    resize(420, sizeHint().height());
}

void FilterApplyDialog::accept()
{
    const QList<Group *> groups = m_groups->groups();
    if (groups.isEmpty()) {
        showMessage(1, tr("You have not specified any groups to use the filter on"), this);
        return;
    }
    Filter *filter = findFilterById(m_filterId);
    if (!filter) {
        showMessage(1,
                    tr("The filter \"%1\" has been removed meanwhile: nothing was run.")
                            .arg(m_name->text()),
                    this);
        return;
    }
    // A second OK after a failure goes on at the group that failed, as
    // long as the same groups are chosen; any other choice starts afresh.
    const QList<int> ids = applyGroupIdsOf(groups);
    int start = 0;
    if (ids == m_lastChoice)
        start = std::min<int>(m_doneCount, int(groups.size()));
    m_lastChoice = ids;
    m_doneCount = 0;
    kQWaitCursor busy;
    // One occasion: a message a run copies into a later group of the
    // choice is not filtered again there.
    FilterRunScope occasion;
    for (int i = start; i < groups.size(); ++i) {
        if (!filter->applyToGroup(groups.at(i), 0, 0)) {
            busy.restore();
            m_doneCount = i;
            showWarning(tr("The filter could not be used on the group '%1'. Press OK again to "
                           "go on from this group.")
                                .arg(groups.at(i)->displayName(false, true)),
                        this);
            return;
        }
        // An action may have removed the filter (through its expiry or a
        // mailing list going): the remaining groups are not run.
        if (!findFilterById(m_filterId))
            break;
    }
    kQDialog::accept();
}
