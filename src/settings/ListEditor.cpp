/*
 * Edits a mailing list together with the folder and filter that serve it, or sets up all three for
 * a new one. An id of 0 means no list exists yet and leads to createList; otherwise applyToList
 * runs. The apply slot passes through acceptable first, and showList then brings the controls back
 * in line with the stored list. Between calls the list is looked up by id, and an observer
 * callback marks it gone when it is removed. The free functions at the end choose which list an
 * editor opens on, from a message or from a group.
 */
#include "settings/ListEditor.h"

#include "accounts/MailingList.h"
#include "accounts/MailingListProposal.h"
#include "app/BoxPresenter.h"
#include "filters/Filter.h"
#include "filterui/FilterCriteriaList.h"
#include "folders/GroupEdit.h"
#include "folders/GroupEditor.h"
#include "message/Message.h"
#include "store/Group.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Where a list's messages may be kept, in the order the chooser offers them.
const QList<int> listGroupTypes{Group::FolderType,      Group::MailboxType,
                                Group::InboxType,       Group::NewsgroupType,
                                Group::ImapFolderType,  Group::ImapMailboxType};

// The filter action that moves a message into a group.
constexpr int moveToGroupAction = 4;

} // namespace

// Builds both pages in their new-list state, then fills them when a list is given. The dialog
// deletes itself on close, so it must be created with new and not on the stack.
ListEditor::ListEditor(MailingList *list, QWidget *parent) : kQTabDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Mailing List Properties"));

    m_detailsPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_detailsPage);
    auto *nameBox = new QGroupBox(tr("Name and Address"), m_detailsPage);
    auto *nameForm = new QFormLayout(nameBox);
    m_nameEdit = new QLineEdit(nameBox);
    m_addressEdit = new QLineEdit(nameBox);
    nameForm->addRow(tr("Name:"), m_nameEdit);
    nameForm->addRow(tr("E-mail address:"), m_addressEdit);
    column->addWidget(nameBox);

    auto *requestBox = new QGroupBox(tr("Subscription Maintenance"), m_detailsPage);
    auto *requestForm = new QFormLayout(requestBox);
    m_subscribeEdit = new QLineEdit(requestBox);
    m_unsubscribeEdit = new QLineEdit(requestBox);
    requestForm->addRow(tr("Subscribe URL:"), m_subscribeEdit);
    requestForm->addRow(tr("Unsubscribe URL:"), m_unsubscribeEdit);
    column->addWidget(requestBox);

    auto *groupBox = new QGroupBox(tr("Group"), m_detailsPage);
    auto *groupColumn = new QVBoxLayout(groupBox);
    // A list whose group has gone may be pointed at any folder, a
    // mailing-list folder included.
    const Group *current = list ? Group::byId(list->groupId()) : nullptr;
    m_group = new GroupEdit(true,
                            list && !current ? listGroupTypes + QList<int>{Group::MailingListType}
                                             : listGroupTypes,
                            groupBox, false);
    // Stays disabled for a new list, whose folder is made on the first Apply; showList enables it
    // where a choice applies.
    m_group->setEnabled(false);
    groupColumn->addWidget(m_group);
    auto *propertiesRow = new QHBoxLayout;
    propertiesRow->addStretch();
    m_groupProperties = new QPushButton(tr("Group Properties..."), groupBox);
    m_groupProperties->setEnabled(false);
    propertiesRow->addWidget(m_groupProperties);
    groupColumn->addLayout(propertiesRow);
    connect(m_groupProperties, &QPushButton::clicked, this, &ListEditor::slotGroupProperties);
    column->addWidget(groupBox);

    auto *prefixBox = new QGroupBox(tr("Subject Prefix"), m_detailsPage);
    auto *prefixForm = new QFormLayout(prefixBox);
    m_addPrefix = new QCheckBox(tr("Add a prefix to any postings I make to this list"), prefixBox);
    m_removePrefix =
            new QCheckBox(tr("Remove prefix from any postings I receive from this list"), prefixBox);
    m_prefixEdit = new QLineEdit(prefixBox);
    prefixForm->addRow(m_addPrefix);
    prefixForm->addRow(m_removePrefix);
    prefixForm->addRow(tr("Prefix:"), m_prefixEdit);
    column->addWidget(prefixBox);
    column->addStretch();
    addTab(m_detailsPage, tr("Details"));

    m_criteriaPage = new QWidget(this);
    auto *criteriaLayout = new QVBoxLayout(m_criteriaPage);
    m_criteriaList = new FilterCriteriaList(QList<FilterClause>(), m_criteriaPage);
    criteriaLayout->addWidget(m_criteriaList);
    addTab(m_criteriaPage, tr("Criteria"));

    if (list) {
        setDetails(list->name(), list->address(), list->subscribeAddress(),
                   list->unsubscribeAddress());
        m_prefixEdit->setText(list->subjectPrefix());
        m_addPrefix->setChecked(list->hasFlag(MailingList::AddPrefix));
        m_removePrefix->setChecked(list->hasFlag(MailingList::StripPrefix));
        // A list may have no filter; the page is then left empty and showList disables its tab.
        const Filter *filter = findFilterById(list->filterId());
        setCriteria(filter ? filter->criteria() : QList<FilterClause>());
        showList(list);
    }

    setOkButton();
    setCancelButton();
    setApplyButton();
    setAcceptCheck([this] { return acceptable(); });
    connect(this, &kQTabDialog::applyButtonPressed, this, &ListEditor::slotApplyButtonPressed);
    // Registered once the widgets exist; the destructor undoes it, so no notice reaches a deleted
    // editor.
    addMailingListObserver(this);
    resize(500, 520);
}

