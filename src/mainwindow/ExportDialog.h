#pragma once

#include "widgets/kQDialog.h"

class QRadioButton;

// "Export Messages": the file format of a batch export. Codes: 1 Unix
// mailbox, 2 "#! rmail" separated, 3 "#! rnews" separated, 4 Ctrl-A
// separated; 0 until the dialog is accepted.
class ExportDialog : public kQDialog
{
    Q_OBJECT
public:
    explicit ExportDialog(QWidget *parent);

    // Runs the dialog modally: the chosen code, or 0 when cancelled.
    static int getFormat(QWidget *parent);

    int format() const { return m_format; }
    QRadioButton *formatButton(int code) const;

public slots:
    void accept() override;

private:
    QRadioButton *m_buttons[4];
    int m_format = 0;
};
