/*
 * Edits one clause of a filter: the field to look in, the value, the comparison and how the clause
 * joins the earlier ones. The checked radio button decides which value page is shown and which
 * widget supplies the value. The constructor sets up a new clause and, for an existing row, load()
 * puts the stored clause over it; clause() does the reverse, and accept() checks the input before
 * it emits clauseChanged. The two directions must agree on the field names, on ids as decimal
 * strings and on operators counted from 1.
 */
#include "filterui/FilterClauseEditor.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "filters/FilterTables.h"
#include "filterui/FlagEdit.h"
#include "folders/GroupEdit.h"
#include "store/Group.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQButtonGroupBox.h"
#include "widgets/kQGroupBox.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The value pages, in stack order.
enum ClauseValuePage {
    ClauseGroupPage,
    ClauseFlagsPage,
    ClauseAccountPage,
    ClauseIdentityPage,
    ClauseTextPage
};

// Indexed by the button's number, so the order has to match FieldButton and the labels in the
// constructor. The last entry is null because a specific field takes its name from the combo box;
// code that reads the table must leave that index out.
const char *const ClauseFieldNames[FilterClauseEditor::FieldCount]
        = {"Account", "Identity", "Group",  "X-Tovrel-Flags", "Body",
           "Subject", "From",     "Header", nullptr};

} // namespace

// The clause is looked at only when there is a row; with a null row the defaults for a new clause
// stay.
FilterClauseEditor::FilterClauseEditor(FilterClauseListItem *row, QWidget *parent, bool firstClause,
                                       const FilterClause &clause)
    : kQDialog(parent), m_row(row), m_firstClause(firstClause)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("Edit Filter Clause"));
    auto *layout = new QVBoxLayout(this);

    auto *fieldBox = new kQButtonGroupBox(false, tr("Look for Value"), this);
    const QString fieldLabels[FieldCount]
            = {tr("In the message's &account"),
               tr("In the message's &identity"),
               tr("In the message's &group"),
               tr("In the message's status &flags"),
               tr("Anywhere in the message &body"),
               tr("In the &subject of the message"),
               tr("In the name and &e-mail address of the message sender"),
               tr("Anywhere in the message &header"),
               tr("In a s&pecific header field")};
    for (int i = 0; i < FieldCount; ++i) {
        m_fields[i] = new QRadioButton(fieldLabels[i], fieldBox);
        fieldBox->addButton(m_fields[i]);
        // The id equals the index into m_fields, the labels and ClauseFieldNames.
        fieldBox->buttonGroup()->setId(m_fields[i], i);
    }
    m_headerName = new QComboBox(fieldBox);
    m_headerName->setEditable(true);
    m_headerName->addItems({QStringLiteral("CC"),
                            QStringLiteral("Followup-To"),
                            QStringLiteral("Lines"),
                            QStringLiteral("List-ID"),
                            QStringLiteral("List-Post"),
                            QStringLiteral("Mailing-List"),
                            QStringLiteral("Newsgroups"),
                            QStringLiteral("Organization"),
                            QStringLiteral("References"),
                            QStringLiteral("Reply-To"),
                            QStringLiteral("Resent-CC"),
                            QStringLiteral("Resent-Sender"),
                            QStringLiteral("Resent-Subject"),
                            QStringLiteral("Resent-To"),
                            QStringLiteral("Return-Path"),
                            QStringLiteral("Score"),
                            QStringLiteral("Sender"),
                            QStringLiteral("Size"),
                            QStringLiteral("To"),
                            QStringLiteral("X-BeenThere"),
                            QStringLiteral("X-Envelope-To")});
    fieldBox->contentLayout()->addWidget(m_headerName);
    layout->addWidget(fieldBox);
    // The slot takes no id and asks selectedField() instead, so it depends only on which button is
    // checked.
    connect(fieldBox, qOverload<int>(&kQButtonGroupBox::buttonClicked), this,
            &FilterClauseEditor::slotFieldButtonChanged);

    auto *valueBox = new kQGroupBox(false, tr("Value to Match"), this);
    m_pages = new QStackedWidget(valueBox);
    m_group = new GroupEdit(true, QList<int>(), m_pages, false);
    m_flags = new FlagEdit(m_pages);
    m_account = new AccountEdit(true, m_pages);
    m_identity = new IdentityEdit(true, m_pages);
    m_text = new QLineEdit(m_pages);
    m_pages->addWidget(m_group);
    m_pages->addWidget(m_flags);
    m_pages->addWidget(m_account);
    m_pages->addWidget(m_identity);
    m_pages->addWidget(m_text);
    valueBox->addWidget(m_pages);
    layout->addWidget(valueBox);

    auto *comparisonBox = new kQGroupBox(false, tr("Type of Comparison"), this);
    auto *comparisonRow = new QWidget(comparisonBox);
    auto *rowLayout = new QHBoxLayout(comparisonRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto *matchLabel = new QLabel(tr("&Match if field"), comparisonRow);
    m_comparison = new QComboBox(comparisonRow);
    m_comparison->addItems(filterOperatorDescriptions());
    matchLabel->setBuddy(m_comparison);
    rowLayout->addWidget(matchLabel);
    rowLayout->addWidget(m_comparison);
    rowLayout->addWidget(new QLabel(tr("the entered value"), comparisonRow));
    rowLayout->addStretch(1);
    comparisonBox->addWidget(comparisonRow);
    layout->addWidget(comparisonBox);

    // The first clause has nothing before it to join. Its editor gets no And and Or buttons, so
    // code that uses m_and or m_or has to test for them first.
    if (!m_firstClause) {
        auto *joinBox = new kQButtonGroupBox(false, tr("Interaction with Earlier Clauses"), this);
        m_and = new QRadioButton(
                tr("This and earlier clauses must be satisfied for an overall match (And)"),
                joinBox);
        m_or = new QRadioButton(tr("Either this or an earlier clause can be satisfied (Or)"),
                                joinBox);
        joinBox->addButton(m_and);
        joinBox->addButton(m_or);
        layout->addWidget(joinBox);
    }
    layout->addStretch(1);
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    addOkCancelRow(layout);

    // A new clause: And, the body, "contains".
    if (m_and)
        m_and->setChecked(true);
    // Checking a button from code is not a click, so the slot does not run; the page and the state
    // of the header name box are set by hand to fit the body field.
    m_fields[BodyField]->setChecked(true);
    m_pages->setCurrentIndex(ClauseTextPage);
    m_comparison->setCurrentIndex(0);
    m_headerName->setEnabled(false);
    m_headerName->setCurrentIndex(0);
    if (row)
        load(clause);
}