ListEditor::~ListEditor()
{
    removeMailingListObserver(this);
}

// Taking the id here is what turns a new-list editor into one for an existing list: createList
// ends with this call, and the next Apply finds m_listId set.
void ListEditor::showList(const MailingList *list)
{
    m_listId = list->id();
    Group *group = Group::byId(list->groupId());
    m_group->setGroup(group);
    m_group->updateDisplay();
    // The folder the list owns follows the list's name; another group stays
    // what the user chose.
    m_group->setEnabled(!(group && group->isMailingList(true)));
    m_groupProperties->setEnabled(group != nullptr);
    // A list without a filter has no criteria to edit, and acceptable skips the criteria check for
    // it in the same way.
    setTabEnabled(m_criteriaPage, findFilterById(list->filterId()) != nullptr);
}

void ListEditor::setDetails(const QString &name, const QString &address, const QString &subscribe,
                            const QString &unsubscribe)
{
    m_nameEdit->setText(name);
    m_addressEdit->setText(address);
    m_subscribeEdit->setText(subscribe);
    m_unsubscribeEdit->setText(unsubscribe);
}

void ListEditor::setCriteria(const QList<FilterClause> &clauses)
{
    m_criteriaList->setClauses(clauses);
}

QList<FilterClause> ListEditor::criteria() const
{
    return m_criteriaList->clauses();
}

QString ListEditor::noCriteriaText()
{
    return tr("The mailing list's filter needs at least one criterion: without one it would move "
              "every message you receive into the list's group");
}

// With self null, any list using the group counts as another one. Example: while list 3 is edited,
// a group found to belong to list 3 gives an empty text, and one belonging to list 5 gives the
// refusal.
QString ListEditor::takenGroupText(const Group *group, const MailingList *self)
{
    const MailingList *other = group ? MailingList::findByGroup(group) : nullptr;
    if (!other || other == self)
        return QString();
    return tr("The group '%1' already holds the messages of the mailing list '%2'")
            .arg(group->displayName(false, false), other->name());
}

MailingList *ListEditor::list() const
{
    // The flag is tested before the lookup, because the removal notice may come while the list can
    // still be found by its id.
    return m_listGone ? nullptr : MailingList::findById(m_listId);
}

// A new-list editor has id 0 and ignores removals. Otherwise the flag goes up before close, so
// anything run while closing sees no list and acceptable refuses.
void ListEditor::mailingListRemoved(MailingList *list)
{
    if (m_listId == 0 || list->id() != m_listId)
        return;
    // Not applied: the list is going.
    m_listGone = true;
    close();
}

// Combines the two boxes into one mask: both ticked gives AddPrefix | StripPrefix, neither gives
// 0.
int ListEditor::flags() const
{
    return (m_addPrefix->isChecked() ? MailingList::AddPrefix : 0)
            | (m_removePrefix->isChecked() ? MailingList::StripPrefix : 0);
}

