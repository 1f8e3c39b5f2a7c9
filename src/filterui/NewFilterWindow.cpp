/*
 * Passes the proposal's fields to the base editor and keeps a copy of the whole proposal.
 */
#include "filterui/NewFilterWindow.h"

NewFilterWindow::NewFilterWindow(const FilterProposal &proposal, QWidget *parent)
    : FilterEditor(proposal.name, proposal.criteria, proposal.actions, proposal.receivingMail,
                   proposal.receivingNews, proposal.expireIfUnmatched, parent),
      m_proposal(proposal)
{ }
