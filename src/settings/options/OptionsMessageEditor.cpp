// The "Message Editor" page: the composer's font, character set, rich
// text, wrapping, quoting, draft autosaving and spelling language.

#include "settings/ConfigDialog.h"

#include "composer/Spell.h"
#include "message/Charsets.h"
#include "settings/options/ConfigNotices.h"
#include "widgets/CharsetMenu.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQGroupBox.h"
#include "widgets/kQPopupMenu.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCodec>

#include <memory>

// Builds the composer settings and handles the two values picked through a button rather than
// typed. m_charset and m_language hold the pending choices: the build method loads them, the
// button slots change them together with their read-only fields, and the two apply methods write
// them, so a pick alone stores nothing. Building must come first, since the slots and apply
// methods work on what it set up.
void ConfigDialog::buildMessageEditorPage()
{
    QBoxLayout *page = addPage(tr("Message Editor"), 50);
    m_charset = configInt(Cfg::CharacterSet);
    m_language = configDictionaryLanguage();

    auto *format = new kQGroupBox(tr("Compose Format"));
    FontEdit *sendFont = fontField(Cfg::SendFont, format);
    addRow(format, {{buddyLabel(tr("Default &font:"), sendFont, format), 0}, {sendFont, 1}});
    m_charsetField = new QLineEdit(charsetName(m_charset), format);
    // Read-only, so typing can't make the text differ from m_charset; the button's slot changes
    // both together.
    m_charsetField->setReadOnly(true);
    // None chosen: the composer takes the system's character set.
    const QTextCodec *system = QTextCodec::codecForLocale();
    // A placeholder shows only while the field is empty. 4 is the registered number of ISO 8859-1,
    // used if Qt has no codec for the locale.
    m_charsetField->setPlaceholderText(charsetName(system ? system->mibEnum() : 4));
    auto *charsetButton = new QPushButton(tr("&Change..."), format);
    connect(charsetButton, &QPushButton::clicked, this, &ConfigDialog::slotCharSetButtonPressed);
    addRow(format,
           {{new QLabel(tr("Default character set:"), format), 0},
            {m_charsetField, 0},
            {charsetButton, 0}});
    addCheckBox(format, tr("Use rich text (HTML) for sending &mail"), Cfg::SendRichTextMail);
    addCheckBox(format, tr("Use rich text (HTML) for sending &news"), Cfg::SendRichTextNews);
    addCheckBox(format, tr("Automatically &word wrap text"), Cfg::SendWrapText);
    addSpinRow(format, tr("Wrap text &at:"), Cfg::SendWrapWidth, 1, 10000, 1, tr("characters"), 1,
               2);
    page->addWidget(format);

    auto *quoting = new kQGroupBox(tr("Message Quoting"));
    addCheckBox(quoting, tr("&Enable quoting of original message in replies"), Cfg::QuoteText);
    addCheckBox(quoting, tr("&Quote signatures"), Cfg::QuoteSigs);
    addCheckBox(quoting, tr("W&rap quoted text"), Cfg::AutoWrapCompose);
    addCheckBox(quoting, tr("Spell chec&k quoted text"), Cfg::SpellCheckQuotedText);
    addTextRow(quoting, tr("Prefi&x each quoted line with:"), Cfg::QuotePrefix,
               configQuotePrefix());
    addTextRow(quoting, tr("Precede personal replies with a&ttribution:"),
               Cfg::AttributionTextPersonal, configAttributionTextPersonal());
    addTextRow(quoting, tr("Precede group replies with attri&bution:"), Cfg::AttributionText,
               configAttributionText());
    page->addWidget(quoting);

    auto *options = new kQGroupBox(tr("Options"));
    const int interval = configInt(Cfg::SendAutoSaveInterval);
    m_autoSave
            = new QCheckBox(tr("Automatically save a &draft of edited messages every:"), options);
    // An interval of 0 means that autosaving is off; 300, for example, checks the box.
    m_autoSave->setChecked(interval != 0);
    // The range starts at 1, so the spin box can't show a stored 0; the check box alone says that
    // saving is off.
    m_autoSaveInterval = spinBox(Cfg::SendAutoSaveInterval, 1, 10000, 1, options);
    m_autoSaveInterval->setEnabled(m_autoSave->isChecked());
    // Connected last, so the setChecked above doesn't reach the slot.
    connect(m_autoSave, &QCheckBox::toggled, this, &ConfigDialog::slotAutoSaveClicked);
    addRow(options, {{m_autoSave, 0}, {m_autoSaveInterval, 1}, {new QLabel(tr("seconds")), 2}});
    m_languageField = new QLineEdit(spellLanguageName(m_language), options);
    m_languageField->setReadOnly(true);
    auto *languageButton = new QPushButton(tr("C&hange..."), options);
    connect(languageButton, &QPushButton::clicked, this, &ConfigDialog::slotLanguageButtonPressed);
    addRow(options,
           {{new QLabel(tr("Language to use for spell checking:"), options), 0},
            {m_languageField, 0},
            {languageButton, 0}});
    page->addWidget(options);
}

void ConfigDialog::slotCharSetButtonPressed()
{
    // The pointer owns the menu and deletes it on return, so menus don't pile up over repeated
    // presses.
    std::unique_ptr<kQPopupMenu> menu(buildCharsetMenu(nullptr, m_charset, this));
    const int chosen = menu->exec(QCursor::pos());
    // A result of 0 or less leaves both the pending character set and the field as they were.
    if (chosen > 0) {
        m_charset = chosen;
        m_charsetField->setText(charsetName(m_charset));
    }
}

void ConfigDialog::slotLanguageButtonPressed()
{
    // The result is taken without a test, unlike the character set, so whatever the function
    // returns becomes the pending language.
    m_language = chooseDictionaryLanguage(m_language);
    m_languageField->setText(spellLanguageName(m_language));
}

void ConfigDialog::applyMessageEditor()
{
    setConfigInt(Cfg::CharacterSet, m_charset);
}

// Compares with the raw stored string, while m_language was loaded through
// configDictionaryLanguage. Where these two differ at the start, the first call writes even if no
// language was picked.
void ConfigDialog::applyDictionaryLanguage()
{
    // Choosing the language in use again changes nothing: no write, and the
    // spelling checker keeps what it has loaded.
    if (m_language == configString(Cfg::DictionaryLanguage))
        return;
    // Stored before the notice goes out, so a reload that reads the option finds the new language.
    setConfigString(Cfg::DictionaryLanguage, m_language);
    sendConfigNotice(configNotices().reloadSpellingDictionary);
}