// Returns false in every case, so that a check can end by returning this call. The page is raised
// before the focus is set, because the field may sit on the tab that is not showing.
bool ListEditor::refuse(const QString &text, QWidget *page, QWidget *field)
{
    showWarning(text, this);
    showPage(page);
    if (field)
        field->setFocus();
    return false;
}

// Tests that change nothing come first and the folder rename last, so a refusal over the name, the
// criteria or the group leaves the folder as it was. After a true result the folder may already
// have its new name while the list still has the old one.
bool ListEditor::acceptable()
{
    if (m_listGone)
        return false;
    MailingList *edited = list();
    // An id that no longer resolves must stop here: a null edited would otherwise be read as a new
    // list, and the apply slot would create a second one.
    if (m_listId != 0 && !edited)
        return false;
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty())
        return refuse(tr("Please enter a name for the mailing list"), m_detailsPage, m_nameEdit);
    // A new list counts as having a filter, since createList makes one. An existing list without a
    // filter passes with no criteria.
    const bool hasFilter = !edited || findFilterById(edited->filterId());
    if (hasFilter && criteria().isEmpty())
        return refuse(noCriteriaText(), m_criteriaPage, m_criteriaList);
    if (!edited)
        return true;
    // Only a different group is checked. An empty chooser or the present group passes, as
    // applyToList then leaves the group alone.
    if (Group *chosen = m_group->group(); chosen && chosen->id() != edited->groupId()) {
        if (const QString taken = takenGroupText(chosen, edited); !taken.isEmpty())
            return refuse(taken, m_detailsPage, m_group);
    }
    return renameOwnFolder(edited, name);
}

// list->name() still holds the stored name here, since applyToList sets the new one later. The
// folder is compared with and renamed to what freeFolderName returns, not the typed name. Example:
// with Old stored and New typed, a free name for New is asked for, and if the folder already bears
// that result nothing is renamed.
bool ListEditor::renameOwnFolder(MailingList *list, const QString &name)
{
    Group *folder = Group::byId(list->groupId());
    // Only the mailing-list folder made for the list carries its name; a
    // folder, IMAP folder or newsgroup the user pointed it at keeps its own.
    if (!folder || !folder->isMailingList(true) || name == list->name())
        return true;
    const QString folderName = MailingList::freeFolderName(name, folder);
    if (folder->name() == folderName)
        return true;
    if (folder->rename(folderName))
        return true;
    return refuse(tr("Unable to rename the folder of the mailing list '%1' to '%2'")
                          .arg(list->name(), folderName),
                  m_detailsPage, m_nameEdit);
}

void ListEditor::slotApplyButtonPressed()
{
    // Also reached without the button's check (the signal alone): check
    // again, which finds a rename already made done.
    if (!acceptable())
        return;
    // acceptable has turned away a removed list, so null here can only mean a new one.
    if (MailingList *edited = list())
        applyToList(edited);
    else
        createList();
}

void ListEditor::createList()
{
    const QString name = m_nameEdit->text().trimmed();
    // The order is forced: the filter is built on the folder, and the list on the folder and the
    // filter's id. A failed folder returns before either exists, with m_listId still 0, so another
    // Apply tries again.
    Group *folder = MailingList::createFolder(name);
    if (!folder) {
        showWarning(tr("Unable to create the folder of the mailing list '%1'").arg(name), this);
        return;
    }
    const auto *filter = new Filter(name, criteria(), folder);
    auto *created = new MailingList(0, name, m_addressEdit->text(), m_subscribeEdit->text(),
                                    m_unsubscribeEdit->text(), folder, filter->id(), flags(),
                                    m_prefixEdit->text());
    m_nameEdit->setText(name);
    showList(created);
}

