/*
 * Leads the user through the choices for a new filter and turns them into a Filter object. Leaving
 * a page forwards makes QWizard call its validatePage(), and the pages that gather something copy
 * it there into the wizard's public flags, criteria and actions. On Finish, accept() builds the
 * filter from those three fields and opens a FilterEditor on it. The nextId() overrides fix the
 * successors, so the pages run in one straight line.
 */
#include "filterui/FilterWizard.h"

#include "filters/Filter.h"
#include "filterui/FilterActionList.h"
#include "filterui/FilterCriteriaList.h"
#include "filterui/FilterEditor.h"
#include "widgets/kQGroupBox.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The page classes carry no Q_OBJECT, so a plain tr() in them would look the text up under
// QWizardPage. Naming the context here keeps the texts of the pages under "FilterWizard".
QString filterWizardText(const char *text)
{
    return QCoreApplication::translate("FilterWizard", text);
}

// The page's explanation: our own fixed text, laid out as rich text.
QLabel *wizardExplanation(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

} // namespace

FilterWizardStartPage::FilterWizardStartPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(filterWizardText("Introduction"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wizardExplanation(
            filterWizardText(
                    "<p>A filter is a collection of rules that allow a number of actions to be "
                    "applied to messages with certain properties, such as those sent by a "
                    "particular person, or containing certain words within the message text. "
                    "These actions allow you to do such things as automatically file messages "
                    "in designated folders, delete uninteresting messages, or highlight "
                    "important messages so that they grab your attention.</p>"),
            this));
    layout->addStretch(1);
}

FilterWizardTypePage::FilterWizardTypePage(FilterWizard *wizard)
    : QWizardPage(wizard), m_wizard(wizard)
{
    setTitle(filterWizardText("When To Apply Filter"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wizardExplanation(
            filterWizardText(
                    "<p>This filter may be used in a number of different places where your "
                    "messages are processed.  Select the relevant options from the list below "
                    "before proceeding to the next page.</p><br>"),
            this));
    auto *box = new kQGroupBox(filterWizardText("Apply Filter"), this);
    auto *group = new QButtonGroup(this);
    // In an exclusive group the boxes act like radio buttons: ticking "To mail you send" clears
    // "To mail, as it is downloaded", and clicking the ticked box does not clear it.
    group->setExclusive(true);
    const QList<QPair<quint32, QString>> occasions
            = {{FilterSettings::FilterReceivingMail,
                filterWizardText("To &mail, as it is downloaded")},
               {FilterSettings::FilterReceivingNews,
                filterWizardText("To n&ews, as it is downloaded")},
               {FilterSettings::FilterSendingMail, filterWizardText("To mail you &send")},
               {FilterSettings::FilterSendingNews, filterWizardText("To ne&ws you send")},
               {FilterSettings::FilterOpeningGroups, filterWizardText("When &opening groups")},
               {FilterSettings::FilterTidying, filterWizardText("When &tidying groups")}};
    for (const auto &[bit, label] : occasions) {
        auto *check = new QCheckBox(label, box);
        group->addButton(check);
        box->addWidget(check);
        boxes.append({bit, check});
    }
    // With one box ticked from the start the user can't get back to none, so flags receives a bit
    // even when this page is left untouched.
    boxes.first().second->setChecked(true);
    layout->addWidget(box);
    layout->addStretch(1);
}

// Rebuilds the flags from zero on each pass: going back and choosing another occasion leaves no
// old bit behind, and the value the wizard started with is replaced.
bool FilterWizardTypePage::validatePage()
{
    quint32 flags = 0;
    for (const auto &[bit, check] : std::as_const(boxes)) {
        if (check->isChecked())
            flags |= bit;
    }
    m_wizard->flags = flags;
    return true;
}

FilterWizardCriteriaPage::FilterWizardCriteriaPage(FilterWizard *wizard)
    : QWizardPage(wizard), m_wizard(wizard)
{
    setTitle(filterWizardText("Which Messages To Apply Filter To"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wizardExplanation(
            filterWizardText(
                    "<p>Shown below are the properties that messages must have in order to be "
                    "processed by this filter. Please make any changes you require before "
                    "moving on to the next page.</p><br>"),
            this));
    list = new FilterCriteriaList({}, this);
    layout->addWidget(list, 1);
}

// Takes the clauses as they stand when the page is left forwards; coming back and going on again
// copies them anew. Nothing is refused, so an empty list passes too.
bool FilterWizardCriteriaPage::validatePage()
{
    m_wizard->criteria = list->clauses();
    return true;
}

FilterWizardActionPage::FilterWizardActionPage(FilterWizard *wizard)
    : QWizardPage(wizard), m_wizard(wizard)
{
    setTitle(filterWizardText("What To Do With Matched Messages"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wizardExplanation(
            filterWizardText(
                    "<p>Shown below are the actions that will be performed on all messages "
                    "matching this filter. Please make any changes you require before moving "
                    "on to the next page.</p><br>"),
            this));
    list = new FilterActionList({}, this);
    layout->addWidget(list, 1);
}

// Returns true whatever the list holds, so a filter without actions can reach the editor.
bool FilterWizardActionPage::validatePage()
{
    m_wizard->actions = list->actions();
    return true;
}

// Gathers nothing. Its nextId() of -1 tells QWizard that this is the last page, which gives it the
// Finish button.
FilterWizardFinishPage::FilterWizardFinishPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(filterWizardText("Finish"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wizardExplanation(
            filterWizardText(
                    "<p>You have now entered the main details for this filter.  If you wish to "
                    "make any changes you may go back to the previous pages of this wizard.  "
                    "Otherwise, you may now proceed to the filter editor which will allow you "
                    "to create the filter using the details you have entered, and optionally "
                    "enter further details.</p>"),
            this));
    layout->addStretch(1);
}

// The occasion is no more than a seed for flags: the way to Finish leads through the occasions
// page, whose validatePage() overwrites it.
FilterWizard::FilterWizard(int occasion, QWidget *parent)
    : QWizard(parent), flags(quint32(occasion))
{
    // The wizard deletes itself once closed, so it must be created with new and not be touched by
    // its creator after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(filterWizardText("New Filter Wizard"));
    setPage(StartPage, new FilterWizardStartPage(this));
    setPage(TypePage, new FilterWizardTypePage(this));
    setPage(CriteriaPage, new FilterWizardCriteriaPage(this));
    setPage(ActionPage, new FilterWizardActionPage(this));
    setPage(FinishPage, new FilterWizardFinishPage(this));
    setStartId(StartPage);
}

// The criteria, actions and flags come from the pages; the other arguments are fixed starting
// values.
void FilterWizard::accept()
{
    auto *filter
            = new Filter(0, QString(), 1, 0, 0, 0, 0, 0, criteria, actions, {}, flags, QString());
    // The editor gets the wizard's parent, not the wizard: as a child of the wizard it would be
    // destroyed along with it after QWizard::accept() closes the window.
    auto *editor = new FilterEditor(parentWidget(), filter);
    QWizard::accept();
    editor->show();
}
