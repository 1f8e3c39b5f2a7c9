#pragma once

#include <QWizardPage>

class FilterCriteriaList;
class GroupEdit;
class ListWizard;
class QLineEdit;
class QRadioButton;

// The pages of the New Mailing List Wizard (ListWizard), under the ids of
// ListWizard::PageId. Each starts with a word-wrapped introduction.

class ListWizardStartPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit ListWizardStartPage(QWidget *parent = nullptr);
};

// "Is Filtering Required?": the handling, stored when the page is left.
class ListWizardTypePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit ListWizardTypePage(ListWizard *wizard);
    int nextId() const override;
    bool validatePage() override;

    // The buttons of the handlings 3, 2 and 1.
    QRadioButton *newGroupButton() const { return m_newGroup; }
    QRadioButton *existingGroupButton() const { return m_existingGroup; }
    QRadioButton *noFilterButton() const { return m_noFilter; }

private:
    ListWizard *m_wizard;
    QRadioButton *m_newGroup = nullptr;
    QRadioButton *m_existingGroup = nullptr;
    QRadioButton *m_noFilter = nullptr;
};

// "Identify List Messages": the filter's criteria, at least one.
class ListWizardFilterPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit ListWizardFilterPage(ListWizard *wizard);
    int nextId() const override;
    bool validatePage() override;

    FilterCriteriaList *criteriaList() const { return m_criteria; }

private:
    ListWizard *m_wizard;
    FilterCriteriaList *m_criteria = nullptr;
};

// "Identify List Group": exactly one group, not another list's.
class ListWizardGroupPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit ListWizardGroupPage(ListWizard *wizard);
    bool isComplete() const override;
    int nextId() const override;
    bool validatePage() override;

    GroupEdit *groupEdit() const { return m_group; }

private:
    ListWizard *m_wizard;
    GroupEdit *m_group = nullptr;
};

// "List Posting Address": the wizard field "address".
class ListWizardAddressPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit ListWizardAddressPage(ListWizard *wizard);
    int nextId() const override;
    bool validatePage() override;

    QLineEdit *addressEdit() const { return m_address; }

private:
    ListWizard *m_wizard;
    QLineEdit *m_address = nullptr;
};

class ListWizardFinishPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit ListWizardFinishPage(QWidget *parent = nullptr);
};
