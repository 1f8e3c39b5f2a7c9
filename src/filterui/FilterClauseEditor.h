#pragma once

#include "filters/FilterSettings.h"
#include "widgets/kQDialog.h"

class AccountEdit;
class FilterClauseListItem;
class FlagEdit;
class GroupEdit;
class IdentityEdit;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

// "Edit Filter Clause": what part of a message one clause looks at, the
// value and the comparison, and how it joins the clauses before it. It is
// modeless, deletes itself when closed and reports an accepted clause once,
// with the row it was opened for (null for a new clause). Incomplete input
// is refused in an information box and the editor stays open.
class FilterClauseEditor : public kQDialog
{
    Q_OBJECT
public:
    // The field buttons, in the order shown.
    enum FieldButton {
        AccountField,
        IdentityField,
        GroupField,
        FlagsField,
        BodyField,
        SubjectField,
        FromField,
        HeaderField,
        SpecificField,
        FieldCount
    };

    FilterClauseEditor(FilterClauseListItem *row, QWidget *parent, bool firstClause,
                       const FilterClause &clause = FilterClause());

    // The clause the controls describe, texts exactly as typed.
    FilterClause clause() const;

    QRadioButton *fieldButton(FieldButton field) const { return m_fields[field]; }
    QComboBox *headerNameBox() const { return m_headerName; }
    QComboBox *comparisonBox() const { return m_comparison; }
    QLineEdit *valueLine() const { return m_text; }
    FlagEdit *flagEdit() const { return m_flags; }
    GroupEdit *groupEdit() const { return m_group; }
    AccountEdit *accountEdit() const { return m_account; }
    IdentityEdit *identityEdit() const { return m_identity; }
    // Null for the first clause.
    QRadioButton *andButton() const { return m_and; }
    QRadioButton *orButton() const { return m_or; }
    QStackedWidget *valuePages() const { return m_pages; }

signals:
    void clauseChanged(FilterClauseListItem *row, FilterClause clause);

public slots:
    void accept() override;

private slots:
    void slotFieldButtonChanged();

private:
    void load(const FilterClause &clause);
    FieldButton selectedField() const;

    FilterClauseListItem *m_row;
    bool m_firstClause;
    QRadioButton *m_fields[FieldCount] = {};
    QComboBox *m_headerName = nullptr;
    QComboBox *m_comparison = nullptr;
    QLineEdit *m_text = nullptr;
    QStackedWidget *m_pages = nullptr;
    GroupEdit *m_group = nullptr;
    FlagEdit *m_flags = nullptr;
    AccountEdit *m_account = nullptr;
    IdentityEdit *m_identity = nullptr;
    QRadioButton *m_and = nullptr;
    QRadioButton *m_or = nullptr;
};
