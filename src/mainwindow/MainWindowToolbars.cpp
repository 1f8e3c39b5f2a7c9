// The toolbars of a main window: up to three, each filled from a layout
// string of one-character codes chosen per window kind.
#include "mainwindow/MainWindow.h"

#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "widgets/IconRegistry.h"
#include "widgets/kQPopupMenu.h"
#include "widgets/kQToolBarDialog.h"

#include <QStatusBar>
#include <QToolBar>

namespace {

// The strings must match what layoutKind returns; any other kind gets the layouts of the main
// window.
ToolbarWindow toolbarWindowOf(const QString &kind)
{
    if (kind == QLatin1String("GroupList"))
        return ToolbarWindow::GroupList;
    if (kind == QLatin1String("GroupView"))
        return ToolbarWindow::GroupView;
    if (kind == QLatin1String("MessageView"))
        return ToolbarWindow::MessageView;
    return ToolbarWindow::Main;
}

ToolbarBar toolbarBarOf(const QString &toolbar)
{
    if (toolbar == QLatin1String("Group"))
        return ToolbarBar::Group;
    if (toolbar == QLatin1String("Message"))
        return ToolbarBar::Message;
    return ToolbarBar::Main;
}

// Case matters: 'T' is threading and 't' is transfer. Keep this list in step with
// makeDropDownButton, whose default branch would turn a letter added only here into a transfer
// button.
bool isDropDownLetter(QChar c)
{
    return c == QLatin1Char('M') || c == QLatin1Char('R') || c == QLatin1Char('T')
            || c == QLatin1Char('t');
}

} // namespace

// The bars start empty and fillToolbars fills them, so this has to run first: the main toolbar is
// used there without a null check. The titles double as keys between slotCustomize and
// slotToolbarsChanged and must differ from one another.
void MainWindow::createToolbars()
{
    m_mainToolbar = addToolBar(tr("Main Toolbar"), QString());
    if (m_tabs || m_viewer)
        m_groupToolbar = addToolBar(tr("Group Toolbar"), QString());
    if (m_viewer)
        m_messageToolbar = addToolBar(tr("Message Toolbar"), QString());
}

QString MainWindow::toolbarLayout(const QString &toolbar) const
{
    // The leading colons are needed: inside the class the plain name finds this method, not the
    // free function.
    return ::toolbarLayout(toolbarWindowOf(layoutKind()), toolbarBarOf(toolbar));
}

void MainWindow::fillToolbars()
{
    fillToolbar(m_mainToolbar, toolbarLayout(QStringLiteral("Main")));
    if (m_groupToolbar)
        fillToolbar(m_groupToolbar, toolbarLayout(QStringLiteral("Group")));
    if (m_messageToolbar)
        fillToolbar(m_messageToolbar, toolbarLayout(QStringLiteral("Message")));
    // Runs last, when the reply and threading buttons have been made anew.
    updateActions();
}

// The button is made without a parent; the toolbar takes ownership when fillToolbar adds it.
QToolButton *MainWindow::makeDropDownButton(char letter)
{
    auto *button = new QToolButton;
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    switch (letter) {
    case 'M':
        button->setIcon(namedIcon(QStringLiteral("sendmail")));
        button->setText(tr("New Mail Message"));
        button->setStatusTip(tr("Create a new outgoing mail message"));
        connect(button, &QToolButton::clicked, this, &MainWindow::slotSendMail);
        button->setMenu(m_sendTemplateMenu);
        break;
    case 'R':
        button->setIcon(namedIcon(QStringLiteral("reply")));
        button->setText(tr("Reply by Mail"));
        button->setStatusTip(tr("Compose a reply to this message and send it by mail"));
        connect(button, &QToolButton::clicked, this, &MainWindow::slotReply);
        if (m_respondTemplateMenu)
            button->setMenu(m_respondTemplateMenu);
        m_replyButton = button;
        break;
    case 'T':
        // The button shows the one threading action, so Ctrl+T and a click
        // are the same toggle.
        button->setDefaultAction(m_toggleThreading);
        button->setStatusTip(tr("Toggle threading of messages into conversations"));
        button->setMenu(m_groupingMenu);
        if (QAction *threads = action(QStringLiteral("GroupIntoThreads"))) {
            // The toggle takes over the state of GroupIntoThreads with its signals held back, so
            // that building a button does not count as a toggle.
            const QSignalBlocker blocker(m_toggleThreading);
            m_toggleThreading->setChecked(threads->isChecked());
        }
        m_threadingButton = button;
        break;
    default:
        button->setIcon(namedIcon(QStringLiteral("transfer")));
        button->setText(tr("Send and Receive All"));
        button->setStatusTip(tr("Fetch new messages and send any waiting outgoing messages"));
        connect(button, &QToolButton::clicked, this, &MainWindow::slotToolsFetch);
        button->setMenu(m_transferAccountMenu);
        break;
    }
    // The buttons show only icons, so the text is offered as the tooltip. For 'T' it is the text
    // that setDefaultAction took from the action.
    button->setToolTip(button->text());
    return button;
}

