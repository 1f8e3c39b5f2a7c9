#pragma once

#include <QWidget>

// The hidden window that announces new mail.
class NewMail : public QWidget
{
    Q_OBJECT
public:
    explicit NewMail(QWidget *parent = nullptr);
};
