/*
 * A line edit whose initial read-only state is chosen at construction.
 */
#pragma once

#include <QLineEdit>

class kQLineEdit : public QLineEdit
{
public:
    explicit kQLineEdit(bool readOnly, QWidget *parent = nullptr);
};
