#pragma once

#include <functional>

class QWidget;

// The tool windows the main window's commands open. Their dialogs live in
// folders of their own, some of which use the main window themselves, so
// start-up installs them here; an empty entry makes its command do nothing.
struct MainWindowTools
{
    using Opener = std::function<void(QWidget *parent)>;
    Opener options;
    Opener newIdentity;
    Opener keyring;
    Opener accounts;
    Opener newAccount;
    Opener identities;
    Opener mailingLists;
    Opener filters;
    Opener junk;
    Opener addressBook;
    Opener calendar;
    Opener templates;

    static MainWindowTools &installed();
};
