#pragma once

#include "filters/FilterSettings.h"
#include "filterui/FilterRowList.h"

#include <QList>

class FilterActionListItem;

// What a filter does to a matched message, one sentence a row, composed
// like the criteria list (the two share their removal question's "Don't
// ask me this again").
class FilterActionList : public FilterRowList
{
    Q_OBJECT
public:
    explicit FilterActionList(const QList<FilterAction> &actions, QWidget *parent = nullptr);

    // Every row's action, top to bottom.
    QList<FilterAction> actions() const;

private slots:
    void slotAddAction();
    void slotRemoveAction();
    void slotEditAction();
    void slotSelectionChanged();
    void slotMoveUp();
    void slotMoveDown();
    void slotActionChanged(FilterActionListItem *row, FilterAction action);

protected:
    QString removalQuestion(const FilterListRow *row) const override;
    void openEditor(FilterListRow *row) override;
};
