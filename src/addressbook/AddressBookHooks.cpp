/*
 * Menus, text prompts and the opening of a composer pass through three replaceable functions held
 * in function-local statics. The function is tested at each call, so a replacement works from the
 * next call on; without one, menus and prompts run Qt's own modal calls and compose does nothing.
 */
#include "addressbook/AddressBookHooks.h"

#include "widgets/kQPopupMenu.h"

#include <QInputDialog>
#include <QLineEdit>

#include <utility>

namespace AddressBookHooks {

namespace {

MenuRunner &menuRunner()
{
    static MenuRunner runner;
    return runner;
}

TextPrompt &textPrompt()
{
    static TextPrompt prompt;
    return prompt;
}

Composer &composer()
{
    static Composer opener;
    return opener;
}

} // namespace

void setMenuRunner(MenuRunner runner)
{
    menuRunner() = std::move(runner);
}

void setTextPrompt(TextPrompt prompt)
{
    textPrompt() = std::move(prompt);
}

void setComposer(Composer opener)
{
    composer() = std::move(opener);
}

int runMenu(kQPopupMenu &menu, const QPoint &globalPosition)
{
    if (menuRunner())
        return menuRunner()(menu, globalPosition);
    return menu.exec(globalPosition);
}

bool promptText(QWidget *parent, const QString &title, const QString &label, QString &text)
{
    if (textPrompt())
        return textPrompt()(parent, title, label, text);
    bool ok = false;
    const QString answer =
            QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    // text is both the initial value and the result, so on cancel the caller's string stays as it
    // was.
    if (ok)
        text = answer;
    return ok;
}

void compose(const QString &recipients)
{
    if (composer())
        composer()(recipients);
}

} // namespace AddressBookHooks
