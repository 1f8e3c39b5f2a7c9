/*
 * Builds the wizard's pages, checks what is entered on them and decides which page follows. The
 * type page selects the route: filtering into a new group goes through criteria and address,
 * filtering into an existing group adds the group page between them, and no filtering goes from
 * type to group directly. A page hands its values to the wizard in validatePage(), which runs
 * before the wizard moves on, so later pages can rely on the stored handling. Refused criteria,
 * groups and addresses show a message and keep the page open.
 */
#include "settings/ListWizardPages.h"

#include "app/ApplicationTitle.h"
#include "app/BoxPresenter.h"
#include "filterui/FilterCriteriaList.h"
#include "folders/GroupEdit.h"
#include "settings/ListEditor.h"
#include "settings/ListWizard.h"
#include "store/Group.h"
#include "widgets/WizardPageLayout.h"
#include "widgets/kQButtonGroupBox.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The introductions are rich text, so an ampersand or angle bracket in the title must be escaped
// to appear as it is instead of being read as markup.
QString productForHtml()
{
    return applicationTitle().toHtmlEscaped();
}

// A label and its buddy field in one row below the introduction.
void addLabelledRow(QVBoxLayout *layout, QLabel *label, QWidget *field)
{
    label->setBuddy(field);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(field, 1);
    layout->addLayout(row);
}

} // namespace

// There is no nextId() here, so Qt takes the next higher page id: from StartPage, 1, to TypePage,
// 2.
ListWizardStartPage::ListWizardStartPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Introduction"));
    wizardPageLayout(this,
               tr("<p>This wizard will take you through the steps of creating a mailing list.</p>"
                  "<p>A mailing list is similar to a newsgroup and allows discussion between a "
                  "number of people, but messages are sent to subscribers via e-mail instead of "
                  "via a separate protocol.  You need to tell %1 about each list you subscribe "
                  "to so that it can filter out list messages from the rest of your mail and "
                  "display them in their own group, one for each mailing list.</p>")
                       .arg(productForHtml()))
            ->addStretch();
}

ListWizardTypePage::ListWizardTypePage(ListWizard *wizard) : QWizardPage(wizard), m_wizard(wizard)
{
    setTitle(tr("Is Filtering Required?"));
    QVBoxLayout *layout = wizardPageLayout(
            this,
            tr("<p>In most cases you will be receiving list postings via e-mail and %1 will need "
               "to filter them into a separate group.  However, if you're using IMAP or some form "
               "of mailing list to news gateway, then list traffic may already have been "
               "filtered for you.  Please specify whether filtering will be performed or whether "
               "you already subscribe to a group containing the desired messages.</p>")
                    .arg(productForHtml()));
    auto *box = new kQButtonGroupBox(tr("How to Handle List"), this);
    m_newGroup = new QRadioButton(tr("I need to &filter the list messages into a new group"), box);
    m_existingGroup = new QRadioButton(
            tr("I need a filter but I've already created a &group containing the list postings"),
            box);
    m_noFilter = new QRadioButton(
            tr("I just want to treat an existing group as a mailing list with &no filtering"), box);
    box->addButton(m_newGroup);
    box->addButton(m_existingGroup);
    box->addButton(m_noFilter);
    m_newGroup->setChecked(true);
    layout->addWidget(box);
    layout->addStretch();
}

// Reads the button, not the wizard's handling, which validatePage() stores only when the page is
// left. No filter means there are no criteria to enter, so the filter page is skipped.
int ListWizardTypePage::nextId() const
{
    return m_noFilter->isChecked() ? ListWizard::GroupPage : ListWizard::FilterPage;
}

// Stores 3, 2 or 1 for the checked button; going back and choosing again overwrites it. With no
// button checked the page stays open.
bool ListWizardTypePage::validatePage()
{
    if (m_newGroup->isChecked())
        m_wizard->setHandling(ListWizard::FilterIntoNewGroup);
    else if (m_existingGroup->isChecked())
        m_wizard->setHandling(ListWizard::FilterIntoExistingGroup);
    else if (m_noFilter->isChecked())
        m_wizard->setHandling(ListWizard::ExistingGroup);
    else
        return false;
    return true;
}

ListWizardFilterPage::ListWizardFilterPage(ListWizard *wizard)
    : QWizardPage(wizard), m_wizard(wizard)
{
    setTitle(tr("Identify List Messages"));
    QVBoxLayout *layout = wizardPageLayout(
            this,
            tr("<p>You need to create a filter to identify messages from the mailing list. Below "
               "are the rules currently set up for this filter.  You can add to these by clicking "
               "the Add button and specifying additional properties that messages must have in "
               "order to to be processed by this filter. You can also remove, edit and reorder "
               "existing criteria.</p>"));
    m_criteria = new FilterCriteriaList(QList<FilterClause>(), this);
    layout->addWidget(m_criteria, 1);
}