// Goes by the clause's field name to find the button, then fills only the page that belongs to it.
// The other pages keep their starting values.
void FilterClauseEditor::load(const FilterClause &clause)
{
    if (m_and) {
        // Neither button for a conjunction the file did not know.
        m_and->setAutoExclusive(false);
        m_or->setAutoExclusive(false);
        // 1 stands for And and 2 for Or, the numbers clause() writes.
        m_and->setChecked(clause.conjunction == 1);
        m_or->setChecked(clause.conjunction == 2);
        m_and->setAutoExclusive(true);
        m_or->setAutoExclusive(true);
    }
    // A name that is not in the table counts as a specific header field. The comparison respects
    // case: "Subject" checks the subject button, while "subject" or "List-ID" ends up in the
    // header name box.
    FieldButton field = SpecificField;
    // Stops before SpecificField, whose table entry is null.
    for (int i = 0; i < SpecificField; ++i) {
        if (clause.field == QLatin1StringView(ClauseFieldNames[i]))
            field = FieldButton(i);
    }
    m_fields[field]->setChecked(true);
    // Used only by the group, account and identity cases. Text that is not a number gives 0.
    const int id = clause.value.toInt();
    switch (field) {
    case GroupField:
        m_pages->setCurrentIndex(ClauseGroupPage);
        m_group->setGroup(Group::byId(id));
        break;
    case FlagsField:
        m_pages->setCurrentIndex(ClauseFlagsPage);
        m_flags->setValue(clause.value);
        break;
    case AccountField:
        m_pages->setCurrentIndex(ClauseAccountPage);
        // The chooser's member is set directly, so its display has to be refreshed afterwards; the
        // identity case does the same.
        m_account->account = Account::find(id);
        m_account->updateDisplay();
        break;
    case IdentityField:
        m_pages->setCurrentIndex(ClauseIdentityPage);
        m_identity->identity = Identity::find(id);
        m_identity->updateText();
        break;
    default:
        if (field == SpecificField)
            m_headerName->setEditText(clause.field);
        m_text->setText(clause.value);
        m_pages->setCurrentIndex(ClauseTextPage);
        break;
    }
    // Operators count from 1 and combo box positions from 0: operator 3 selects position 2, and
    // clause() adds the 1 again.
    m_comparison->setCurrentIndex(clause.op - 1);
    m_headerName->setEnabled(field == SpecificField);
}