void MainWindow::fillToolbar(QToolBar *bar, const QString &layout)
{
    // Buttons of an earlier fill go with it; the window's pointers to them
    // are guarded and fall to null.
    bar->clear();
    bool separatorPending = false;
    bool added = false;
    // A space only notes that a separator is wanted; it is drawn when the next item is really
    // placed. Leading, trailing and doubled spaces therefore leave no stray lines: " M  R " gives
    // M, one separator, R.
    const auto place = [&](const auto &addItem) {
        if (separatorPending && added)
            bar->addSeparator();
        addItem();
        separatorPending = false;
        added = true;
    };
    for (const QChar c : layout) {
        if (c == QLatin1Char(' ')) {
            separatorPending = true;
            continue;
        }
        if (isDropDownLetter(c)) {
            const char letter = c.toLatin1();
            // Without its menu the letter is skipped, and a pending separator carries over to the
            // next item.
            if (letter == 'T' && !m_groupingMenu)
                continue;
            if (letter == 't' && !m_transferAccountMenu)
                continue;
            place([&] { bar->addWidget(makeDropDownButton(letter)); });
            continue;
        }
        // toLatin1 gives 0 for a character outside Latin-1, so such characters are dropped before
        // they are compared with the action codes.
        if (c.unicode() > 0x7f)
            continue;
        QAction *found = nullptr;
        // The first entry with this code and a non-null action wins. A code that finds none is
        // left out without a message.
        for (const ToolBarAction &pair : toolBarActions()) {
            if (pair.second == c.toLatin1() && pair.first) {
                found = pair.first;
                break;
            }
        }
        if (found)
            place([&] { bar->addAction(found); });
    }
}

// The dialog is built on the first call and shown again on later ones, so the layouts are handed
// to it only once, keyed by toolbar title.
void MainWindow::slotCustomize()
{
    if (!m_toolBarDialog) {
        QMap<QString, QString> layouts;
        layouts.insert(m_mainToolbar->windowTitle(), toolbarLayout(QStringLiteral("Main")));
        if (m_groupToolbar)
            layouts.insert(m_groupToolbar->windowTitle(), toolbarLayout(QStringLiteral("Group")));
        if (m_messageToolbar)
            layouts.insert(m_messageToolbar->windowTitle(),
                           toolbarLayout(QStringLiteral("Message")));
        m_toolBarDialog = new kQToolBarDialog(layouts, m_mainToolbar->windowTitle(),
                                              toolBarActions(), this);
        connect(m_toolBarDialog, &kQToolBarDialog::toolBarsChanged, this,
                &MainWindow::slotToolbarsChanged);
    }
    m_toolBarDialog->show();
    m_toolBarDialog->raise();
}

void MainWindow::slotToolbarsChanged(const QMap<QString, QString> &toolbars)
{
    const ToolbarWindow kind = toolbarWindowOf(layoutKind());
    // A bar this window lacks is skipped; otherwise its missing title would store an empty layout
    // over the one in the settings. The key depends on the window kind, so windows of one kind
    // share their layouts, but only this window is refilled here.
    const auto store = [&](QToolBar *bar, ToolbarBar which) {
        if (bar)
            setConfigString(toolbarLayoutKey(kind, which), toolbars.value(bar->windowTitle()));
    };
    store(m_mainToolbar, ToolbarBar::Main);
    store(m_groupToolbar, ToolbarBar::Group);
    store(m_messageToolbar, ToolbarBar::Message);
    fillToolbars();
}

// The check marks are read from the bars themselves, so a bar hidden by other means is shown
// correctly. Signals are blocked to keep setChecked from acting as a user's toggle.
void MainWindow::slotAboutToShowToolBarMenu()
{
    const auto mirror = [this](const char *name, QToolBar *bar) {
        QAction *toggle = action(QLatin1String(name));
        if (toggle && bar) {
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(bar->isVisible());
        }
    };
    mirror("MainToolbar", m_mainToolbar);
    mirror("GroupToolbar", m_groupToolbar);
    mirror("MessageToolbar", m_messageToolbar);
}

void MainWindow::slotMainToolbarToggled(bool on)
{
    m_mainToolbar->setVisible(on);
}

// Windows with neither tabs nor a viewer have no group toolbar, so the command does nothing there.
void MainWindow::slotGroupToolbarToggled(bool on)
{
    if (m_groupToolbar)
        m_groupToolbar->setVisible(on);
}

void MainWindow::slotMessageToolbarToggled(bool on)
{
    if (m_messageToolbar)
        m_messageToolbar->setVisible(on);
}

void MainWindow::slotStatusBarToggled(bool on)
{
    statusBar()->setVisible(on);
}
