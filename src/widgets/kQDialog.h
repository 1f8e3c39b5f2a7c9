#pragma once

#include <QDialog>

// Base of the program's dialogs: no context-help button in the title bar.
class kQDialog : public QDialog
{
    Q_OBJECT
public:
    explicit kQDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
};
