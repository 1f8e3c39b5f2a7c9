#pragma once

#include "filterui/DerivedFilters.h"
#include "filterui/FilterEditor.h"

// The properties dialog of a filter proposed from messages: nothing is
// stored until Apply (or OK), whose first press creates the filter; later
// presses change that filter. Cancel leaves no trace.
class NewFilterWindow : public FilterEditor
{
    Q_OBJECT
public:
    NewFilterWindow(const FilterProposal &proposal, QWidget *parent);

    const FilterProposal &proposal() const { return m_proposal; }

private:
    FilterProposal m_proposal;
};
