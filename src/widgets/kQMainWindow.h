#pragma once

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QPointer>

#include <optional>

#include "widgets/ActionTypes.h"
#include "widgets/kQShortcutDialog.h"
#include "widgets/kQToolBarDialog.h"

class QToolBar;

// Base of every top-level window with a menu bar. Every command is an action
// of the window's registry, found again by its object name ignoring case,
// optionally toolbar-eligible under a one-character code. Shortcuts are
// never set in code: default schemes, the window's shortcut file and the
// shortcut editor all reach the actions through setShortcut().
//
// Set-up order of a derived window: toolbars, actions and menus,
// createWindowMenu(), setShortcuts() (the defaults), then the shortcut file
// through applyShortcuts().
class kQMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit kQMainWindow(QWidget *parent = nullptr);
    ~kQMainWindow() override;

    // Every existing main window in creation order.
    static const QList<kQMainWindow *> &mainWindows();

    // code 0: not toolbar-eligible. The blank is no code (it stands for a
    // separator in toolbar strings). A name made again replaces the
    // registry entry; the earlier action stays in its menus.
    QAction *createAction(const QString &name, char code, const QIcon &icon, const QString &text,
                          QObject *parent, bool checkable = false);
    QAction *createAction(const QString &name, const QIcon &icon, const QString &text,
                          QObject *parent, bool checkable = false);
    QAction *createAction(const QString &name, const QString &text, QObject *parent,
                          bool checkable = false);
    // The action registered under name ignoring case, or null.
    QAction *action(const QString &name) const;

    // A toolbar titled and object-named name; text has no effect.
    QToolBar *addToolBar(const QString &name, const QString &text);
    const QList<QToolBar *> &toolBars() const { return m_toolBarList; }
    const QList<ToolBarAction> &toolBarActions() const { return m_toolBarActions; }

    // Adds the "&Window" menu at the current end of the menu bar.
    void createWindowMenu();
    QMenu *windowMenu() const { return m_windowMenu; }

    // An empty map applies the defaults; otherwise setShortcut() for each
    // entry in key order. Actions without an entry keep their shortcut.
    void applyShortcuts(const QMap<QString, QKeySequence> &shortcuts);
    // Sets the shortcut of the action of that name (ignoring case); an
    // unknown name changes nothing. Derived windows record the pair too.
    virtual void setShortcut(const QString &name, const QKeySequence &sequence);
    virtual void setDefaultShortcuts() = 0;
    // The pairs setDefaultShortcuts applies, for the shortcut editor's way
    // back to them; nothing when the window has no default scheme to offer.
    virtual std::optional<ShortcutList> defaultShortcutList() const { return std::nullopt; }

    kQShortcutDialog *shortcutDialog() const { return m_shortcutDialog; }

public slots:
    void raiseAndActivate();

protected slots:
    // Opens the shortcut editor, or shows the one already open.
    void slotEditShortcuts();
    // Null applies the defaults; otherwise setShortcut() for every pair.
    void setShortcuts(const ShortcutList *list);
    void setShortcuts();

private slots:
    void updateWindowMenu();

protected:
    QPointer<kQToolBarDialog> m_toolBarDialog;

private:
    QList<ToolBarAction> m_toolBarActions;
    QPointer<kQShortcutDialog> m_shortcutDialog;
    QMap<QString, QAction *> m_actionRegistry; // lower-case name; not owning
    QList<QToolBar *> m_toolBarList;
    QMenu *m_windowMenu = nullptr;
};

// Fills bar from a toolbar code string: each code that names one of actions
// adds that action; a blank adds a separator only between two placed items
// (a run of blanks gives one, blanks at either end none). Codes that name no
// action are skipped. The bar is emptied first.
void fillToolBar(QToolBar *bar, const QString &codes, const QList<ToolBarAction> &actions);
