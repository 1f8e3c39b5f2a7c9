#pragma once

#include <functional>

#include "widgets/kQDialog.h"

class QDialogButtonBox;
class QPushButton;
class QTabWidget;

// Property dialogs: pages in a tab widget above a button box that always
// holds OK. OK accepts (and so hides) the dialog first and then emits
// applyButtonPressed(); Apply emits it and leaves the dialog open; Cancel
// closes without it. Owners connect applyButtonPressed() to the slot that
// takes over the pages' values.
//
// Editors whose values can be refused (a port out of range, passwords that
// differ) set a check: OK and Apply run it first and do nothing more when it
// says no, so the dialog stays open with every edit. The check shows its own
// message.
class kQTabDialog : public kQDialog
{
    Q_OBJECT
public:
    explicit kQTabDialog(QWidget *parent = nullptr);

    // Each setter makes its button on first use and afterwards only changes
    // the label; a null text selects the standard label, an empty one is kept.
    void setOkButton(const QString &text = QString());
    void setCancelButton(const QString &text = QString());
    void setApplyButton(const QString &text = QString());

    int addTab(QWidget *page, const QString &label);
    QWidget *page(int index) const; // null when out of range
    void setTabEnabled(QWidget *page, bool enabled);
    void showPage(QWidget *page);

    // Replaces any earlier check; an empty function removes it.
    void setAcceptCheck(std::function<bool()> check);

signals:
    void applyButtonPressed();
    void currentChanged(int index);

private:
    void okPressed();
    void applyPressed();

    std::function<bool()> m_acceptCheck;
    QTabWidget *m_tabWidget = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_applyButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
