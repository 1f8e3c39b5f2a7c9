#include "settings/ConfigDialog.h"

#include "appui/ConfigValues.h"
#include "app/ProductInfo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
ConfigDialog *s_optionsDialog = nullptr;
} // namespace

ConfigDialog::ConfigDialog(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_okButton = new QPushButton(tr("OK"), this);
    m_applyButton = new QPushButton(tr("Apply"), this);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_okButton->setDefault(true);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_applyButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &ConfigDialog::slotOKButtonPressed);
    connect(m_applyButton, &QPushButton::clicked, this, &ConfigDialog::slotApplyButtonPressed);
    connect(m_cancelButton, &QPushButton::clicked, this, &ConfigDialog::reject);

    setWindowTitle(tr("%1 Options").arg(productName()));
}

ConfigDialog::~ConfigDialog()
{
    releaseOptionsDialog(this);
}

void ConfigDialog::slotOKButtonPressed()
{
    slotApplyButtonPressed();
    accept();
}

void ConfigDialog::slotApplyButtonPressed()
{
    // Apply writes the controls of the pages; there are none yet.
}

void showOptionsDialog(QWidget *parent)
{
    if (!s_optionsDialog)
        s_optionsDialog = new ConfigDialog(parent);
    s_optionsDialog->show();
    s_optionsDialog->raise();
    s_optionsDialog->activateWindow();
}

ConfigDialog *optionsDialog()
{
    return s_optionsDialog;
}

void releaseOptionsDialog(ConfigDialog *dialog)
{
    if (s_optionsDialog == dialog)
        s_optionsDialog = nullptr;
}
