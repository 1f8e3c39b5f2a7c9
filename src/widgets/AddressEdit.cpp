/*
 * Combines a line edit that expands aliases with a button that opens the address picker. Both the
 * expander and the picker are installed from outside and kept in function-local statics. Typing,
 * leaving the field and picking all end in addressesChanged, and one action can report the same
 * list more than once, so receivers must cope with repeats.
 */
#include "widgets/AddressEdit.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace {

AliasExpander &aliasExpander()
{
    static AliasExpander expander;
    return expander;
}

AddressPickerFactory &pickerFactory()
{
    static AddressPickerFactory factory;
    return factory;
}

QString expandedAddresses(const QString &text)
{
    return aliasExpander() ? aliasExpander()(text) : text;
}

} // namespace

void setAliasExpander(AliasExpander expander)
{
    aliasExpander() = std::move(expander);
}

void setAddressPickerFactory(AddressPickerFactory factory)
{
    pickerFactory() = std::move(factory);
}

AddressLineEdit::AddressLineEdit(bool writeBack, const QString &text, QWidget *parent)
    : QLineEdit(text, parent), writeBack(writeBack)
{
    connect(this, &QLineEdit::textChanged, this, &AddressLineEdit::addressesChanged);
}

// Without writeBack the field keeps what was typed and only the returned text is expanded.
QString AddressLineEdit::tidyAddresses(bool writeBack)
{
    const QString result = expandedAddresses(text());
    if (result != text() && writeBack) {
        setText(result);
        emit addressesChanged(result);
    }
    return result;
}

void AddressLineEdit::focusOutEvent(QFocusEvent *event)
{
    const QString before = text();
    // Done before the base class handles the event, so that slots on editingFinished already see
    // the expanded text.
    if (writeBack)
        setText(expandedAddresses(before));
    QLineEdit::focusOutEvent(event);
    // Expanded again because without write-back the field still holds the alias: if one alias
    // stands for two addresses, the field shows the alias while receivers get both addresses.
    const QString after = expandedAddresses(text());
    if (after != before)
        emit addressesChanged(after);
}

ChangeButton::ChangeButton(bool small, QWidget *parent) : QPushButton(parent)
{
    if (small) {
        setText(QStringLiteral("..."));
        // The side is the text width plus 12 pixels: dots 9 pixels wide give a 21 by 21 button.
        const int side = fontMetrics().horizontalAdvance(QStringLiteral("...")) + 12;
        setFixedSize(side, side);
    } else {
        setText(QCoreApplication::translate("ChangeButton", "Change..."));
        setFixedSize(sizeHint());
    }
}

AddressEdit::AddressEdit(const QString &caption, const QString &text, QWidget *parent)
    : AddressEdit(true, false, false, caption, text, parent)
{
}

AddressEdit::AddressEdit(bool writeBack, bool smallButton, bool bareAddresses,
                         const QString &caption, const QString &text, QWidget *parent)
    : QWidget(parent), m_caption(caption), m_bareAddresses(bareAddresses)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new AddressLineEdit(writeBack, text, this);
    auto *button = new ChangeButton(smallButton, this);
    layout->addWidget(m_edit);
    layout->addWidget(button);
    connect(m_edit, &AddressLineEdit::addressesChanged, this, &AddressEdit::addressesChanged);
    connect(button, &QPushButton::clicked, this, &AddressEdit::slotSelectAddresses);
}

QString AddressEdit::expandedText(bool writeBack)
{
    return m_edit->tidyAddresses(writeBack);
}

void AddressEdit::forwardTextChanges()
{
    // Each call adds another connection, and with it another report per edit.
    connect(m_edit, &QLineEdit::textChanged, this, &AddressEdit::addressesChanged);
}

void AddressEdit::setFocus()
{
    m_edit->setFocus();
}

void AddressEdit::slotSelectAddresses()
{
    if (!pickerFactory())
        return;
    // The picker starts from the expanded list while the field itself stays as typed until a
    // choice comes back through the callback.
    pickerFactory()(m_caption, m_edit->tidyAddresses(false), m_bareAddresses, this,
                    [this](const QString &addresses) { slotAddressesChanged(addresses); });
}

void AddressEdit::slotAddressesChanged(const QString &addresses)
{
    m_edit->setText(addresses);
    // setText reports nothing when the text is unchanged, so this emit makes sure that a confirmed
    // choice is reported.
    emit addressesChanged(addresses);
}