void ListEditor::applyToList(MailingList *list)
{
    const QString name = m_nameEdit->text().trimmed();
    // The old group, and the groupChanged and renamed tests below, are read before the setters
    // overwrite the values they depend on.
    Group *oldGroup = Group::byId(list->groupId());
    // Nothing chosen keeps the group: the chooser cannot show a group that
    // has gone, and a list must not lose it by an unrelated edit.
    Group *newGroup = m_group->group();
    const bool groupChanged = newGroup && newGroup->id() != list->groupId();
    const bool renamed = name != list->name();

    list->setName(name);
    list->setAddress(m_addressEdit->text());
    list->setRequestAddresses(m_subscribeEdit->text(), m_unsubscribeEdit->text());
    if (groupChanged)
        list->setGroup(newGroup);
    list->setSubjectPrefix(m_prefixEdit->text());
    // Both bits are cleared first, because setting the mask can only add. With both stored and
    // only the add box ticked, this line removes both and the next restores AddPrefix alone.
    list->setFlag(MailingList::AddPrefix | MailingList::StripPrefix, false);
    list->setFlag(flags(), true);
    m_nameEdit->setText(name);

    Filter *filter = findFilterById(list->filterId());
    if (filter) {
        // Changes are gathered in a local value and handed back in one setSettings call. The
        // filter takes the list's trimmed name along with the criteria.
        FilterSettings settings = filter->settings();
        settings.setName(name);
        settings.setCriteria(criteria());
        if (groupChanged) {
            // The filter must sort the list's mail where the list now is.
            QList<FilterAction> actions = settings.actions();
            // Each move action gets the new group's id as its only argument, so a group with id 15
            // gives a list holding the string 15. Actions of other kinds keep their arguments.
            for (FilterAction &action : actions) {
                if (action.kind == moveToGroupAction)
                    action.arguments = QStringList{QString::number(newGroup->id())};
            }
            settings.setActions(actions);
        }
        filter->setSettings(settings);
        setFiltersDirty(true);
    } else if (renamed && !groupChanged && oldGroup) {
        // The group is shown under the list's name.
        oldGroup->notifyUpdated(0);
    }
    // Both ends of a move are told: the group the list left and the one it joined. oldGroup is
    // null when the former group no longer exists, hence the test inside.
    if (groupChanged) {
        for (Group *group : {oldGroup, newGroup}) {
            if (group) {
                group->notifyUpdated(0);
                emit group->groupTypeUpdated(group);
            }
        }
    }
    showList(list);
    // Announced last, when the list, its filter and the controls agree, so observers read finished
    // values.
    announceMailingListUpdated(list);
}

void ListEditor::slotGroupProperties()
{
    // Opens the stored group, not one picked in the chooser but not yet applied.
    const MailingList *edited = list();
    if (Group *group = edited ? Group::byId(edited->groupId()) : nullptr)
        GroupEditor::editGroup(group, this);
}

namespace {

// The list a message of an already set-up list belongs to: the one with its
// posting address, or the one whose filter takes the message.
MailingList *existingListOf(const Message &message, const MailingListProposal &proposal)
{
    // An address match wins over any filter match; failing that, the loop below takes the first
    // list whose filter fits.
    if (MailingList *list = MailingList::findByAddress(proposal.address))
        return list;
    // Matching may parse the message: a copy, the caller's stays as it is.
    Message copy = message;
    for (MailingList *list : MailingList::all()) {
        const Filter *filter = findFilterById(list->filterId());
        // A filter without criteria would match every message and claim the mail of any list, so
        // it is passed over.
        if (filter && !filter->criteria().isEmpty() && filter->matchClauses(copy, nullptr))
            return list;
    }
    return nullptr;
}

} // namespace

// Nothing is stored here: the proposal only prefills the fields, and the list comes into being
// when the user applies.
void createListFromMessage(const Message &message, QWidget *parent)
{
    const MailingListProposal proposal = mailingListProposalFromMessage(message);
    // A second message of a list offers the list set up from the first,
    // rather than a second list with a folder of its own.
    if (MailingList *existing = existingListOf(message, proposal)) {
        (new ListEditor(existing, parent))->show();
        return;
    }
    auto *editor = new ListEditor(nullptr, parent);
    editor->setDetails(proposal.name, proposal.address, proposal.subscribeAddress,
                       proposal.unsubscribeAddress);
    QList<FilterClause> clauses;
    // Without a header field to go by the page stays empty, and acceptable refuses until the user
    // adds a criterion.
    if (!proposal.criterionField.isEmpty())
        clauses.append(FilterClause{1, proposal.criterionField, 1, proposal.criterionValue});
    editor->setCriteria(clauses);
    editor->show();
}

// A null group, or one no list uses, ends quietly, so callers need not test first.
void showListEditorForGroup(Group *group, QWidget *parent)
{
    MailingList *list = group ? MailingList::findByGroup(group) : nullptr;
    if (!list)
        return;
    (new ListEditor(list, parent))->show();
}
