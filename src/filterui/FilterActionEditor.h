#pragma once

#include "filters/FilterSettings.h"
#include "widgets/kQDialog.h"

class AddressEdit;
class ColourEdit;
class DirEdit;
class FileEdit;
class FilterActionListItem;
class GroupEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class SampleEdit;
class TemplateEdit;

// "Edit Filter Action": one of the 25 action kinds and the one argument it
// takes. Each argument widget lives as long as the dialog, so a value
// typed for one kind is still there when the user comes back to it. The
// editor is modeless, deletes itself when closed and reports an accepted
// action once, with the row it was opened for (null for a new action).
class FilterActionEditor : public kQDialog
{
    Q_OBJECT
public:
    FilterActionEditor(FilterActionListItem *row, QWidget *parent);

    // The current kind with its single argument (empty for kinds without).
    FilterAction action() const;
    QString argument() const;
    int kind() const { return m_kind; }

    QComboBox *actionBox() const { return m_actionBox; }
    QLabel *argumentLabel() const { return m_argumentLabel; }
    QStackedWidget *argumentPages() const { return m_pages; }
    GroupEdit *groupEdit() const { return m_group; }
    QSpinBox *numberBox() const { return m_number; }
    ColourEdit *colourEdit() const { return m_colour; }
    SampleEdit *sampleEdit() const { return m_sample; }
    QLineEdit *textLine() const { return m_text; }
    FileEdit *fileEdit() const { return m_file; }
    DirEdit *dirEdit() const { return m_dir; }
    TemplateEdit *templateEdit() const { return m_template; }
    AddressEdit *addressEdit() const { return m_address; }

    // Whether a header line may be added as it stands: a field name of
    // printable ASCII without blank or colon, then ": ", and no line break
    // anywhere, so that one action adds exactly one header line.
    static bool isValidHeaderLine(const QString &line);

signals:
    void actionChanged(FilterActionListItem *row, FilterAction action);

public slots:
    void accept() override;

private slots:
    void slotActionChanged(int index);

private:
    QWidget *pageOf(int kind) const;

    FilterActionListItem *m_row;
    int m_kind = 1;
    QComboBox *m_actionBox = nullptr;
    QLabel *m_argumentLabel = nullptr;
    QStackedWidget *m_pages = nullptr;
    FileEdit *m_file = nullptr;
    DirEdit *m_dir = nullptr;
    QLineEdit *m_text = nullptr;
    SampleEdit *m_sample = nullptr;
    ColourEdit *m_colour = nullptr;
    GroupEdit *m_group = nullptr;
    QSpinBox *m_number = nullptr;
    AddressEdit *m_address = nullptr;
    TemplateEdit *m_template = nullptr;
    QLabel *m_empty = nullptr;
};
