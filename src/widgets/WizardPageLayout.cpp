/*
 * Installs a vertical layout on the page with the introduction first and returns it; the page owns
 * both.
 */
#include "widgets/WizardPageLayout.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWizardPage>

QVBoxLayout *wizardPageLayout(QWizardPage *page, const QString &introduction)
{
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(introduction, page);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label);
    return layout;
}
