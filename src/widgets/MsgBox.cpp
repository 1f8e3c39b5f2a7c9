#include "widgets/MsgBox.h"

#include "app/QuitState.h"
#include "app/Warnings.h"
#include "widgets/QuestionBoxLayout.h"

#include <QCheckBox>
#include <QPushButton>

#include <QPointer>

void setMessageBoxHandler(MessageBoxHandler handler)
{
    QuestionBoxLayout::installedHandler() = std::move(handler);
}

void showMessageBox(QMessageBox::Icon kind, const QString &title, const QString &text,
                    const QString &informativeText, QWidget *parent)
{
    // On the way out nobody is left to close a box, and the quit must end
    // whatever the disk says; in a timer step a box would stop the timer's
    // work behind it: the text is reported instead.
    if (isQuitRequested() || UnattendedScope::isActive()) {
        reportFailure(informativeText.isEmpty() ? text
                                                : text + QLatin1Char(' ') + informativeText,
                      UnattendedScope::topic());
        return;
    }
    if (const MessageBoxHandler &handler = QuestionBoxLayout::installedHandler()) {
        MessageBoxRequest request;
        request.icon = kind;
        request.text
                = informativeText.isEmpty() ? text : text + QLatin1Char('\n') + informativeText;
        request.title = title;
        handler(request);
        return;
    }

    // Held by a guard rather than on the stack: the parent may be deleted
    // while the nested event loop runs, and would take the box with it.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    if (parent)
        box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(title);
    box->setText(text);
    if (!informativeText.isEmpty())
        box->setInformativeText(informativeText);
    box->setIcon(kind);
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
    delete box.data();
}

void showWarning(const QString &text, QWidget *parent)
{
    showMessageBox(QMessageBox::Warning, applicationTitle(), text, QString(), parent);
}

void showInformation(const QString &text, QWidget *parent)
{
    showMessageBox(QMessageBox::Information, applicationTitle(), text, QString(), parent);
}

void showCritical(const QString &text, QWidget *parent)
{
    showMessageBox(QMessageBox::Critical, applicationTitle(), text, QString(), parent);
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
    default:
        break;
    }
}

MsgBox::MsgBox(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &button1,
               const QString &button2, const QString &button3, const QString &checkText,
               int defaultButton)
    : kQDialog(parent)
{
    setModal(true);
    if (parent)
        setWindowModality(Qt::WindowModal);
    const QuestionBoxLayout::Parts parts = QuestionBoxLayout::build(
            this, icon, text, {}, button1, button2, button3, checkText, defaultButton);
    m_checkBox = parts.checkBox;
    connect(parts.buttons[0], &QPushButton::clicked, this, &MsgBox::slotButton1);
    if (parts.buttons[1])
        connect(parts.buttons[1], &QPushButton::clicked, this, &MsgBox::slotButton2);
    if (parts.buttons[2])
        connect(parts.buttons[2], &QPushButton::clicked, this, &MsgBox::slotButton3);
}

bool MsgBox::isChecked() const
{
    return m_checkBox && m_checkBox->isChecked();
}

void MsgBox::slotButton1()
{
    done(1);
}

void MsgBox::slotButton2()
{
    done(2);
}

void MsgBox::slotButton3()
{
    done(3);
}

bool MsgBox::ask(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, int defaultButton)
{
    return ask3(parent, text, button1, button2, QString(), QString(), nullptr, defaultButton) == 1;
}

bool MsgBox::ask(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &checkText, bool *checked, int defaultButton)
{
    return ask3(parent, text, button1, button2, QString(), checkText, checked, defaultButton) == 1;
}

bool MsgBox::ask(QWidget *parent, const QString &text, const QString &button1,
                 const QString &checkText, bool *checked)
{
    return ask3(parent, text, button1, QString(), QString(), checkText, checked, 0) == 1;
}

int MsgBox::ask3(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &button3, const QString &checkText,
                 bool *checked, int defaultButton)
{
    if (checked)
        *checked = false;
    // A question during a quit ends as if escaped, without waiting.
    if (isQuitRequested())
        return 0;
    if (const auto answer = QuestionBoxLayout::answerByHandler(text, button1, button2, button3,
                                                               checkText, defaultButton)) {
        if (checked)
            *checked = answer->checked;
        return answer->button;
    }

    // On the heap behind a guard: deleting the parent during exec() would
    // otherwise delete a box that lives on our stack.
    QPointer<MsgBox> box = new MsgBox(parent, QMessageBox::Information, text, button1, button2,
                                      button3, checkText, defaultButton);
    const int result = box->exec();
    if (!box)
        return 0; // the parent went away with the question open
    if (checked)
        *checked = box->isChecked();
    delete box.data();
    return result;
}
