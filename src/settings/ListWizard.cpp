/*
 * Gathers the settings of a new mailing list over several pages and makes the objects at Finish.
 * Pages store handling, criteria and group in the wizard as they are left, while the address is
 * read as a registered field. accept() checks them again, since a group can vanish after its page,
 * then makes folder, filter and list in that order, because the filter needs its group and the
 * list needs both.
 */
#include "settings/ListWizard.h"

#include "accounts/MailingList.h"
#include "accounts/MailingListProposal.h"
#include "app/BoxPresenter.h"
#include "filters/Filter.h"
#include "settings/ListEditor.h"
#include "settings/ListWizardPages.h"
#include "store/Group.h"

ListWizard::ListWizard(QWidget *parent) : QWizard(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("New Mailing List Wizard"));
    setPage(StartPage, new ListWizardStartPage(this));
    setPage(TypePage, new ListWizardTypePage(this));
    setPage(FilterPage, new ListWizardFilterPage(this));
    setPage(GroupPage, new ListWizardGroupPage(this));
    setPage(AddressPage, new ListWizardAddressPage(this));
    setPage(FinishPage, new ListWizardFinishPage(this));
    setStartId(StartPage);
    // Cancel ends the wizard as Finish does.
    connect(this, &QDialog::rejected, this, &QObject::deleteLater);
}

Group *ListWizard::group() const
{
    return m_group;
}

void ListWizard::setGroup(Group *group)
{
    m_group = group;
}

QString ListWizard::noNameText()
{
    return tr("Please enter the list's posting address: the new list and its group are named "
              "after it");
}

QString ListWizard::listNameFor(const QString &address) const
{
    // With an existing group called Work the name is Work whatever the address. Otherwise dev@host
    // gives dev, and @host gives an empty name, which acceptable() refuses.
    if (m_handling != FilterIntoNewGroup && m_group)
        return withoutControlCharacters(m_group->displayName(false, false)).trimmed();
    const QString trimmed = address.trimmed();
    const qsizetype at = trimmed.indexOf(u'@');
    return withoutControlCharacters(at < 0 ? trimmed : trimmed.left(at)).trimmed();
}

MailingList *ListWizard::createdList() const
{
    return MailingList::findById(m_createdListId);
}

bool ListWizard::acceptable(const QString &name)
{
    QString refusal;
    // The first refusal found is the one shown, in the order group, criteria, name.
    if (m_handling != FilterIntoNewGroup && !m_group)
        refusal = tr("The group chosen for the mailing list no longer exists: please choose it "
                     "again");
    else if (m_handling != FilterIntoNewGroup)
        refusal = ListEditor::takenGroupText(m_group);
    if (refusal.isEmpty() && m_handling != ExistingGroup && m_criteria.isEmpty())
        refusal = ListEditor::noCriteriaText();
    if (refusal.isEmpty() && name.isEmpty())
        refusal = noNameText();
    if (refusal.isEmpty())
        return true;
    showWarning(refusal, this);
    return false;
}

void ListWizard::accept()
{
    // The wizard lives on until its deferred deletion, so a second Finish must not make a second
    // list.
    if (m_createdListId != 0)
        return;
    const QString address = field(QStringLiteral("address")).toString().trimmed();
    const QString name = listNameFor(address);
    if (!acceptable(name))
        return;
    Group *group = m_group;
    if (m_handling == FilterIntoNewGroup) {
        group = MailingList::createFolder(name);
        if (!group) {
            showWarning(tr("Unable to create the folder of the mailing list '%1'").arg(name), this);
            return;
        }
    }
    int filterId = 0;
    if (m_handling != ExistingGroup)
        filterId = (new Filter(name, m_criteria, group))->id();
    auto *list = new MailingList(0, name, address, QString(), QString(), group, filterId, 0,
                                 QString());
    m_createdListId = list->id();

    // The editor belongs to the wizard's parent: as a child of the wizard it would be deleted
    // along with it.
    auto *editor = new ListEditor(list, parentWidget());
    QWizard::accept();
    editor->show();
    deleteLater();
}
