/*
 * Builds the import options and answers queries about them from the widgets' current state, so no
 * separate copy of the choices is kept. The chooser stores group ids, which are looked up again at
 * each query. Accepting is refused while a specific group is wanted but none can be found.
 */
#include "mainwindow/ImportDialog.h"

#include "app/BoxPresenter.h"
#include "store/Group.h"
#include "widgets/kQButtonGroupBox.h"
#include "widgets/kQGroupBox.h"
#include "widgets/kQWindowLine.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Inbox, mailbox, sent mail, sent news, drafts, folder, mailing list and
// newsgroup.
const int importTypes[] = {1, 2, 25, 26, 49, 65, 88, 97};
} // namespace

ImportDialog::ImportDialog(QWidget *parent) : kQDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *destination = new kQButtonGroupBox(tr("Import Destination"), this);
    m_toGroup = new QRadioButton(tr("I want to import messages to a specific &group"), destination);
    m_toGroup->setChecked(true);
    destination->addButton(m_toGroup);
    m_chooser = new QComboBox(destination);
    for (Group *group : Group::registry()) {
        if (std::find(std::begin(importTypes), std::end(importTypes), group->type())
            != std::end(importTypes))
            m_chooser->addItem(group->icon(true), group->displayName(true, true), group->id());
    }
    // An inbox missing from the chooser makes findData() return -1, which leaves nothing selected.
    if (Group *inbox = Group::inbox())
        m_chooser->setCurrentIndex(m_chooser->findData(inbox->id()));
    destination->contentLayout()->addWidget(m_chooser);
    m_debatch = new QRadioButton(
            tr("I want the file to be &debatched into newsgroups as appropriate"), destination);
    destination->addButton(m_debatch);
    layout->addWidget(destination);

    auto *filtering = new kQGroupBox(tr("Filtering"), this);
    m_mailFilters = new QCheckBox(tr("Apply incoming &mail filters to imported messages"), filtering);
    m_newsFilters = new QCheckBox(tr("Apply incoming &news filters to imported messages"), filtering);
    filtering->addWidget(m_mailFilters);
    filtering->addWidget(m_newsFilters);
    layout->addWidget(filtering);

    layout->addWidget(new kQWindowLine(this));
    addOkCancelRow(layout);
    setWindowTitle(tr("Import Messages"));
    // Connected after the initial setChecked(), so neither slot runs during construction; the
    // chooser is enabled by default, matching the checked button.
    connect(m_toGroup, &QRadioButton::toggled, this, &ImportDialog::slotMailToggled);
    connect(m_debatch, &QRadioButton::toggled, this, &ImportDialog::slotNewsToggled);
}

Group *ImportDialog::chosenGroup() const
{
    // With no current entry the data is invalid, and the check keeps toInt() from turning that
    // into id 0.
    const QVariant id = m_chooser->currentData();
    return id.isValid() ? Group::byId(id.toInt()) : nullptr;
}

Group *ImportDialog::target() const
{
    return m_debatch->isChecked() ? nullptr : chosenGroup();
}

bool ImportDialog::mailFilters() const
{
    return m_mailFilters->isChecked();
}

bool ImportDialog::newsFilters() const
{
    return m_newsFilters->isChecked();
}

void ImportDialog::accept()
{
    // Debatching needs no group, so the chooser is tested only for the other choice; returning
    // early keeps the dialog open.
    if (m_toGroup->isChecked() && !chosenGroup()) {
        showMessage(1, tr("You have not selected a group"), this);
        return;
    }
    kQDialog::accept();
}

void ImportDialog::slotMailToggled(bool on)
{
    m_chooser->setEnabled(on);
}

void ImportDialog::slotNewsToggled(bool on)
{
    // Acts only on switching to debatching. Enabling the chooser again is left to
    // slotMailToggled(), so the order in which the two toggled signals arrive does not matter.
    if (on)
        m_chooser->setEnabled(false);
}
