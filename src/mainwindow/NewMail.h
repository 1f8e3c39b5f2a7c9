#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class Group;

// The hidden window that announces new mail.
class NewMail : public QWidget
{
    Q_OBJECT
public:
    explicit NewMail(QWidget *parent = nullptr);

    // One new unread message to announce: the group's id and article.
    struct Arrival
    {
        int groupId = 0;
        int article = 0;
        QString from;
        QString subject;
    };

    // Announces a newly stored unread message.
    void addMessage(Group *group, int article, const QString &from, const QString &subject);
    const QList<Arrival> &arrivals() const { return m_arrivals; }

    // Incoming mail transfers running; at 0 the next new message is
    // announced afresh.
    void setActiveFetches(int count);
    int activeFetches() const { return m_activeFetches; }

private:
    int m_activeFetches = 0;
    QList<Arrival> m_arrivals;
};
