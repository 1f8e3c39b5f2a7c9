#include "settings/ListEditor.h"

#include "accounts/MailingList.h"
#include "accounts/MailingListProposal.h"
#include "app/BoxPresenter.h"
#include "filters/Filter.h"
#include "filterui/FilterCriteriaList.h"
#include "message/Message.h"
#include "store/Group.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString listEditorText(const char *text)
{
    return QCoreApplication::translate("ListEditor", text);
}

MailingList *mailingListById(int id)
{
    for (MailingList *list : MailingList::all()) {
        if (list->id() == id)
            return list;
    }
    return nullptr;
}

} // namespace

ListEditor::ListEditor(QWidget *parent) : kQTabDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(listEditorText("Mailing List Properties"));

    auto *details = new QWidget(this);
    auto *column = new QVBoxLayout(details);
    auto *nameBox = new QGroupBox(listEditorText("Name and Address"), details);
    auto *nameForm = new QFormLayout(nameBox);
    m_nameEdit = new QLineEdit(nameBox);
    m_addressEdit = new QLineEdit(nameBox);
    nameForm->addRow(listEditorText("Name:"), m_nameEdit);
    nameForm->addRow(listEditorText("E-mail address:"), m_addressEdit);
    column->addWidget(nameBox);
    auto *requestBox = new QGroupBox(listEditorText("Subscription Maintenance"), details);
    auto *requestForm = new QFormLayout(requestBox);
    m_subscribeEdit = new QLineEdit(requestBox);
    m_unsubscribeEdit = new QLineEdit(requestBox);
    requestForm->addRow(listEditorText("Subscribe URL:"), m_subscribeEdit);
    requestForm->addRow(listEditorText("Unsubscribe URL:"), m_unsubscribeEdit);
    column->addWidget(requestBox);
    auto *prefixBox = new QGroupBox(listEditorText("Subject Prefix"), details);
    auto *prefixForm = new QFormLayout(prefixBox);
    m_addPrefix = new QCheckBox(listEditorText("Add a prefix to any postings I make to this list"),
                                prefixBox);
    m_removePrefix = new QCheckBox(
            listEditorText("Remove prefix from any postings I receive from this list"), prefixBox);
    m_prefixEdit = new QLineEdit(prefixBox);
    prefixForm->addRow(m_addPrefix);
    prefixForm->addRow(m_removePrefix);
    prefixForm->addRow(listEditorText("Prefix:"), m_prefixEdit);
    column->addWidget(prefixBox);
    column->addStretch();
    addTab(details, listEditorText("Details"));

    auto *criteriaPage = new QWidget(this);
    auto *criteriaLayout = new QVBoxLayout(criteriaPage);
    m_criteriaList = new FilterCriteriaList(QList<FilterClause>(), criteriaPage);
    criteriaLayout->addWidget(m_criteriaList);
    addTab(criteriaPage, listEditorText("Criteria"));

    setOkButton();
    setCancelButton();
    setApplyButton();
    connect(this, &kQTabDialog::applyButtonPressed, this, &ListEditor::slotApplyButtonPressed);
    resize(480, 420);
}

void ListEditor::setDetails(const QString &name, const QString &address, const QString &subscribe,
                            const QString &unsubscribe)
{
    m_nameEdit->setText(name);
    m_addressEdit->setText(address);
    m_subscribeEdit->setText(subscribe);
    m_unsubscribeEdit->setText(unsubscribe);
}

void ListEditor::editList(const MailingList *list)
{
    if (!list)
        return;
    m_listId = list->id();
    setDetails(list->name(), list->address(), list->subscribeAddress(),
               list->unsubscribeAddress());
    m_prefixEdit->setText(list->subjectPrefix());
    m_addPrefix->setChecked(list->hasFlag(MailingList::AddPrefix));
    m_removePrefix->setChecked(list->hasFlag(MailingList::StripPrefix));
    const Filter *filter = findFilterById(list->filterId());
    setCriteria(filter ? filter->settings().criteria() : QList<FilterClause>());
}

void ListEditor::setCriteria(const QList<FilterClause> &clauses)
{
    m_criteriaList->setClauses(clauses);
}

QList<FilterClause> ListEditor::criteria() const
{
    return m_criteriaList->clauses();
}

void ListEditor::slotApplyButtonPressed()
{
    const int flags = (m_addPrefix->isChecked() ? MailingList::AddPrefix : 0)
            | (m_removePrefix->isChecked() ? MailingList::StripPrefix : 0);
    if (MailingList *list = m_listId != 0 ? mailingListById(m_listId) : nullptr) {
        list->setName(m_nameEdit->text());
        list->setAddress(m_addressEdit->text());
        list->setRequestAddresses(m_subscribeEdit->text(), m_unsubscribeEdit->text());
        list->setSubjectPrefix(m_prefixEdit->text());
        list->setFlag(MailingList::AddPrefix | MailingList::StripPrefix, false);
        list->setFlag(flags, true);
        if (Filter *filter = findFilterById(list->filterId())) {
            FilterSettings settings = filter->settings();
            settings.setName(m_nameEdit->text());
            settings.setCriteria(criteria());
            filter->setSettings(settings);
            setFiltersDirty(true);
        }
        MailingList::markChanged();
        return;
    }
    const QString name = m_nameEdit->text();
    Group *folder = Group::findOrCreate(name, Group::MailingListType, nullptr, true, false);
    if (!folder) {
        showWarning(listEditorText("Unable to create the folder of the mailing list '%1'").arg(name),
                    this);
        return;
    }
    auto *filter = new Filter(name, criteria(), folder);
    auto *list = new MailingList(0, name, m_addressEdit->text(), m_subscribeEdit->text(),
                                 m_unsubscribeEdit->text(), folder, filter->id(), flags,
                                 m_prefixEdit->text());
    m_listId = list->id();
}

void createListFromMessage(const Message &message, QWidget *parent)
{
    const MailingListProposal proposal = mailingListProposalFromMessage(message);
    auto *editor = new ListEditor(parent);
    editor->setDetails(proposal.name, proposal.address, proposal.subscribeAddress,
                       proposal.unsubscribeAddress);
    QList<FilterClause> clauses;
    if (!proposal.criterionField.isEmpty())
        clauses.append(FilterClause{1, proposal.criterionField, 1, proposal.criterionValue});
    editor->setCriteria(clauses);
    editor->show();
}

void showListEditorForGroup(Group *group, QWidget *parent)
{
    const MailingList *list = group ? MailingList::findByGroup(group) : nullptr;
    if (!list)
        return;
    auto *editor = new ListEditor(parent);
    editor->editList(list);
    editor->show();
}