// Handling 3 goes on to the address, as the group will be made at Finish; handling 2 must pick its
// group first. Handling 1 does not pass through here.
int ListWizardFilterPage::nextId() const
{
    return m_wizard->handling() == ListWizard::FilterIntoNewGroup ? ListWizard::AddressPage
                                                                  : ListWizard::GroupPage;
}

bool ListWizardFilterPage::validatePage()
{
    const QList<FilterClause> clauses = m_criteria->clauses();
    if (clauses.isEmpty()) {
        showWarning(ListEditor::noCriteriaText(), this);
        return false;
    }
    // The criteria stay stored if the user goes back and chooses no filtering; accept() then makes
    // no filter, so they have no effect.
    m_wizard->setCriteria(clauses);
    return true;
}

ListWizardGroupPage::ListWizardGroupPage(ListWizard *wizard) : QWizardPage(wizard), m_wizard(wizard)
{
    setTitle(tr("Identify List Group"));
    QVBoxLayout *layout = wizardPageLayout(
            this,
            tr("<p>You need to tell %1 which group already contains messages from the mailing "
               "list.  If you are not currently subscribed to the group then you will need to "
               "subscribe to it first and then re-run this wizard.</p>")
                    .arg(productForHtml()));
    // Mailing-list folders, and groups used by a list, are not offered: a
    // group holds the messages of one list.
    m_group = new GroupEdit(true,
                            {Group::FolderType, Group::MailboxType, Group::InboxType,
                             Group::NewsgroupType, Group::ImapFolderType, Group::ImapMailboxType},
                            this, false);
    addLabelledRow(layout, new QLabel(tr("&Group:"), this), m_group);
    layout->addStretch();
    // Makes the wizard ask isComplete() again, so Next follows the number of groups entered.
    connect(m_group, &GroupEdit::groupsChanged, this, &QWizardPage::completeChanged);
}

bool ListWizardGroupPage::isComplete() const
{
    // No group or several keep Next disabled; the wizard stores a single one.
    return m_group->groups().size() == 1;
}

int ListWizardGroupPage::nextId() const
{
    return ListWizard::AddressPage;
}

bool ListWizardGroupPage::validatePage()
{
    Group *chosen = m_group->group();
    if (const QString taken = ListEditor::takenGroupText(chosen); !taken.isEmpty()) {
        showWarning(taken, this);
        return false;
    }
    // A null group is stored too, but the result then keeps the page open. A group left over from
    // an earlier pass is ignored once the handling is a new group.
    m_wizard->setGroup(chosen);
    return chosen != nullptr;
}

ListWizardAddressPage::ListWizardAddressPage(ListWizard *wizard)
    : QWizardPage(wizard), m_wizard(wizard)
{
    setTitle(tr("List Posting Address"));
    QVBoxLayout *layout = wizardPageLayout(
            this,
            tr("<p>Postings to the mailing list will usually be made by sending messages to a "
               "specific address.  You need to enter that address here.</p><p>If you do not know "
               "the address then you can leave it blank for now, but you will be unable to post "
               "to the list until you enter it.</p>"));
    m_address = new QLineEdit(this);
    addLabelledRow(layout, new QLabel(tr("E-mail &address:"), this), m_address);
    layout->addStretch();
    // accept() reads the text under this same name, so both must change together. Without a
    // trailing asterisk in the name the field is optional, and an empty one does not disable Next.
    registerField(QStringLiteral("address"), m_address);
}

int ListWizardAddressPage::nextId() const
{
    return ListWizard::FinishPage;
}

// For an existing group the name comes from that group, so a blank address can pass. For a new
// group both a blank address and @host give an empty name and are refused.
bool ListWizardAddressPage::validatePage()
{
    // A new group is named after the address: without one there would be
    // a list and a folder without a name.
    if (m_wizard->listNameFor(m_address->text()).isEmpty()) {
        showWarning(ListWizard::noNameText(), this);
        return false;
    }
    return true;
}

// With the highest page id and no nextId() of its own, this is the last page, so the wizard offers
// Finish here.
ListWizardFinishPage::ListWizardFinishPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Finish"));
    wizardPageLayout(this,
               tr("<p>You have now entered the main details for this mailing list.</p><p>If you "
                  "wish to make any changes you may go back to earlier pages of the wizard, "
                  "otherwise you may now proceed to the mailing list editor which will allow you "
                  "to create the list with these settings, and optionally enter further "
                  "details.</p>"))
            ->addStretch();
}
