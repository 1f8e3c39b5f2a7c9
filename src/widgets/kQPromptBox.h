#pragma once

#include "app/BoxPresenter.h"
#include "widgets/kQDialog.h"

#include <QMessageBox>

class QCheckBox;

// The message editor's question box: the same buttons, results and check
// box as MsgBox, but application-modal even with a parent, and its text sits
// at the top left beside the icon (the editor's questions are long rich text,
// passed with BoxTextFormat::Rich; other texts show as written).
class kQPromptBox : public kQDialog
{
    Q_OBJECT
public:
    kQPromptBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                const QString &button1, const QString &button2, const QString &button3,
                const QString &checkText, int defaultButton,
                BoxTextFormat format = BoxTextFormat::Plain);

    bool isChecked() const;

    // True only when button 1 ended the question; *checked as MsgBox::ask.
    static bool ask(QWidget *parent, const QString &text, const QString &button1,
                    const QString &button2, const QString &checkText, bool *checked,
                    int defaultButton = 1, BoxTextFormat format = BoxTextFormat::Plain);
    // The dialog's result: 0, 1, 2 or 3.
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
