#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class FilterListRow;
class QDialog;
class QPushButton;
class kQTreeWidget;

// What the clause list and the action list of a filter share: an ordered
// one-column list of sentences, moved one place at a time, removed after an
// avoidable question and edited in modeless editors of their own.
//
// An editor is tied to the row it edits. When that row goes (removed, or
// the list refilled) its editors close unapplied, and anything one of them
// still reports is dropped: nothing is ever written into a deleted row.
class FilterRowList : public QWidget
{
    Q_OBJECT
public:
    ~FilterRowList() override;

    kQTreeWidget *tree() const { return m_tree; }
    FilterListRow *firstRow() const { return m_first; }
    FilterListRow *lastRow() const { return m_last; }
    // The open editors, those of new items included.
    QList<QDialog *> openEditors() const;

protected:
    FilterRowList(const QString &header, int columnWidth, int minimumTreeWidth, QWidget *parent);

    // The question asked before the row goes, with the row's sentence.
    virtual QString removalQuestion(const FilterListRow *row) const = 0;
    // Makes and shows an editor for the row (null: a new item); the editor
    // must be handed to trackEditor.
    virtual void openEditor(FilterListRow *row) = 0;

    // Deletes every row (their editors close) and restarts the numbering.
    void clearRows();
    // A new row's position: one past the last handed out.
    int nextPosition() { return ++m_counter; }
    // After rows were appended at the bottom: the ends and the buttons.
    void rowsFilled(bool sort);
    void rowAppended(FilterListRow *row);
    void trackEditor(QDialog *editor, FilterListRow *row);
    // The row the sending editor was opened for; false when that editor is
    // not (or no longer) tied to a live row or to a new item.
    bool editedRow(QObject *editor, FilterListRow **row) const;

    void addItem();
    void editSelected();
    void removeSelected();
    void moveSelected(int step);
    void updateButtons();

private:
    void updateEnds();
    void deleteRow(FilterListRow *row);

    kQTreeWidget *m_tree = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_edit = nullptr;
    FilterListRow *m_first = nullptr;
    FilterListRow *m_last = nullptr;
    int m_counter = 0;
    // Each open editor and the row it edits (null for a new item).
    QHash<QObject *, FilterListRow *> m_editors;
    QList<QPointer<QDialog>> m_editorWindows;

    friend class FilterCriteriaList;
    friend class FilterActionList;
};
