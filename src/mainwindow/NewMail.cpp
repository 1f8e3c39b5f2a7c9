#include "mainwindow/NewMail.h"

#include "store/Group.h"

NewMail::NewMail(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(tr("New Mail"));
}

void NewMail::addMessage(Group *group, int article, const QString &from, const QString &subject)
{
    if (!group)
        return;
    m_arrivals.append({group->id(), article, from, subject});
}

void NewMail::setActiveFetches(int count)
{
    m_activeFetches = count;
}
