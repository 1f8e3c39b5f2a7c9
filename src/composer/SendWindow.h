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

    QComboBox *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QLineEdit *m_cc = nullptr;
    QLineEdit *m_newsgroups = nullptr;
    QLineEdit *m_subject = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QString m_inReplyTo;
    QString m_references;
};
