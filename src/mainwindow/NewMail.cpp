#include "mainwindow/NewMail.h"

NewMail::NewMail(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(tr("New Mail"));
}
