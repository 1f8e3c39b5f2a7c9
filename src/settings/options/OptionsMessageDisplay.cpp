// The "Message Display" page: how the message viewers show text, and how
// messages print.

#include "settings/ConfigDialog.h"

#include "widgets/ChooserFields.h"
#include "widgets/kQGroupBox.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>

// Fills three boxes from the stored options. The read font, word wrap and the colouring settings
// report changes to slotDisplaySettingsChanged, while the image switches and the printing settings
// aren't connected to it. Printing has one dependent field, its text font, which starts out usable
// only if its check box is set. The letters marked with & are all different on this page; a
// repeated one would make the shortcut ambiguous, and Qt then moves the focus instead of clicking.
void ConfigDialog::buildMessageDisplayPage()
{
    QBoxLayout *page = addPage(tr("Message Display"), 10);

    auto *display = new kQGroupBox(tr("Message Display"));
    FontEdit *readFont = fontField(Cfg::ReadFont, display);
    connect(readFont, &FontEdit::fontChanged, this, &ConfigDialog::slotDisplaySettingsChanged);
    addRow(display, {{buddyLabel(tr("&Default font:"), readFont, display), 0}, {readFont, 1}});
    addCheckBox(display, tr("Don't display &rich text (HTML) if plain text available"),
                Cfg::DisplayPlainText);
    addCheckBox(display, tr("Don't display any &images in messages"), Cfg::DisableImageDisplay);
    addCheckBox(display, tr("Don't display images that need &fetching"), Cfg::DisableImageFetches);
    QCheckBox *wrap
            = addCheckBox(display, tr("Automatically &word wrap plain text"), Cfg::ReadWrapText);
    // Connected after the helper has loaded the stored state, so filling the page sends no toggled
    // to the slot.
    connect(wrap, &QCheckBox::toggled, this, &ConfigDialog::slotDisplaySettingsChanged);
    page->addWidget(display);

    auto *colouring = new kQGroupBox(tr("Message Colouring"));
    QCheckBox *useColouring = addCheckBox(
            colouring, tr("Enable &colouring when displaying messages"), Cfg::ReadUseColouring);
    connect(useColouring, &QCheckBox::toggled, this, &ConfigDialog::slotDisplaySettingsChanged);
    // The slot is passed along with the table, so that one function hears of changes to each of
    // these colours.
    addColourGrid(colouring,
                  {{QT_TR_NOOP("&Text colour:"), Cfg::ReadColourFG},
                   {QT_TR_NOOP("&Background colour:"), Cfg::ReadColourBG},
                   {QT_TR_NOOP("&URL colour:"), Cfg::ReadColourURL},
                   {QT_TR_NOOP("&Signature colour:"), Cfg::ReadColourSig},
                   {QT_TR_NOOP("First level &quoting:"), Cfg::ReadColourQ1},
                   {QT_TR_NOOP("S&econd level quoting:"), Cfg::ReadColourQ2},
                   {QT_TR_NOOP("T&hird level quoting:"), Cfg::ReadColourQ3},
                   {QT_TR_NOOP("F&ourth level quoting:"), Cfg::ReadColourQ4}},
                  &ConfigDialog::slotDisplaySettingsChanged);
    page->addWidget(colouring);

    auto *printing = new kQGroupBox(tr("Printing"));
    m_overridePrinterFont = addCheckBox(printing, tr("Use &alternative font when printing:"),
                                        Cfg::OverridePrinterFont);
    connect(m_overridePrinterFont, &QCheckBox::clicked, this,
            &ConfigDialog::slotOverridePrinterFontClicked);
    m_printerFont = fontField(Cfg::PrinterFont, printing);
    // Sets the starting state only; later clicks go to slotOverridePrinterFontClicked.
    m_printerFont->setEnabled(m_overridePrinterFont->isChecked());
    printing->addWidget(m_printerFont);
    // The header font doesn't depend on the check box above and starts out enabled whatever that
    // says.
    FontEdit *headerFont = fontField(Cfg::PrinterHeaderFont, printing);
    addRow(printing,
           {{buddyLabel(tr("Message header fo&nt:"), headerFont, printing), 0}, {headerFont, 1}});
    addCheckBox(printing, tr("Enable co&louring when printing"), Cfg::PrintUseColouring);
    page->addWidget(printing);
}
