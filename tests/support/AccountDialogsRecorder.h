#pragma once

#include "accounts/AccountDialogs.h"

#include <QList>
#include <QPair>
#include <QStringList>

// Fills the account code's window hooks for its lifetime: records every box
// and question, answers questions from a queue (no once it runs out), and
// runs the wizards through the given functions (none: cancelled).
class AccountDialogsRecorder
{
public:
    AccountDialogsRecorder();
    ~AccountDialogsRecorder();

    QList<QPair<int, QString>> messages; // kind and text
    QStringList questions;
    QList<bool> answers;
    QList<int> wizardTypes; // the preset type of each New Account Wizard run
    int identityWizardRuns = 0;
    std::function<Account *(int type)> accountWizard;
    std::function<Identity *()> identityWizard;

    QStringList messageTexts() const;
};
