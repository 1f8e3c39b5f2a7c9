/*
 * Installs hooks that write down each call and then reply from prepared answers or functions, so
 * account code can run without a user.
 */
#include "support/AccountDialogsRecorder.h"

AccountDialogsRecorder::AccountDialogsRecorder()
{
    AccountDialogs dialogs;
    dialogs.showMessage = [this](int kind, const QString &text, QWidget *) {
        messages.append({kind, text});
    };
    dialogs.askYesNo = [this](const QString &text) {
        questions.append(text);
        // The empty check comes first because takeFirst needs an element. With true and false
        // queued, three questions get yes, no, no.
        return !answers.isEmpty() && answers.takeFirst();
    };
    dialogs.runAccountWizard = [this](int type, QWidget *) -> Account * {
        wizardTypes.append(type);
        return accountWizard ? accountWizard(type) : nullptr;
    };
    dialogs.runIdentityWizard = [this](QWidget *) -> Identity * {
        ++identityWizardRuns;
        return identityWizard ? identityWizard() : nullptr;
    };
    setAccountDialogs(dialogs);
}

AccountDialogsRecorder::~AccountDialogsRecorder()
{
    // The hooks hold this object's address, so they are replaced before it goes.
    setAccountDialogs(AccountDialogs());
}

QStringList AccountDialogsRecorder::messageTexts() const
{
    QStringList texts;
    for (const auto &message : messages)
        texts.append(message.second);
    return texts;
}
