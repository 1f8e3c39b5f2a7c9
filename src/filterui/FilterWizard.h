#pragma once

#include "filters/FilterSettings.h"

#include <QList>
#include <QWizard>
#include <QWizardPage>

class FilterActionList;
class FilterCriteriaList;
class FilterWizard;
class QCheckBox;

// The "New Filter Wizard": the occasions, the criteria and the actions of a
// new filter, page by page. Finish creates and stores the filter, then
// opens its properties dialog for the name and the rest. Cancel creates
// nothing.
class FilterWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId { StartPage = 1, TypePage, CriteriaPage, ActionPage, FinishPage };

    // occasion: the caller's tab (1 mail ... 6 tidying), kept until the
    // occasions page is left.
    FilterWizard(int occasion, QWidget *parent);

    quint32 flags = 0;
    QList<FilterClause> criteria;
    QList<FilterAction> actions;

public slots:
    void accept() override;
};

class FilterWizardStartPage : public QWizardPage
{
public:
    explicit FilterWizardStartPage(QWidget *parent);
    int nextId() const override { return FilterWizard::TypePage; }
};

class FilterWizardTypePage : public QWizardPage
{
public:
    FilterWizardTypePage(FilterWizard *wizard);
    int nextId() const override { return FilterWizard::CriteriaPage; }
    bool validatePage() override;

    // The six occasion boxes, top to bottom, with their bits.
    QList<QPair<quint32, QCheckBox *>> boxes;

private:
    FilterWizard *m_wizard;
};

class FilterWizardCriteriaPage : public QWizardPage
{
public:
    FilterWizardCriteriaPage(FilterWizard *wizard);
    int nextId() const override { return FilterWizard::ActionPage; }
    bool validatePage() override;

    FilterCriteriaList *list = nullptr;

private:
    FilterWizard *m_wizard;
};

class FilterWizardActionPage : public QWizardPage
{
public:
    FilterWizardActionPage(FilterWizard *wizard);
    int nextId() const override { return FilterWizard::FinishPage; }
    bool validatePage() override;

    FilterActionList *list = nullptr;

private:
    FilterWizard *m_wizard;
};

class FilterWizardFinishPage : public QWizardPage
{
public:
    explicit FilterWizardFinishPage(QWidget *parent);
    int nextId() const override { return -1; }
};
