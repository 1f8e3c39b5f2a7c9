#pragma once

#include "widgets/ApplicationTitle.h"
#include "widgets/kQDialog.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QWidget;

// Every message and question of the program is modal and titled with the
// application title. All of them pass one presenter seam, so tests (and any
// caller that must not block) can answer them without a window: see
// setMessageBoxHandler.

struct MessageBoxRequest
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    // The labels of the buttons as shown, left to right; empty for a plain
    // box with one OK button.
    QStringList buttons;
    QString checkBoxText; // empty when the box has no check box
    int defaultButton = 1; // position in buttons, 1-based; 0 for none
    QString title;
};

struct MessageBoxAnswer
{
    // Position of the chosen button in MessageBoxRequest::buttons, 1-based;
    // 0 when the box was closed without a button. A question whose second
    // button was left out maps position 2 back to button number 3.
    int button = 0;
    bool checked = false;
};

using MessageBoxHandler = std::function<MessageBoxAnswer(const MessageBoxRequest &)>;

// Replaces the modal presenter; an empty handler restores the real boxes.
void setMessageBoxHandler(MessageBoxHandler handler);

// One-button boxes: a finished sentence (already translated, arguments filled
// in) shown unchanged with one OK button. They block until the box is closed.
// showWarning is the program-wide error reporter.
void showWarning(const QString &text, QWidget *parent = nullptr);
void showInformation(const QString &text, QWidget *parent = nullptr);
void showCritical(const QString &text, QWidget *parent = nullptr);

// A box chosen by kind: 1 information, 2 warning, 3 critical; other kinds
// show nothing.
void showMessage(int kind, const QString &text, QWidget *parent = nullptr);

// The box behind the three above: window-modal on parent when there is one,
// else application-modal. The informative text is shown only when non-empty.
void showMessageBox(QMessageBox::Icon kind, const QString &title, const QString &text,
                    const QString &informativeText, QWidget *parent);

// A question with the information icon, the text, an optional centred check
// box and up to three buttons in the order 1, 2, 3. The dialog's result is
// the number of the button pressed, 0 when it was closed without one (Escape
// or the title-bar close button). Button 1 always exists, buttons 2 and 3
// and the check box only when their texts are non-empty.
class MsgBox : public kQDialog
{
    Q_OBJECT
public:
    MsgBox(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &button1,
           const QString &button2, const QString &button3, const QString &checkText,
           int defaultButton);

    // False when the box has no check box.
    bool isChecked() const;

    // True only when button 1 ended the question.
    static bool ask(QWidget *parent, const QString &text, const QString &button1,
                    const QString &button2, int defaultButton = 1);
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
                    bool *checked, int defaultButton = 1);

private slots:
    void slotButton1();
    void slotButton2();
    void slotButton3();

private:
    QCheckBox *m_checkBox = nullptr; // null when built without check-box text
};
