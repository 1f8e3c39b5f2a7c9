#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>

// The line edit of an address field. Every change of its text is reported
// with the new text; leaving it expands address-book aliases (writing the
// expansion back when the write-back switch is on) and reports the expanded
// list when it differs from what stood there before.
class AddressLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    AddressLineEdit(bool writeBack, const QString &text, QWidget *parent);

    // The text with aliases expanded; with writeBack a different result
    // replaces the text and is reported.
    QString tidyAddresses(bool writeBack);

    bool writeBack;

signals:
    void addressesChanged(const QString &addresses);

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// The button of an address field: small "..." square or "Change...".
class ChangeButton : public QPushButton
{
    Q_OBJECT
public:
    ChangeButton(bool small, QWidget *parent);
};

// A list of e-mail addresses with a button that opens the address book's
// picker; owners read the value through expandedText().
class AddressEdit : public QWidget
{
    Q_OBJECT
public:
    AddressEdit(const QString &caption, const QString &text, QWidget *parent = nullptr);
    AddressEdit(bool writeBack, bool smallButton, bool bareAddresses, const QString &caption,
                const QString &text, QWidget *parent = nullptr);

    QString expandedText(bool writeBack);
    // Reports every edit of the line edit a second time, directly.
    void forwardTextChanges();
    AddressLineEdit *lineEdit() const { return m_edit; }

signals:
    void addressesChanged(const QString &addresses);

public slots:
    void setFocus();

private slots:
    void slotSelectAddresses();
    void slotAddressesChanged(const QString &addresses);

private:
    QString m_caption;
    AddressLineEdit *m_edit;
    bool m_bareAddresses;
};

// The address book owns aliases and the picker and installs these at
// start-up; until then the text is taken as it stands and no picker opens.
using AliasExpander = std::function<QString(const QString &text)>;
void setAliasExpander(AliasExpander expander);
// Opens a picker over parent starting with addresses; chosen receives the
// list its OK hands back. Returns the picker window.
using AddressPickerFactory
        = std::function<QWidget *(const QString &caption, const QString &addresses, bool bare,
                                  QWidget *parent, std::function<void(const QString &)> chosen)>;
void setAddressPickerFactory(AddressPickerFactory factory);
