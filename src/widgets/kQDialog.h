#pragma once

#include <QDialog>

class QBoxLayout;
class QPushButton;

// Base of the program's dialogs. The title bar keeps its title, system menu
// and close button but never offers the "?" context-help button: no dialog
// of the program has What's This help behind it.
class kQDialog : public QDialog
{
public:
    explicit kQDialog(QWidget *parent = nullptr);

    // Ends a read-only window's layout: a sunken rule, then a right-aligned
    // "Close" button that is the default and accepts the dialog.
    QPushButton *addCloseButtonRow(QBoxLayout *layout);
    // Ends an editing dialog's layout: a right-aligned "OK" (the default,
    // accepting) and "Cancel" (rejecting). Returns the OK button.
    QPushButton *addOkCancelRow(QBoxLayout *layout);
};
