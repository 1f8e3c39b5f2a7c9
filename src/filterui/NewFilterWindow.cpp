#include "filterui/NewFilterWindow.h"

#include "filters/Filter.h"
#include "filters/FilterTables.h"
#include "filters/Filters.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString newFilterText(const char *text)
{
    return QCoreApplication::translate("NewFilterWindow", text);
}

} // namespace

NewFilterWindow::NewFilterWindow(const FilterProposal &proposal, QWidget *parent)
    : kQTabDialog(parent), m_proposal(proposal)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(newFilterText("Filter Properties"));

    auto *general = new QWidget(this);
    auto *form = new QFormLayout(general);
    m_nameEdit = new QLineEdit(proposal.name, general);
    form->addRow(newFilterText("&Name:"), m_nameEdit);
    m_mailBox = new QCheckBox(newFilterText("When receiving &mail"), general);
    m_mailBox->setChecked(proposal.receivingMail);
    m_newsBox = new QCheckBox(newFilterText("When receiving &news"), general);
    m_newsBox->setChecked(proposal.receivingNews);
    form->addRow(m_mailBox);
    form->addRow(m_newsBox);
    const FilterSettings settings = proposal.settings();
    QString expiry = filterExpiryDescription(settings.expiryKind());
    if (settings.expiryKind() == 2)
        expiry += u' ' + QString::number(settings.age()) + u' '
                + filterIntervalName(settings.intervalUnit());
    auto *expiryLabel = new QLabel(expiry, general);
    expiryLabel->setTextFormat(Qt::PlainText);
    form->addRow(newFilterText("Expiry:"), expiryLabel);
    addTab(general, newFilterText("General"));

    // Values come from message headers, which may hold markup: the rows
    // show them as plain text.
    m_criteriaPage = new QWidget(this);
    auto *criteriaLayout = new QVBoxLayout(m_criteriaPage);
    m_criteria = new QTreeWidget(m_criteriaPage);
    m_criteria->setRootIsDecorated(false);
    m_criteria->setHeaderLabels({newFilterText("Field"), newFilterText("Condition"),
                                 newFilterText("Value")});
    const QStringList operators = filterOperatorDescriptions();
    for (const FilterClause &clause : proposal.criteria) {
        const QString condition = clause.op >= 1 && clause.op <= operators.size()
                ? operators.at(clause.op - 1)
                : QString();
        new QTreeWidgetItem(m_criteria, {clause.field, condition, clause.value});
    }
    m_criteria->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    criteriaLayout->addWidget(m_criteria);
    addTab(m_criteriaPage, newFilterText("Criteria"));

    auto *actionsPage = new QWidget(this);
    auto *actionsLayout = new QVBoxLayout(actionsPage);
    auto *actions = new QListWidget(actionsPage);
    for (const FilterAction &action : proposal.actions)
        actions->addItem(filterActionDescription(action));
    actionsLayout->addWidget(actions);
    addTab(actionsPage, newFilterText("Actions"));

    setOkButton();
    setApplyButton();
    setCancelButton();
    connect(this, &kQTabDialog::applyButtonPressed, this,
            &NewFilterWindow::slotApplyButtonPressed);
    resize(520, 360);
}

void NewFilterWindow::slotApplyButtonPressed()
{
    FilterSettings settings = m_proposal.settings();
    settings.setName(m_nameEdit->text());
    settings.setFlag(FilterSettings::FilterReceivingMail, m_mailBox->isChecked());
    settings.setFlag(FilterSettings::FilterReceivingNews, m_newsBox->isChecked());
    // The first Apply creates the filter; later ones change it, unless it
    // was deleted meanwhile, when it is created again.
    if (Filter *filter = m_filterId != 0 ? findFilterById(m_filterId) : nullptr) {
        filter->setSettings(settings);
        setFiltersDirty(true);
    } else {
        auto *created = new Filter(0, settings, 0, 0, 0);
        m_filterId = created->id();
    }
    (void)saveFilters();
}
