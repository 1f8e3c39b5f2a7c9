#pragma once

class QString;
class QVBoxLayout;
class QWizardPage;

// The layout of a wizard page that opens with its introduction: a
// word-wrapped rich-text label (the program's own text), the page's fields
// to be added below it.
QVBoxLayout *wizardPageLayout(QWizardPage *page, const QString &introduction);
