#pragma once

#include "filterui/DerivedFilters.h"
#include "widgets/kQTabDialog.h"

class QCheckBox;
class QLineEdit;
class QTreeWidget;

// The properties window of a filter that does not exist yet, filled with
// a proposal: the name can be changed, the clauses and actions are shown.
// Nothing is stored until Apply (or OK), whose first press creates the
// filter; later presses change that filter. Cancel leaves no trace. The
// window deletes itself when closed.
class NewFilterWindow : public kQTabDialog
{
    Q_OBJECT
public:
    NewFilterWindow(const FilterProposal &proposal, QWidget *parent);

    const FilterProposal &proposal() const { return m_proposal; }
    // The filter the window created; 0 before the first Apply.
    int filterId() const { return m_filterId; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QTreeWidget *criteriaList() const { return m_criteria; }
    // The page holding the clauses.
    QWidget *criteriaPage() const { return m_criteriaPage; }

private slots:
    void slotApplyButtonPressed();

private:
    FilterProposal m_proposal;
    int m_filterId = 0;
    QLineEdit *m_nameEdit = nullptr;
    QCheckBox *m_mailBox = nullptr;
    QCheckBox *m_newsBox = nullptr;
    QTreeWidget *m_criteria = nullptr;
    QWidget *m_criteriaPage = nullptr;
};
