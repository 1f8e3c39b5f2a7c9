#pragma once

#include "widgets/kQTabDialog.h"

#include <QList>
#include <QPointer>

class ColumnList;
class Group;
class GroupEdit;
class IdentityEdit;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class SampleEdit;

Q_MOC_INCLUDE("store/Group.h")

// The properties dialog of one group or several: how its message list is
// shown, what posting from it uses, when and how it is tidied, how the
// folder tree lists it, how news is fetched for it and what new arrivals
// do; with its disk usage and repair, compaction and tidying at hand.
//
// With several groups the check boxes that can differ are tri-state and
// start partially checked, which means "leave as it is": Apply writes such
// a box only once the user has decided it. The first group fills the pages.
// Groups are held by guarded pointers: one deleted while the dialog is open
// drops out of everything the dialog does.
class GroupEditor : public kQTabDialog
{
    Q_OBJECT
public:
    GroupEditor(const QList<Group *> &groups, QWidget *parent);

    // The dialog for one group, shown.
    static GroupEditor *editGroup(Group *group, QWidget *parent);
    // The same with the Display page in front.
    static GroupEditor *editGroupColumns(Group *group, QWidget *parent);

    // The groups still there, in the order given.
    QList<Group *> groups() const;
    // The six disk-usage values as shown, in grid order.
    QStringList diskUsageTexts() const;
    QWidget *displayPage() const { return m_displayPage; }
    QWidget *tidyPage() const { return m_tidyPage; }
    ColumnList *columnList() const { return m_columns; }

private slots:
    void slotApplyButtonPressed();
    void slotRepair();
    void slotCompact();
    void slotTidy();
    void slotOpenGroupDir();
    void slotIdentityChanged();
    void slotSigChanged();
    void slotDoTidyClicked();
    void slotUpdateTidyGroup();
    void slotResetNewsStatusToggled();

private:
    QCheckBox *box(const QString &text, bool checked, bool triState, QWidget *parent);
    QWidget *buildDisplayPage(const Group *reference);
    QWidget *buildSendPage(const Group *reference);
    QWidget *buildTidyPage(const Group *reference);
    QWidget *buildOtherPage(const Group *reference);
    void applyTo(Group *group);

    QList<QPointer<Group>> m_groups;
    bool m_multi = false;

    QWidget *m_displayPage = nullptr;
    QWidget *m_tidyPage = nullptr;

    QCheckBox *m_showBoth = nullptr;
    QCheckBox *m_hideDeleted = nullptr;
    QComboBox *m_grouping = nullptr;
    ColumnList *m_columns = nullptr;

    QCheckBox *m_sign = nullptr;
    QCheckBox *m_archive = nullptr;
    IdentityEdit *m_identity = nullptr;
    QButtonGroup *m_signature = nullptr;
    QRadioButton *m_defaultSignature = nullptr;
    QRadioButton *m_noSignature = nullptr;
    QRadioButton *m_randomSignature = nullptr;
    QRadioButton *m_namedSignature = nullptr;
    QComboBox *m_signatureList = nullptr;
    QCheckBox *m_tagline = nullptr;

    QCheckBox *m_allowTidy = nullptr;
    QSpinBox *m_tidyDays = nullptr;
    QCheckBox *m_tidyOnlyRead = nullptr;
    QCheckBox *m_tidyFilters = nullptr;
    QRadioButton *m_tidyDelete = nullptr;
    QRadioButton *m_tidyMove = nullptr;
    GroupEdit *m_tidyTarget = nullptr;
    QList<QLabel *> m_usage;

    QCheckBox *m_listAlways = nullptr;
    QCheckBox *m_hideEmpty = nullptr;
    QCheckBox *m_childTotals = nullptr;
    QCheckBox *m_mailbox = nullptr;
    QCheckBox *m_headersOnly = nullptr;
    QCheckBox *m_stopFetching = nullptr;
    QCheckBox *m_resetNews = nullptr;
    QWidget *m_articleRow = nullptr;
    QSpinBox *m_articleCount = nullptr;
    QCheckBox *m_announce = nullptr;
    SampleEdit *m_sound = nullptr;
};
