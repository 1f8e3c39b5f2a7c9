/*
 * Runs a tabbed dialog whose OK and Apply buttons share one path: the optional check, then
 * applyButtonPressed. The button box reports OK and Cancel by role through its accepted and
 * rejected signals, while Apply is wired up when its button is made. Tab changes are passed on as
 * the dialog's own currentChanged.
 */
#include "widgets/kQTabDialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>

kQTabDialog::kQTabDialog(QWidget *parent) : kQDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_tabWidget = new QTabWidget(this);
    m_buttonBox = new QDialogButtonBox(this);
    layout->addWidget(m_tabWidget, 0);
    layout->addWidget(m_buttonBox, 0);

    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &kQTabDialog::okPressed);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &kQTabDialog::currentChanged);

    setOkButton(QString());
}

void kQTabDialog::setOkButton(const QString &text)
{
    if (!m_okButton)
        m_okButton = m_buttonBox->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_okButton->setText(text.isNull() ? tr("OK") : text);
}

void kQTabDialog::setCancelButton(const QString &text)
{
    if (!m_cancelButton)
        m_cancelButton = m_buttonBox->addButton(QString(), QDialogButtonBox::RejectRole);
    m_cancelButton->setText(text.isNull() ? tr("Cancel") : text);
}

void kQTabDialog::setApplyButton(const QString &text)
{
    if (!m_applyButton) {
        m_applyButton = m_buttonBox->addButton(QString(), QDialogButtonBox::ApplyRole);
        // Connected only when the button is created; connecting on each relabelling would make one
        // click emit applyButtonPressed several times.
        connect(m_applyButton, &QPushButton::clicked, this, &kQTabDialog::applyPressed);
    }
    m_applyButton->setText(text.isNull() ? tr("Apply") : text);
}

int kQTabDialog::addTab(QWidget *page, const QString &label)
{
    return m_tabWidget->addTab(page, label);
}

QWidget *kQTabDialog::page(int index) const
{
    return m_tabWidget->widget(index);
}

void kQTabDialog::setTabEnabled(QWidget *page, bool enabled)
{
    // A page that is not in the tabs has index -1, which QTabWidget ignores.
    m_tabWidget->setTabEnabled(m_tabWidget->indexOf(page), enabled);
}

void kQTabDialog::showPage(QWidget *page)
{
    m_tabWidget->setCurrentWidget(page);
}

void kQTabDialog::setAcceptCheck(std::function<bool()> check)
{
    m_acceptCheck = std::move(check);
}

void kQTabDialog::okPressed()
{
    if (m_acceptCheck && !m_acceptCheck())
        return;
    // OK hides the dialog before the owner's apply slot runs, so that slot
    // may open boxes of its own.
    accept();
    // The dialog must still exist here, so slots on accepted or finished may not delete it
    // directly.
    emit applyButtonPressed();
}

void kQTabDialog::applyPressed()
{
    if (m_acceptCheck && !m_acceptCheck())
        return;
    emit applyButtonPressed();
}
