#pragma once

#include <QString>

class Message;

// The details of a mailing list read from one of its messages, for the
// list editor to propose: nothing exists until the user applies it.
struct MailingListProposal
{
    QString name;
    QString address;            // where postings go
    QString subscribeAddress;   // as the header gives it, "mailto:" kept
    QString unsubscribeAddress;
    // The one criterion of the list's filter ("contains"); both empty when
    // the message names no list at all.
    QString criterionField;
    QString criterionValue;
};

// Reads the list headers (Mailing-List, List-Post, List-Subscribe,
// List-Unsubscribe, X-BeenThere), falling back to an "owner-" address in
// Return-Path or Sender for the posting address.
MailingListProposal mailingListProposalFromMessage(const Message &message);
