#pragma once

#include "filters/FilterSettings.h"
#include "filterui/FilterRowList.h"

#include <QList>

class FilterClauseListItem;

// The clauses of a filter, one sentence a row, composed with "&Add",
// "&Remove", "&Edit" and the two Move buttons. The owner hands the clauses
// in and reads them back when it applies; the list stores nothing itself.
class FilterCriteriaList : public FilterRowList
{
    Q_OBJECT
public:
    explicit FilterCriteriaList(const QList<FilterClause> &clauses, QWidget *parent = nullptr);

    // Every row's clause, top to bottom.
    QList<FilterClause> clauses() const;
    // Replaces every row (their open editors close); numbering restarts.
    void setClauses(const QList<FilterClause> &clauses);

private slots:
    void slotAddClause();
    void slotRemoveClause();
    void slotEditClause();
    void slotSelectionChanged();
    void slotMoveUp();
    void slotMoveDown();
    void slotClauseChanged(FilterClauseListItem *row, FilterClause clause);

protected:
    QString removalQuestion(const FilterListRow *row) const override;
    void openEditor(FilterListRow *row) override;

private:
    void fill(const QList<FilterClause> &clauses);
};
