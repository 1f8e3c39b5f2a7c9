/*
 * Keeps one list of main windows for the whole process and, in each window, a registry from
 * lower-case names to actions. createAction fills the registry, and setShortcut later looks names
 * up in it for shortcuts coming from a map, a list or the editor dialog. The window menu is
 * rebuilt from the shared list whenever it is about to show. fillToolBar needs no window: it
 * matches a code string against the action list it is given.
 */
#include "widgets/kQMainWindow.h"

#include "widgets/kQAction.h"
#include "widgets/kQShortcutDialog.h"

#include <QMenuBar>
#include <QToolBar>

namespace {

QList<kQMainWindow *> &windowList()
{
    // A local static is built on first use, so the list exists before the first window registers.
    static QList<kQMainWindow *> windows;
    return windows;
}

// No part of the program changes it; an invalid size leaves a toolbar at
// its default icon size.
QSize toolBarIconSize;

} // namespace

kQMainWindow::kQMainWindow(QWidget *parent) : QMainWindow(parent)
{
    // Closing deletes the window, so it must be created with new, and pointers to it do not
    // outlive the close.
    setAttribute(Qt::WA_DeleteOnClose);
    windowList().append(this);
}

kQMainWindow::~kQMainWindow()
{
    windowList().removeAll(this);
}

const QList<kQMainWindow *> &kQMainWindow::mainWindows()
{
    return windowList();
}

QAction *kQMainWindow::createAction(const QString &name, char code, const QIcon &icon,
                                    const QString &text, QObject *parent, bool checkable)
{
    QAction *made = createAction(name, icon, text, parent, checkable);
    if (code != 0 && code != ' ')
        m_toolBarActions.append(ToolBarAction(made, code));
    return made;
}

QAction *kQMainWindow::createAction(const QString &name, const QIcon &icon, const QString &text,
                                    QObject *parent, bool checkable)
{
    auto *made = new kQAction(icon, text, parent);
    made->setCheckable(checkable);
    made->setShortcut(QKeySequence());
    made->setObjectName(name);
    m_actionRegistry.insert(name.toLower(), made);
    return made;
}

QAction *kQMainWindow::createAction(const QString &name, const QString &text, QObject *parent,
                                    bool checkable)
{
    return createAction(name, QIcon(), text, parent, checkable);
}

QAction *kQMainWindow::action(const QString &name) const
{
    return m_actionRegistry.value(name.toLower());
}

QToolBar *kQMainWindow::addToolBar(const QString &name, const QString &text)
{
    Q_UNUSED(text);
    QToolBar *bar = QMainWindow::addToolBar(name);
    // QMainWindow's saveState and restoreState identify toolbars by object name.
    bar->setObjectName(name);
    if (toolBarIconSize.isValid() && !toolBarIconSize.isNull())
        bar->setIconSize(toolBarIconSize);
    m_toolBarList.append(bar);
    return bar;
}

void kQMainWindow::createWindowMenu()
{
    m_windowMenu = new QMenu(tr("&Window"), this);
    menuBar()->addMenu(m_windowMenu);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &kQMainWindow::updateWindowMenu);
}

void kQMainWindow::updateWindowMenu()
{
    // Clearing also deletes the entries made last time, since the menu owns them.
    m_windowMenu->clear();
    m_windowMenu->addAction(tr("Minimize"), this, &QWidget::showMinimized);
    m_windowMenu->addAction(tr("Maximize"), this, &QWidget::showMaximized);
    m_windowMenu->addSeparator();
    for (kQMainWindow *window : windowList()) {
        QString title = window->windowTitle();
        // A single ampersand would mark a mnemonic: "R&D" becomes "R&&D" and shows as "R&D". The
        // "[*]" is Qt's placeholder for the modified mark and would otherwise appear literally.
        title.replace(QLatin1String("&"), QLatin1String("&&"));
        title.remove(QLatin1String("[*]"));
        // With the listed window as receiver, the connection ends if that window is destroyed.
        QAction *entry = m_windowMenu->addAction(title, window, &kQMainWindow::raiseAndActivate);
        entry->setCheckable(true);
        entry->setChecked(window == this);
    }
}

void kQMainWindow::applyShortcuts(const QMap<QString, QKeySequence> &shortcuts)
{
    if (shortcuts.isEmpty()) {
        setDefaultShortcuts();
        return;
    }
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it)
        setShortcut(it.key(), it.value());
}

void kQMainWindow::setShortcut(const QString &name, const QKeySequence &sequence)
{
    if (QAction *found = m_actionRegistry.value(name.toLower()))
        found->setShortcut(sequence);
}

void kQMainWindow::raiseAndActivate()
{
    raise();
    activateWindow();
}

void kQMainWindow::slotEditShortcuts()
{
    // The guarded pointer turns null when the dialog is destroyed, so the next call builds and
    // connects a new one.
    if (!m_shortcutDialog) {
        m_shortcutDialog = new kQShortcutDialog(menuBar(), this);
        connect(m_shortcutDialog, &kQShortcutDialog::shortcutsChanged, this,
                qOverload<const ShortcutList *>(&kQMainWindow::setShortcuts));
        if (const std::optional<ShortcutList> defaults = defaultShortcutList())
            m_shortcutDialog->setDefaults(*defaults);
    }
    m_shortcutDialog->show();
}

void kQMainWindow::setShortcuts(const ShortcutList *list)
{
    if (!list) {
        setDefaultShortcuts();
        return;
    }
    // setShortcut is virtual, so a derived window's override sees each pair.
    for (const auto &pair : *list)
        setShortcut(pair.first, pair.second);
}

void kQMainWindow::setShortcuts()
{
    setShortcuts(nullptr);
}

void fillToolBar(QToolBar *bar, const QString &codes, const QList<ToolBarAction> &actions)
{
    bar->clear();
    bool placed = false;
    bool separatorDue = false;
    for (const QChar character : codes) {
        if (character == QLatin1Char(' ')) {
            // Only noted here and added once another action follows. For " A  B " the first blank
            // is dropped because nothing is placed yet, the two in the middle give one separator
            // before B, and the last has no action after it.
            separatorDue = placed;
            continue;
        }
        // toLatin1 has no real value for characters above 0xff, so they are skipped before the
        // comparison.
        if (character.unicode() > 0xff)
            continue;
        const char code = character.toLatin1();
        for (const ToolBarAction &pair : actions) {
            if (pair.second != code || !pair.first)
                continue;
            if (separatorDue)
                bar->addSeparator();
            bar->addAction(pair.first);
            placed = true;
            separatorDue = false;
            // The first entry with a matching code wins; later ones with the same code are not
            // added.
            break;
        }
    }
}
