#pragma once

#include "widgets/kQDialog.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

class Account;
class Group;
class Identity;
class Message;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// A compose window for mail in its least form: sender identity, To, Cc,
// Subject and a plain-text body. New mail, replies (to the sender or to
// all), forwarding inline and resending are prefilled from the source
// message, a new mail from a template from the template's message;
// "Send Later" files the message in the outbox, where the next
// transfer of its sending account sends it. A new posting (PostNews) adds a
// Newsgroups field, filled from the newsgroups it starts from, and takes
// the posting addresses of mailing-list folders as recipients; postings go
// out through a news account. Followups, news resends and attachments wait
// for the full composer.
class SendWindow : public kQDialog
{
    Q_OBJECT
public:
    enum Mode {
        SendMail = 1,
        SendMailUsingTemplate = 4,
        PostNews = 6,
        ReplyByMail = 7,
        ReplyToAll = 8,
        ForwardByMail = 11,
        ResendByMail = 13
    };

    // source may be null (new mail); group and article say where a stored
    // source lives. For PostNews the group, when given, is where the posting
    // goes.
    SendWindow(int mode, const Message *source, Group *group, int article,
               QWidget *parent = nullptr);
    ~SendWindow() override;

    // Every compose window open in the process, oldest first.
    static const QList<SendWindow *> &openWindows();

    // What the fields would send: the message bytes with LF line ends.
    // Empty when no recipient is given.
    QByteArray composedMessage() const;
    // Files composedMessage in the outbox for the sending account of the
    // chosen identity; the outbox article, 0 after saying why not.
    int sendLater();
    // Stores the message as it stands, recipients or not, in the drafts
    // folder in place of this window's previous draft (the new one is
    // stored first, so a failed save keeps the old). False after saying
    // why not.
    bool saveDraft();
    // The article number of this window's draft in the drafts folder; 0
    // when none was saved.
    int draftArticle() const { return m_draftArticle; }
    // The user has changed something since the window was filled.
    bool isModified() const { return m_modified; }

    // Cancel, Escape and the window's close button: a window with typed
    // text asks whether to save it as a draft, discard it or go back to it.
    void reject() override;

    // PostNews: the newsgroups and mailing-list folders to post to, in
    // place of what the window was made with.
    void setPostingGroups(const QList<Group *> &groups);

    QLineEdit *toField() const { return m_to; }
    // Null outside PostNews.
    QLineEdit *newsgroupsField() const { return m_newsgroups; }
    QLineEdit *ccField() const { return m_cc; }
    QLineEdit *subjectField() const { return m_subject; }
    QPlainTextEdit *bodyField() const { return m_body; }

    // The subject of a reply or forward: the prefix once, whatever the
    // source already carries ("Re: Re: x" and "RE: x" become "Re: x").
    static QString prefixedSubject(const QString &prefix, const QString &subject);

private:
    void prefill(int mode, const Message &source);
    // The outbox entry of a posting, bound to a news account; 0 after
    // saying why not.
    int queuePosting(const QByteArray &bytes);
    Identity *identity() const;
    // The message bytes; with requireRecipients, empty when no usable
    // recipient is given.
    QByteArray buildMessage(bool requireRecipients) const;
    // Nothing typed in any field: nothing worth keeping.
    bool isEmpty() const;
    void setModified() { m_modified = true; }

    QComboBox *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QLineEdit *m_cc = nullptr;
    QLineEdit *m_newsgroups = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QString m_inReplyTo;
    QString m_references;
    bool m_modified = false;
    int m_draftArticle = 0;
};
