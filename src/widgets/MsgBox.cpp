#include "widgets/MsgBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>

namespace {
MessageBoxHandler &handler()
{
    static MessageBoxHandler h;
    return h;
}

QString &title()
{
    static QString t = QStringLiteral("Quillomar");
    return t;
}
} // namespace

void setMessageBoxHandler(MessageBoxHandler h)
{
    handler() = std::move(h);
}

QString applicationTitle()
{
    return title();
}

void setApplicationTitle(const QString &t)
{
    title() = t;
}

MessageBoxAnswer MsgBox::present(const MessageBoxRequest &request, QWidget *parent)
{
    if (handler())
        return handler()(request);

    QMessageBox box(request.icon, applicationTitle(), request.text, QMessageBox::NoButton, parent);
    QList<QAbstractButton *> buttons;
    if (request.buttons.isEmpty()) {
        buttons.append(box.addButton(QMessageBox::Ok));
    } else {
        for (const QString &text : request.buttons)
            buttons.append(box.addButton(text, QMessageBox::AcceptRole));
    }
    const int defaultIndex = qBound(1, request.defaultButton, int(buttons.size())) - 1;
    if (auto *push = qobject_cast<QPushButton *>(buttons.at(defaultIndex)))
        box.setDefaultButton(push);
    QCheckBox *check = nullptr;
    if (!request.checkBoxText.isEmpty()) {
        check = new QCheckBox(request.checkBoxText, &box);
        box.setCheckBox(check);
    }
    box.exec();
    MessageBoxAnswer answer;
    answer.button = int(buttons.indexOf(box.clickedButton())) + 1;
    answer.checked = check && check->isChecked();
    return answer;
}

static void showPlain(QMessageBox::Icon icon, const QString &text, QWidget *parent)
{
    MessageBoxRequest request;
    request.icon = icon;
    request.text = text;
    MsgBox::present(request, parent);
}

void showWarning(const QString &text, QWidget *parent)
{
    showPlain(QMessageBox::Warning, text, parent);
}

void showInformation(const QString &text, QWidget *parent)
{
    showPlain(QMessageBox::Information, text, parent);
}

void showCritical(const QString &text, QWidget *parent)
{
    showPlain(QMessageBox::Critical, text, parent);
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

bool MsgBox::ask(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &checkBoxText, bool *checkState,
                 int defaultButton)
{
    return ask3(parent, text, button1, button2, QString(), checkBoxText, checkState, defaultButton)
            == 1;
}

int MsgBox::ask3(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &button3, const QString &checkBoxText,
                 bool *checkState, int defaultButton)
{
    if (checkState)
        *checkState = false;
    MessageBoxRequest request;
    request.icon = QMessageBox::Information;
    request.text = text;
    for (const QString &b : {button1, button2, button3}) {
        if (!b.isEmpty())
            request.buttons.append(b);
    }
    request.checkBoxText = checkBoxText;
    request.defaultButton = defaultButton;
    const MessageBoxAnswer answer = present(request, parent);
    if (checkState)
        *checkState = answer.checked;
    return answer.button;
}
