#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class Message;

// The details of a mailing list read from one of its messages, for the
// list editor to propose: nothing exists until the user applies it.
struct MailingListProposal
{
    QString name;
    QString address;            // where postings go: a bare mail address or empty
    QString subscribeAddress;   // one URL, "mailto:" and its ?subject kept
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

// The URLs of an RFC 2369 list header ("<mailto:a@b?subject=x>, <https://b>"),
// in the order given, each with the blanks that folding left inside its
// angle brackets removed (RFC 2369 section 2). A value without angle
// brackets, as older list managers write, is one URL as it stands.
QStringList listHeaderUrls(const QString &value);

// The entry of a subscribe or unsubscribe header worth acting on: the first
// mailto: URL, else the first URL; empty for none.
QString preferredListUrl(const QStringList &urls);

// The text without control characters: header values decode encoded words,
// which may carry line breaks and other controls into a list's name.
QString withoutControlCharacters(const QString &text);

// What a subscribe or unsubscribe entry asks for: a message to a mail
// address (with the subject the list wants, when it names one) or a visit
// to a web page; neither for anything else, so a compose window never gets
// a text that is not one mail address.
struct ListRequestTarget
{
    QString mailAddress; // a bare address, or empty
    QString subject;     // from a mailto URL's ?subject
    QUrl webPage;        // an http or https page, or invalid

    bool isMail() const { return !mailAddress.isEmpty(); }
    bool isWebPage() const { return webPage.isValid(); }
    // The mailto text a compose window is opened with: the address and
    // the subject only.
    QString mailtoText() const;
};

// Reads a stored subscribe or unsubscribe text: a whole header as pasted,
// one URL, or a bare mail address as a user types it.
ListRequestTarget listRequestTarget(const QString &text);
