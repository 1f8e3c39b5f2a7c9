#pragma once

#include "widgets/kQDialog.h"

class QPushButton;
class QStackedWidget;

// The program's options dialog. It is modeless, exists at most once (see
// showOptionsDialog) and deletes itself when closed.
class ConfigDialog : public kQDialog
{
    Q_OBJECT
public:
    explicit ConfigDialog(QWidget *parent = nullptr);
    ~ConfigDialog() override;

    QPushButton *okButton() const { return m_okButton; }
    QPushButton *applyButton() const { return m_applyButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

private slots:
    void slotOKButtonPressed();
    void slotApplyButtonPressed();

private:
    QStackedWidget *m_pages;
    QPushButton *m_okButton;
    QPushButton *m_applyButton;
    QPushButton *m_cancelButton;
};

// The options dialog exists at most once: the first call creates it with
// parent, every call shows it and brings it forward.
void showOptionsDialog(QWidget *parent);
// The open options dialog, or null.
ConfigDialog *optionsDialog();
// Called by the dialog as it is destroyed; forgets it when it is the one
// held, so a stale dialog never clears a newer one.
void releaseOptionsDialog(ConfigDialog *dialog);
