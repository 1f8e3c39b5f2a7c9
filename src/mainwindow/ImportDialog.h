#pragma once

#include "widgets/kQDialog.h"

class Group;
class QCheckBox;
class QComboBox;
class QRadioButton;

// "Import Messages": whether the messages go to one chosen group or are
// debatched into the newsgroups they name, and which incoming filters run.
// The group is kept by id, so a group deleted while the dialog is open is
// simply no longer chosen.
class ImportDialog : public kQDialog
{
    Q_OBJECT
public:
    explicit ImportDialog(QWidget *parent);

    // The chosen group; null when debatching or when none is chosen.
    Group *target() const;
    bool mailFilters() const;
    bool newsFilters() const;

    QRadioButton *groupButton() const { return m_toGroup; }
    QRadioButton *debatchButton() const { return m_debatch; }
    QComboBox *groupChooser() const { return m_chooser; }
    QCheckBox *mailFilterBox() const { return m_mailFilters; }
    QCheckBox *newsFilterBox() const { return m_newsFilters; }

public slots:
    void accept() override;
    void slotMailToggled(bool on);
    void slotNewsToggled(bool on);

private:
    Group *chosenGroup() const;

    QRadioButton *m_toGroup;
    QRadioButton *m_debatch;
    QComboBox *m_chooser;
    QCheckBox *m_mailFilters;
    QCheckBox *m_newsFilters;
};
