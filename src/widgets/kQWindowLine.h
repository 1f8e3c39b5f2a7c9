#pragma once

#include <QFrame>

// The sunken horizontal rule between a dialog's fields and its buttons.
class kQWindowLine : public QFrame
{
public:
    explicit kQWindowLine(QWidget *parent = nullptr);
};
