/*
 * Asks a question with up to three buttons and an optional check box. ask goes through ask3, which
 * first lets answerByHandler answer and opens a box only when that gives none. QuestionBoxLayout
 * builds the widgets; each button slot ends the dialog with its own number, and that number
 * travels through exec back to the caller.
 */
#include "widgets/kQPromptBox.h"

#include "widgets/QuestionBoxLayout.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

kQPromptBox::kQPromptBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                         const QString &button1, const QString &button2, const QString &button3,
                         const QString &checkText, int defaultButton, BoxTextFormat format)
    : kQDialog(parent)
{
    setModal(true);
    const QuestionBoxLayout::Parts parts
            = QuestionBoxLayout::build(this, icon, text, format, Qt::AlignLeft | Qt::AlignTop,
                                       button1, button2, button3, checkText, defaultButton);
    m_checkBox = parts.checkBox;
    // Button 1 is connected without a test, so the layout has to deliver it; the other two may be
    // null.
    connect(parts.buttons[0], &QPushButton::clicked, this, &kQPromptBox::slotButton1);
    if (parts.buttons[1])
        connect(parts.buttons[1], &QPushButton::clicked, this, &kQPromptBox::slotButton2);
    if (parts.buttons[2])
        connect(parts.buttons[2], &QPushButton::clicked, this, &kQPromptBox::slotButton3);
}

bool kQPromptBox::isChecked() const
{
    return m_checkBox && m_checkBox->isChecked();
}

void kQPromptBox::slotButton1()
{
    done(1);
}

void kQPromptBox::slotButton2()
{
    done(2);
}

void kQPromptBox::slotButton3()
{
    done(3);
}

bool kQPromptBox::ask(QWidget *parent, const QString &text, const QString &button1,
                      const QString &button2, const QString &checkText, bool *checked,
                      int defaultButton, BoxTextFormat format)
{
    return ask3(parent, text, button1, button2, QString(), checkText, checked, defaultButton,
                format)
            == 1;
}

int kQPromptBox::ask3(QWidget *parent, const QString &text, const QString &button1,
                      const QString &button2, const QString &button3, const QString &checkText,
                      bool *checked, int defaultButton, BoxTextFormat format)
{
    // Set before anything can return, so the caller reads false even when the box is destroyed
    // while open.
    if (checked)
        *checked = false;
    if (const auto answer = answerByHandler(text, button1, button2, button3, checkText,
                                            defaultButton, format)) {
        if (checked)
            *checked = answer->checked;
        return answer->button;
    }

    // On the heap behind a guard: deleting the parent during exec() would
    // otherwise delete a box that lives on our stack.
    QPointer<kQPromptBox> box
            = new kQPromptBox(parent, QMessageBox::Information, text, button1, button2, button3,
                              checkText, defaultButton, format);
    const int result = box->exec();
    // The guard is null when the box was deleted during exec; 0 then stands for no button, and the
    // check box can no longer be read.
    if (!box)
        return 0;
    if (checked)
        *checked = box->isChecked();
    // Without this the box would live on until its parent is deleted.
    delete box.data();
    return result;
}
