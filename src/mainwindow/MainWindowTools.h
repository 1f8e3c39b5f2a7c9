#pragma once

#include <functional>

class QWidget;

// The tool windows the main window's commands open but whose dialogs live
// in folders that themselves use the main window (the options dialog, the
// identity wizard, the keyring). Start-up installs them; an empty entry
// makes its command do nothing.
struct MainWindowTools
{
    std::function<void(QWidget *parent)> options;
    std::function<void(QWidget *parent)> newIdentity;
    std::function<void(QWidget *parent)> keyring;

    static MainWindowTools &installed();
};