// Falls back to the body field if no button is checked, so callers can use the result as an index
// into m_fields.
FilterClauseEditor::FieldButton FilterClauseEditor::selectedField() const
{
    for (int i = 0; i < FieldCount; ++i) {
        if (m_fields[i]->isChecked())
            return FieldButton(i);
    }
    return BodyField;
}

// Brings the page, the header name box and the comparison into line with the button the user
// clicked. Values on the hidden pages are left alone and reappear when their field is chosen
// again.
void FilterClauseEditor::slotFieldButtonChanged()
{
    const FieldButton field = selectedField();
    m_headerName->setEnabled(field == SpecificField);
    switch (field) {
    case GroupField:
        m_pages->setCurrentIndex(ClauseGroupPage);
        break;
    case FlagsField:
        m_pages->setCurrentIndex(ClauseFlagsPage);
        break;
    case AccountField:
        m_pages->setCurrentIndex(ClauseAccountPage);
        break;
    case IdentityField:
        m_pages->setCurrentIndex(ClauseIdentityPage);
        break;
    default:
        m_pages->setCurrentIndex(ClauseTextPage);
        break;
    }
    // Position 2 is stored as operator 3. Choosing the flags fixes the comparison there; leaving
    // them unlocks the box but keeps that position until the user changes it.
    if (field == FlagsField)
        m_comparison->setCurrentIndex(2); // "is equal to"
    m_comparison->setEnabled(field != FlagsField);
}

// Builds the clause from the widgets without checking them. A missing group, account or identity
// gives the value "0", which accept() refuses beforehand.
FilterClause FilterClauseEditor::clause() const
{
    FilterClause clause;
    // Everything but a checked Or is written as 1, so a first clause, which has no buttons, also
    // counts as And.
    clause.conjunction = (m_firstClause || !m_or || !m_or->isChecked()) ? 1 : 2;
    const FieldButton field = selectedField();
    // The table is read only for the named fields; its null entry is never reached, because
    // SpecificField takes the other branch.
    clause.field = field == SpecificField ? m_headerName->currentText()
                                          : QString::fromLatin1(ClauseFieldNames[field]);
    switch (field) {
    case GroupField:
        clause.value = QString::number(m_group->group() ? m_group->group()->id() : 0);
        break;
    case FlagsField:
        clause.value = m_flags->value();
        break;
    case AccountField:
        clause.value = QString::number(m_account->account ? m_account->account->id() : 0);
        break;
    case IdentityField:
        clause.value = QString::number(m_identity->identity ? m_identity->identity->id() : 0);
        break;
    default:
        clause.value = m_text->text();
        break;
    }
    clause.op = m_comparison->currentIndex() + 1;
    return clause;
}

// Refuses a field without its value and leaves the dialog open. The last test covers the body and
// every field numbered after it, which all use the text line. A text of blanks alone is refused,
// but trimming serves only the test: clause() stores the value as typed, so " sale " keeps both
// blanks.
void FilterClauseEditor::accept()
{
    const FieldButton field = selectedField();
    QString refusal;
    // Tested first, so with both the header name and the value missing the user is told about the
    // name.
    if (field == SpecificField && m_headerName->currentText().trimmed().isEmpty())
        refusal = tr("You have not specified a header field");
    else if (field == GroupField && !m_group->group())
        refusal = tr("You have not specified a group to match");
    else if (field == AccountField && !m_account->account)
        refusal = tr("You have not specified an account to match");
    else if (field == IdentityField && !m_identity->identity)
        refusal = tr("You have not specified an identity to match");
    else if (field == FlagsField && m_flags->value().isEmpty())
        refusal = tr("You have not specified any flags to match");
    else if (field >= BodyField && m_text->text().trimmed().isEmpty())
        refusal = tr("You have not specified a value to match");
    if (!refusal.isEmpty()) {
        showMessage(1, refusal, this);
        return;
    }
    // Emitted while the dialog is still open. The row goes back as the pointer the editor was
    // given, null for a new clause.
    emit clauseChanged(m_row, clause());
    kQDialog::accept();
}
