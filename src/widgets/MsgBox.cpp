/*
 * Asks a question in a modal box and reports the number of the button that ended it. The
 * constructor leaves the widgets to QuestionBoxLayout and ties each button to a slot that ends the
 * dialog with its number. The static ask functions all go through ask3 and compare its result with
 * 1, so the other buttons and closing the box come out as false.
 */
#include "widgets/MsgBox.h"

#include "widgets/QuestionBoxLayout.h"

#include <QCheckBox>
#include <QPushButton>

#include <QPointer>

MsgBox::MsgBox(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &button1,
               const QString &button2, const QString &button3, const QString &checkText,
               int defaultButton, BoxTextFormat format)
    : kQDialog(parent)
{
    setModal(true);
    // Narrows the application-wide modality set above: with a parent, the box blocks just the
    // windows it belongs to.
    if (parent)
        setWindowModality(Qt::WindowModal);
    const QuestionBoxLayout::Parts parts = QuestionBoxLayout::build(
            this, icon, text, format, {}, button1, button2, button3, checkText, defaultButton);
    m_checkBox = parts.checkBox;
    connect(parts.buttons[0], &QPushButton::clicked, this, &MsgBox::slotButton1);
    // Null when the button's text was empty, as for the third one below.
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
                 const QString &button2, int defaultButton, BoxTextFormat format)
{
    return ask3(parent, text, button1, button2, QString(), QString(), nullptr, defaultButton,
                format)
            == 1;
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
                 bool *checked, int defaultButton, BoxTextFormat format)
{
    // What counts is whether there is an answer, not its value: an answer of 0 is returned too and
    // opens no box.
    if (const auto answer = answerWithoutBox(text, button1, button2, button3, checkText, checked,
                                             defaultButton, format))
        return *answer;

    // On the heap behind a guard: deleting the parent during exec() would
    // otherwise delete a box that lives on our stack.
    QPointer<MsgBox> box = new MsgBox(parent, QMessageBox::Information, text, button1, button2,
                                      button3, checkText, defaultButton, format);
    const int result = box->exec();
    if (!box)
        return 0; // the parent went away with the question open
    // The tick has to be read before the box is deleted. On the return above there is no box left
    // to read, so *checked is not written there.
    if (checked)
        *checked = box->isChecked();
    delete box.data();
    return result;
}
