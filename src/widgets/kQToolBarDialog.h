#pragma once

#include "widgets/kQDialog.h"
#include "widgets/ActionTypes.h"
#include "widgets/kQTreeWidgetItem.h"

#include <QMap>

class QComboBox;
class QPushButton;
class kQTreeWidget;

// One row of either list of the toolbar editor: an action, or a separator
// (no action, code 0). Rows of the selected list sort by their order
// number, rows of the available list (order 0) by text.
class kQToolBarActionListItem : public kQTreeWidgetItem
{
public:
    kQToolBarActionListItem(QTreeWidget *tree, int order, QAction *action, char code);

    int order() const { return m_order; }
    void setOrder(int order) { m_order = order; }
    QAction *action() const { return m_action; }
    char code() const { return m_code; }

    QString text(int column) const override;
    QIcon icon(int column) const override;
    QBrush background(int column) const override;
    int compare(const kQTreeWidgetItem &other, int column, bool ascending) const override;

private:
    int m_order;
    QAction *m_action;
    char m_code;
};

// "Customize Toolbars": edits the code strings of all toolbars of a window
// (one character per item, the action's toolbar code or a blank for a
// separator) and hands the whole map back on OK. Deletes itself when closed.
class kQToolBarDialog : public kQDialog
{
    Q_OBJECT
public:
    kQToolBarDialog(const QMap<QString, QString> &toolbars, const QString &first,
                    const QList<ToolBarAction> &actions, QWidget *parent);

    // The shown toolbar's items as a code string: no blank at either end
    // and never two in a row.
    QString codeString() const;

    kQTreeWidget *availableList() const { return m_available; }
    kQTreeWidget *selectedList() const { return m_selected; }
    QComboBox *toolbarChooser() const { return m_chooser; }

signals:
    void toolBarsChanged(const QMap<QString, QString> &toolbars);

public slots:
    void accept() override;

public slots:
    void slotSelectToolbar(const QString &name);
    void slotMoveUp();
    void slotMoveDown();
    void slotAdd();
    void slotAddSeparator();
    void slotRemove();
    void slotSelectionChanged();

private:
    kQToolBarActionListItem *appendSelected(QAction *action, char code);
    void swapWithNeighbour(bool up);

    kQTreeWidget *m_available;
    kQTreeWidget *m_selected;
    QComboBox *m_chooser;
    QMap<QString, QString> m_toolbars;
    QList<ToolBarAction> m_actions;
    QPushButton *m_moveUp;
    QPushButton *m_moveDown;
    QPushButton *m_add;
    QPushButton *m_remove;
    int m_order = 0;
    QString m_current;
};
