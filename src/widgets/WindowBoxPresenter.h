#pragma once

#include "app/BoxPresenter.h"

#include <QMessageBox>

// The program's real boxes for the messages and questions of every layer:
// QMessageBox for one-button messages, MsgBox for questions. The start-up
// installs one for the life of the application.
class WindowBoxPresenter : public BoxPresenter
{
public:
    // Installs itself; the destructor removes it again.
    WindowBoxPresenter();
    ~WindowBoxPresenter() override;
    WindowBoxPresenter(const WindowBoxPresenter &) = delete;
    WindowBoxPresenter &operator=(const WindowBoxPresenter &) = delete;

    void showMessageBox(BoxIcon kind, const QString &title, const QString &text,
                        const QString &informativeText, QWidget *parent) override;
    int ask3(QWidget *parent, const QString &text, const QString &button1,
             const QString &button2, const QString &button3, const QString &checkText,
             bool *checked, int defaultButton) override;

    static QMessageBox::Icon toolkitIcon(BoxIcon kind);
};
