#pragma once

#include "widgets/kQDialog.h"
#include "widgets/ActionTypes.h"
#include "widgets/kQTreeWidgetItem.h"

#include <QLineEdit>

class QMenu;
class QMenuBar;
class QPushButton;
class kQLineEdit;
class kQTreeWidget;

// One row of the shortcut editor: column 0 the menu option name, column 1
// the shortcut as native text. Menu title rows hold no action.
class kQShortcutListItem : public kQTreeWidgetItem
{
public:
    kQShortcutListItem(QTreeWidget *tree, QAction *action);
    kQShortcutListItem(QTreeWidgetItem *parent, QAction *action);
    ~kQShortcutListItem() override;

    QAction *action() const { return m_action; }

private:
    QAction *m_action;
};

// The field a key combination is typed into: each key press replaces the
// whole text with the combination's native text; bare modifiers are ignored.
class kQShortcutLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit kQShortcutLineEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The "Keyboard Shortcuts" editor over a menu bar. A combination given to
// one action is taken away from every other listed action, so a key always
// has one owner. OK hands every listed action's (object name, sequence) to
// the window; Cancel applies nothing. Deletes itself when closed.
class kQShortcutDialog : public kQDialog
{
    Q_OBJECT
public:
    kQShortcutDialog(QMenuBar *menuBar, QWidget *parent);

    // An action's text up to its first TAB, without "&" and ".".
    static QString menuOptionName(const QAction *action);
    // The native text of one key press: the key with the Control, Shift and
    // Alt modifiers held (Meta and the keypad flag dropped).
    static QString keyText(const QKeyEvent *event);

    // Offers "&Revert to Defaults", which puts these shortcuts (matched by
    // object name ignoring case; none for an action they do not name) in
    // the list; like every edit it applies only with OK. The button is
    // hidden until defaults are given.
    void setDefaults(const ShortcutList &defaults);
    QPushButton *revertButton() const { return m_revert; }

    kQTreeWidget *optionList() const { return m_list; }
    kQShortcutLineEdit *shortcutField() const { return m_shortcut; }
    kQLineEdit *optionNameField() const { return m_name; }

signals:
    void shortcutsChanged(const ShortcutList *list);

public slots:
    void accept() override;
    void selectionChanged();
    void slotShortcutChanged(const QString &text);
    void slotRevertDefaults();
    void slotGroupingToggled(bool grouped);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addMenuItems(QTreeWidgetItem *parent, QMenu *menu, bool grouped);
    void removeDuplicates(const QString &text);
    kQShortcutListItem *editableRow() const;

    kQTreeWidget *m_list;
    kQLineEdit *m_name;
    kQShortcutLineEdit *m_shortcut;
    QMenuBar *m_menuBar; // not owned
    QPushButton *m_revert = nullptr;
    ShortcutList m_defaults;
    // The order the user last chose by clicking the header of the
    // ungrouped list; a fresh list sorts by name ascending.
    Qt::SortOrder m_ungroupedOrder = Qt::AscendingOrder;
};
