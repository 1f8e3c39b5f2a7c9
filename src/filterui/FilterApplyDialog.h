#pragma once

#include "widgets/kQDialog.h"

#include <QList>

class Filter;
class Group;
class GroupEdit;
class QLineEdit;

// "Use Filter": runs one filter now over the groups the user picks. The
// filter is named by id, so a filter removed meanwhile is never run. A run
// that fails names its group, and the next OK starts again at that group:
// the groups done before are not filtered twice.
class FilterApplyDialog : public kQDialog
{
    Q_OBJECT
public:
    FilterApplyDialog(Filter *filter, QWidget *parent);

    GroupEdit *groupEdit() const { return m_groups; }
    QLineEdit *nameLine() const { return m_name; }

public slots:
    void accept() override;

private:
    int m_filterId;
    GroupEdit *m_groups = nullptr;
    QLineEdit *m_name = nullptr;
    // The ids of the groups the last OK was given, in the chooser's
    // order, and how many of them it got through.
    QList<int> m_lastChoice;
    int m_doneCount = 0;
};
