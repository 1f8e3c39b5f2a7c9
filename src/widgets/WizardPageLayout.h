#pragma once

#include <QString>

class QVBoxLayout;
class QWizardPage;

// The layout of a wizard page, opened by its introduction: a word-wrapped
// label in rich text (the introductions emphasise a word or two).
QVBoxLayout *wizardPageLayout(QWizardPage *page, const QString &introduction);
