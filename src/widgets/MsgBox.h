#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every message box of the program is modal and titled with the product
// name. All of them go through one presenter, so tests (and any caller that
// must not block) can answer them without a window: see setMessageBoxHandler.

struct MessageBoxRequest
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QStringList buttons; // empty for a plain box with one OK button
    QString checkBoxText; // empty when the box has no check box
    int defaultButton = 1; // 1-based
};

struct MessageBoxAnswer
{
    int button = 0; // 1-based; 0 when the box was closed without a button
    bool checked = false;
};

using MessageBoxHandler = std::function<MessageBoxAnswer(const MessageBoxRequest &)>;

// Replaces the modal presenter; an empty handler restores the real boxes.
void setMessageBoxHandler(MessageBoxHandler handler);

// The product name; the title of every message box.
QString applicationTitle();
void setApplicationTitle(const QString &title);

void showWarning(const QString &text, QWidget *parent = nullptr);
void showInformation(const QString &text, QWidget *parent = nullptr);
void showCritical(const QString &text, QWidget *parent = nullptr);

// A box chosen by kind: 1 information, 2 warning, 3 critical; other kinds
// show nothing.
void showMessage(int kind, const QString &text, QWidget *parent = nullptr);

class MsgBox
{
public:
    // Modal question with the information icon. checkState is cleared first
    // and then tells whether the check box was ticked. True only for button 1.
    static bool ask(QWidget *parent, const QString &text, const QString &button1,
                    const QString &button2, const QString &checkBoxText, bool *checkState,
                    int defaultButton = 1);

    // The same with up to three buttons (empty texts are left out); the
    // number of the chosen button, 0 when closed without one.
    static int ask3(QWidget *parent, const QString &text, const QString &button1,
                    const QString &button2, const QString &button3, const QString &checkBoxText,
                    bool *checkState, int defaultButton = 1);

    // Runs one request through the current handler or a real modal box.
    static MessageBoxAnswer present(const MessageBoxRequest &request, QWidget *parent);
};
