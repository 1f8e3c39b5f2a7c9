/*
 * Offers four batch formats as radio buttons and turns the checked one into a code, which is the
 * button's array index plus one.
 */
#include "mainwindow/ExportDialog.h"

#include "widgets/kQButtonGroupBox.h"
#include "widgets/kQWindowLine.h"

#include <QBoxLayout>
#include <QRadioButton>

ExportDialog::ExportDialog(QWidget *parent) : kQDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *box = new kQButtonGroupBox(tr("File Format"), this);
    const QString texts[4] = {tr("UNIX mailbox (&mbox) format"), tr("#! &rmail separated format"),
                              tr("#! r&news separated format"), tr("Ctrl-&A separated format")};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QRadioButton(texts[i], box);
        box->addButton(m_buttons[i]);
    }
    m_buttons[0]->setChecked(true);
    layout->addWidget(box);
    layout->addWidget(new kQWindowLine(this));
    addOkCancelRow(layout);
    setWindowTitle(tr("Export Messages"));
}

QRadioButton *ExportDialog::formatButton(int code) const
{
    // Code 2 gives m_buttons[1]; 0 or 5 gives null instead of reading outside the array.
    return code >= 1 && code <= 4 ? m_buttons[code - 1] : nullptr;
}

void ExportDialog::accept()
{
    // Mailbox is the fallback, so the search starts at code 2 and m_format never stays 0 after
    // accepting.
    m_format = 1;
    for (int code = 2; code <= 4; ++code) {
        if (m_buttons[code - 1]->isChecked()) {
            m_format = code;
            break;
        }
    }
    kQDialog::accept();
}

int ExportDialog::getFormat(QWidget *parent)
{
    ExportDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted ? dialog.format() : 0;
}
