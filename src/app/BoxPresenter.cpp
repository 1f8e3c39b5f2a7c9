/*
 * Carries messages and questions to whichever receiver is in place. A message during a quit or
 * unattended work is only reported; otherwise the installed handler gets it, failing that the
 * presenter, failing that standard error. Questions follow a similar chain and end as button 0
 * during a quit or when there is nobody to ask. Handler and presenter are process-wide state held
 * in function statics, and the handler wins when both are installed.
 */
#include "app/BoxPresenter.h"

#include "app/ApplicationTitle.h"
#include "app/QuitState.h"
#include "app/Warnings.h"

#include <QList>

#include <cstdio>

namespace {
// Returned by reference so that one accessor both reads and sets the pointer. Nothing here deletes
// the presenter, so it must stay alive while it is installed.
BoxPresenter *&presenter()
{
    static BoxPresenter *installed = nullptr;
    return installed;
}

MessageBoxHandler &handler()
{
    // Built on first use, so it exists even if a handler is installed during static
    // initialisation.
    static MessageBoxHandler installed;
    return installed;
}

void writeToStandardError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
} // namespace

void BoxPresenter::install(BoxPresenter *installed)
{
    presenter() = installed;
}

BoxPresenter *BoxPresenter::installed()
{
    return presenter();
}

void setMessageBoxHandler(MessageBoxHandler installed)
{
    handler() = std::move(installed);
}

const MessageBoxHandler &messageBoxHandler()
{
    return handler();
}

// Gives no value when no handler is installed. With the labels "Yes", "" and "Cancel" the handler
// sees two buttons and numbers is [1, 3]: default button 3 is sent as position 2, and an answer of
// position 2 comes back as button 3.
std::optional<MessageBoxAnswer> answerByHandler(const QString &text, const QString &button1,
                                                const QString &button2, const QString &button3,
                                                const QString &checkText, int defaultButton,
                                                BoxTextFormat format)
{
    if (!handler())
        return std::nullopt;

    // The handler sees the buttons as shown and answers by position; map
    // positions to button numbers both ways, since button 2 may be missing.
    MessageBoxRequest request;
    request.icon = BoxIcon::Information;
    request.text = text;
    request.textFormat = format;
    request.checkBoxText = checkText;
    request.title = applicationTitle();
    request.defaultButton = 0;
    QList<int> numbers;
    const QString labels[3] = {button1, button2, button3};
    for (int i = 0; i < 3; ++i) {
        // The first button is listed even with an empty label, the others only when they have one.
        if (i > 0 && labels[i].isEmpty())
            continue;
        request.buttons.append(labels[i]);
        numbers.append(i + 1);
        // The list already holds this button, so its size is the button's position counted from 1.
        // A default that names an absent button leaves 0.
        if (i + 1 == defaultButton)
            request.defaultButton = int(numbers.size());
    }

    MessageBoxAnswer answer = handler()(request);
    const int position = answer.button;
    // A position outside the listed buttons becomes 0, the answer for no button.
    answer.button = position >= 1 && position <= numbers.size() ? numbers.at(position - 1) : 0;
    // Without a check box there is nothing to tick, whatever the handler answered.
    if (checkText.isEmpty())
        answer.checked = false;
    return answer;
}

void showMessageBox(BoxIcon kind, const QString &title, const QString &text,
                    const QString &informativeText, QWidget *parent)
{
    // On the way out nobody is left to close a box, and the quit must end
    // whatever the disk says; in a timer step or socket slot a box would
    // stop the work behind it: the text is reported instead.
    if (isQuitRequested() || UnattendedScope::isActive()) {
        reportFailure(informativeText.isEmpty() ? text
                                                : text + QLatin1Char(' ') + informativeText,
                      UnattendedScope::topic());
        return;
    }
    if (handler()) {
        MessageBoxRequest request;
        request.icon = kind;
        request.text
                = informativeText.isEmpty() ? text : text + QLatin1Char('\n') + informativeText;
        request.title = title;
        // The answer is ignored and no buttons are listed, since a message asks nothing.
        handler()(request);
        return;
    }
    if (BoxPresenter *shown = presenter()) {
        shown->showMessageBox(kind, title, text, informativeText, parent);
        return;
    }
    writeToStandardError(informativeText.isEmpty() ? text
                                                   : text + QLatin1Char('\n') + informativeText);
}

void showWarning(const QString &text, QWidget *parent)
{
    showMessageBox(BoxIcon::Warning, applicationTitle(), text, QString(), parent);
}

void showInformation(const QString &text, QWidget *parent)
{
    showMessageBox(BoxIcon::Information, applicationTitle(), text, QString(), parent);
}

void showCritical(const QString &text, QWidget *parent)
{
    showMessageBox(BoxIcon::Critical, applicationTitle(), text, QString(), parent);
}

void showMessage(int kind, const QString &text, QWidget *parent)
{
    switch (kind) {
    case 1:
        showInformation(text, parent);
        break;
    case 2:
        showWarning(text, parent);
        break;
    case 3:
        showCritical(text, parent);
        break;
    // Any other kind shows nothing.
    default:
        break;
    }
}

std::optional<int> answerWithoutBox(const QString &text, const QString &button1,
                                    const QString &button2, const QString &button3,
                                    const QString &checkText, bool *checked, int defaultButton,
                                    BoxTextFormat format)
{
    // Cleared before any return, so the caller's flag is defined even when a quit ends the
    // question.
    if (checked)
        *checked = false;
    // A question during a quit ends as if escaped, without waiting.
    if (isQuitRequested())
        return 0;
    if (const auto answer = answerByHandler(text, button1, button2, button3, checkText,
                                            defaultButton, format)) {
        if (checked)
            *checked = answer->checked;
        return answer->button;
    }
    // No value tells the caller that a real box is needed, whereas 0 would mean a question already
    // ended without a button.
    return std::nullopt;
}

int askQuestion3(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &button3, const QString &checkText,
                 bool *checked, int defaultButton)
{
    if (const auto answer = answerWithoutBox(text, button1, button2, button3, checkText, checked,
                                             defaultButton))
        return *answer;
    BoxPresenter *asking = presenter();
    if (!asking) {
        // With nobody to ask, the text is still written out and the question ends without a
        // button.
        writeToStandardError(text);
        return 0;
    }
    return asking->ask3(parent, text, button1, button2, button3, checkText, checked,
                        defaultButton);
}

bool askQuestion(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, int defaultButton)
{
    // Only button 1 counts as yes; button 2 and the 0 of an unanswered question both give false.
    return askQuestion3(parent, text, button1, button2, QString(), QString(), nullptr,
                        defaultButton)
            == 1;
}

bool askQuestion(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &checkText, bool *checked,
                 int defaultButton)
{
    return askQuestion3(parent, text, button1, button2, QString(), checkText, checked,
                        defaultButton)
            == 1;
}
