#include "widgets/WindowBoxPresenter.h"

#include "widgets/MsgBox.h"

#include <QPointer>

WindowBoxPresenter::WindowBoxPresenter()
{
    BoxPresenter::install(this);
}

WindowBoxPresenter::~WindowBoxPresenter()
{
    if (BoxPresenter::installed() == this)
        BoxPresenter::install(nullptr);
}

QMessageBox::Icon WindowBoxPresenter::toolkitIcon(BoxIcon kind)
{
    switch (kind) {
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Critical:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

void WindowBoxPresenter::showMessageBox(BoxIcon kind, const QString &title, const QString &text,
                                        const QString &informativeText, QWidget *parent)
{
    // Held by a guard rather than on the stack: the parent may be deleted
    // while the nested event loop runs, and would take the box with it.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    if (parent)
        box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(title);
    // Messages quote paths, names and server replies: plain text, so markup
    // in them shows as written instead of being rendered.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (!informativeText.isEmpty())
        box->setInformativeText(informativeText);
    box->setIcon(toolkitIcon(kind));
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
    delete box.data();
}

int WindowBoxPresenter::ask3(QWidget *parent, const QString &text, const QString &button1,
                             const QString &button2, const QString &button3,
                             const QString &checkText, bool *checked, int defaultButton)
{
    return MsgBox::ask3(parent, text, button1, button2, button3, checkText, checked,
                        defaultButton);
}
