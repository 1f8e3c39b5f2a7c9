#pragma once

#include "app/ApplicationTitle.h"
#include "app/BoxPresenter.h"
#include "widgets/kQDialog.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QCheckBox;
class QWidget;

// Every message and question of the program is modal and titled with the
// application title. The boxes of every layer pass the presenter that core
// owns (app/BoxPresenter.h), so tests and callers that must not block can
// answer them without a window; WindowBoxPresenter shows them as these.

// A question with the information icon, the text, an optional centred check
// box and up to three buttons in the order 1, 2, 3. The dialog's result is
// the number of the button pressed, 0 when it was closed without one (Escape
// or the title-bar close button). Button 1 always exists, buttons 2 and 3
// and the check box only when their texts are non-empty. The text is shown
// as written unless the caller passes BoxTextFormat::Rich for markup of its
// own.
class MsgBox : public kQDialog
{
    Q_OBJECT
public:
    MsgBox(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &button1,
           const QString &button2, const QString &button3, const QString &checkText,
           int defaultButton, BoxTextFormat format = BoxTextFormat::Plain);

    // False when the box has no check box.
    bool isChecked() const;

    // True only when button 1 ended the question.
    static bool ask(QWidget *parent, const QString &text, const QString &button1,
                    const QString &button2, int defaultButton = 1,
                    BoxTextFormat format = BoxTextFormat::Plain);
    // *checked is cleared first and, once the question has ended by any
    // means, tells whether the check box was ticked. checked may be null.
    static bool ask(QWidget *parent, const QString &text, const QString &button1,
                    const QString &button2, const QString &checkText, bool *checked,
                    int defaultButton = 1);
    // One button and the check box, no default button.
    static bool ask(QWidget *parent, const QString &text, const QString &button1,
                    const QString &checkText, bool *checked);

    // The dialog's result: 0, 1, 2 or 3; *checked as for ask.
    static int ask3(QWidget *parent, const QString &text, const QString &button1,
                    const QString &button2, const QString &button3, const QString &checkText,
                    bool *checked, int defaultButton = 1,
                    BoxTextFormat format = BoxTextFormat::Plain);

private slots:
    void slotButton1();
    void slotButton2();
    void slotButton3();

private:
    QCheckBox *m_checkBox = nullptr; // null when built without check-box text
};
