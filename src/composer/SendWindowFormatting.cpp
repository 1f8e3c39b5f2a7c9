// The compose window's rich text: character and paragraph formatting with
// the buttons that follow the cursor, the switch between rich and plain
// text, word wrap and the text that goes out, the three attachment
// encodings, the character set and the spelling check.
#include "composer/SendWindow.h"

#include "app/Config.h"
#include "outgoing/OutgoingText.h"
#include "composer/SendWindowTextEdit.h"
#include "composer/SpellChecker.h"
#include "viewer/MessageHighlighter.h"
#include "widgets/CharsetMenu.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolBar>

namespace {

// The ten entries that only rich text offers.
const char *const formattingActions[] = {"Bold",          "Italic",       "Underline",
                                         "Colour",        "LeftJustify",  "CentreJustify",
                                         "RightJustify",  "Justified",    "BulletList",
                                         "NumberList"};

QIcon colourIcon(const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// For the entries connected through toggled, whose slots must not run.
void setCheckedQuietly(QAction *action, bool on)
{
    if (action && action->isChecked() != on) {
        const QSignalBlocker blocker(action);
        action->setChecked(on);
    }
}

// For the entries connected through triggered (their own or their group's),
// which a check change does not run. Not blocked: an exclusive group
// unchecks the others through the action's signals.
void checkEntry(QAction *action, bool on)
{
    if (action)
        action->setChecked(on);
}

// MIME off and one of the two line encodings chosen, the entries showing it.
void chooseLineEncoding(SendWindow *window, OutgoingMessage &data, bool yEnc)
{
    data.useMime = false;
    data.useYEnc = yEnc;
    setCheckedQuietly(window->action(QStringLiteral("UseMIME")), false);
    setCheckedQuietly(window->action(QStringLiteral("UseUU")), !yEnc);
    setCheckedQuietly(window->action(QStringLiteral("UseYEnc")), yEnc);
}

// The paragraphs the cursor's selection touches (the cursor's own one
// without a selection) made items of one new list of that style.
void listParagraphs(QTextEdit *editor, QTextListFormat::Style style)
{
    QTextCursor cursor = editor->textCursor();
    QTextDocument *document = editor->document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    cursor.beginEditBlock();
    QTextCursor start(first);
    QTextListFormat format;
    format.setStyle(style);
    QTextList *list = start.createList(format);
    for (QTextBlock block = first.next(); list && block.isValid() && block.position() <= last.position();
         block = block.next()) {
        if (block.textList() != list)
            list->add(block);
    }
    cursor.endEditBlock();
}

} // namespace

QFont SendWindow::composeFont()
{
    QFont font;
    if (!font.fromString(configString(Cfg::SendFont)))
        font = QFont(QStringLiteral("Courier New"), 8);
    return font;
}

void SendWindow::connectBodyEditorCommands()
{
    slotRichText(m_message.richText);
    connect(m_bodyEditor, &QTextEdit::currentCharFormatChanged, this,
            &SendWindow::updateFormatButtons);
    connect(m_bodyEditor, &QTextEdit::cursorPositionChanged, this,
            &SendWindow::updateFormatButtons);
    connect(m_bodyEditor, &QTextEdit::textChanged, this, &SendWindow::updateFormatButtons);
    updateFormatButtons();

    // The spelling entries stand in the Message menu.
    if (m_spellCheckAction) {
        m_spellCheckAction->setEnabled(true);
        connect(m_spellCheckAction, &QAction::triggered, this, &SendWindow::slotSpellCheck);
    }
    if (QAction *fromCursor = action(QStringLiteral("SpellCheckFromCursor"))) {
        fromCursor->setEnabled(true);
        connect(fromCursor, &QAction::triggered, this, &SendWindow::slotSpellCheckCursor);
    }
}

// ---- Character and paragraph formatting ----

void SendWindow::slotTextBold()
{
    const QAction *bold = action(QStringLiteral("Bold"));
    if (m_bodyEditor && bold)
        m_bodyEditor->setFontWeight(bold->isChecked() ? QFont::Bold : QFont::Normal);
}

void SendWindow::slotTextItalic()
{
    const QAction *italic = action(QStringLiteral("Italic"));
    if (m_bodyEditor && italic)
        m_bodyEditor->setFontItalic(italic->isChecked());
}

void SendWindow::slotTextUnderline()
{
    const QAction *underline = action(QStringLiteral("Underline"));
    if (m_bodyEditor && underline)
        m_bodyEditor->setFontUnderline(underline->isChecked());
}

void SendWindow::slotTextColour()
{
    if (!m_bodyEditor)
        return;
    QColorDialog dialog(m_bodyEditor->textColor(), this);
    ++m_busy;
    const int answer = dialog.exec();
    --m_busy;
    const QColor colour = dialog.selectedColor();
    if (answer != QDialog::Accepted || !colour.isValid())
        return;
    m_bodyEditor->setTextColor(colour);
    if (QAction *action = this->action(QStringLiteral("Colour")))
        action->setIcon(colourIcon(colour));
}

void SendWindow::slotTextAlign(QAction *chosen)
{
    if (!m_bodyEditor || !chosen)
        return;
    const QList<std::pair<const char *, Qt::Alignment>> alignments = {
            {"LeftJustify", Qt::AlignLeft | Qt::AlignAbsolute},
            {"CentreJustify", Qt::AlignHCenter},
            {"RightJustify", Qt::AlignRight | Qt::AlignAbsolute},
            {"Justified", Qt::AlignJustify}};
    for (const auto &[name, alignment] : alignments) {
        if (chosen == action(QLatin1String(name)))
            m_bodyEditor->setAlignment(alignment);
    }
}

void SendWindow::slotBulletedList()
{
    if (!m_bodyEditor)
        return;
    listParagraphs(m_bodyEditor, QTextListFormat::ListDisc);
    m_bodyEditor->viewport()->setFocus();
}

void SendWindow::slotNumberedList()
{
    if (!m_bodyEditor)
        return;
    listParagraphs(m_bodyEditor, QTextListFormat::ListDecimal);
    m_bodyEditor->viewport()->setFocus();
}

void SendWindow::updateFormatButtons()
{
    if (!m_bodyEditor)
        return;
    const QTextCursor cursor = m_bodyEditor->textCursor();
    const Qt::Alignment alignment = cursor.blockFormat().alignment();
    const QTextCharFormat format = cursor.charFormat();
    // What the format leaves unset comes from the document's own font.
    const QFont font = format.font().resolve(m_bodyEditor->document()->defaultFont());
    if (m_fontFamilyBox)
        m_fontFamilyBox->setEditText(font.family());
    if (m_fontSizeBox)
        m_fontSizeBox->setEditText(QString::number(font.pointSizeF(), 'g', 6));
    checkEntry(action(QStringLiteral("Bold")), format.fontWeight() >= QFont::DemiBold);
    checkEntry(action(QStringLiteral("Italic")), format.fontItalic());
    checkEntry(action(QStringLiteral("Underline")), format.fontUnderline());
    if (QAction *colourAction = action(QStringLiteral("Colour"))) {
        const QColor colour = format.foreground().style() == Qt::NoBrush
                ? m_bodyEditor->viewport()->palette().color(m_bodyEditor->viewport()->foregroundRole())
                : format.foreground().color();
        // A new icon only for a new colour: this runs at every keystroke.
        if (colourAction->property("iconColour").value<QColor>() != colour) {
            colourAction->setProperty("iconColour", colour);
            colourAction->setIcon(colourIcon(colour));
        }
    }
    const char *aligned = nullptr;
    if (alignment & Qt::AlignLeft)
        aligned = "LeftJustify";
    else if (alignment & Qt::AlignHCenter)
        aligned = "CentreJustify";
    else if (alignment & Qt::AlignRight)
        aligned = "RightJustify";
    else if (alignment & Qt::AlignJustify)
        aligned = "Justified";
    if (aligned)
        checkEntry(action(QLatin1String(aligned)), true);
}

// ---- Text mode and wrapping ----

void SendWindow::slotRichText(bool on)
{
    const bool changed = on != m_message.richText;
    m_message.richText = on;
    if (m_bodyEditor) {
        if (MessageHighlighter *highlighter = m_bodyEditor->highlighter()) {
            const bool colouring = !on && configBool(Cfg::ReadUseColouring);
            if (highlighter->isEnabled() != colouring)
                highlighter->setEnabled(colouring);
        }
        // An editor that never held rich text has no formatting to drop:
        // a window opened in plain text is not filled twice.
        const bool mayHoldFormatting = m_bodyEditor->acceptRichText()
                || m_bodyEditor->contentIsHtml();
        m_bodyEditor->setAcceptRichText(on);
        if (!on && mayHoldFormatting) {
            const QString text = m_bodyEditor->toPlainText();
            m_bodyEditor->clear();
            m_bodyEditor->setFont(composeFont());
            m_bodyEditor->setPlainText(text);
        }
    }
    for (const char *name : formattingActions) {
        if (QAction *entry = action(QLatin1String(name)))
            entry->setEnabled(on);
    }
    for (QComboBox *box : {m_fontFamilyBox, m_fontSizeBox}) {
        if (box)
            box->setEnabled(on);
    }
    if (m_formattingToolbarAction) {
        m_formattingToolbarAction->setEnabled(on);
        m_formattingToolbarAction->setChecked(on);
    }
    if (QAction *rewrap = action(QStringLiteral("RewrapParagraph")))
        rewrap->setEnabled(!on);
    // Called from elsewhere than the menu entry, the entry follows.
    setCheckedQuietly(action(QStringLiteral("UseHTML")), on);
    if (changed)
        setModified(true);
}

void SendWindow::slotWordWrap(bool on)
{
    m_message.wrapText = on;
    setCheckedQuietly(action(QStringLiteral("WordWrap")), on);
    if (!m_bodyEditor)
        return;
    m_bodyEditor->setWordWrapMode(on ? QTextOption::WordWrap : QTextOption::NoWrap);
    m_bodyEditor->setLineWrapMode(on ? QTextEdit::FixedColumnWidth : QTextEdit::NoWrap);
    m_bodyEditor->setLineWrapColumnOrWidth(m_message.wrapColumn);
}

QString SendWindow::messageText() const
{
    if (!m_bodyEditor)
        return m_message.bodyText;
    if (m_message.richText)
        return m_bodyEditor->toHtml();
    const QString text = m_bodyEditor->toPlainText();
    if (!m_message.wrapText)
        return text;
    // What the editor shows broken at the column goes out broken there;
    // hardWrap ends the last line too, which the text itself may not.
    QString wrapped = hardWrap(text, m_message.wrapColumn);
    wrapped.chop(1);
    return wrapped;
}

// ---- Attachment encoding: one choice of three ----

void SendWindow::slotMIME(bool on)
{
    if (m_encodingGuard)
        return;
    m_encodingGuard = true;
    if (on) {
        m_message.useMime = true;
        setCheckedQuietly(action(QStringLiteral("UseUU")), false);
        setCheckedQuietly(action(QStringLiteral("UseYEnc")), false);
    } else {
        // Back to the line encoding chosen before.
        chooseLineEncoding(this, m_message, m_message.useYEnc);
    }
    m_encodingGuard = false;
}

void SendWindow::slotUUEnc(bool on)
{
    if (m_encodingGuard)
        return;
    m_encodingGuard = true;
    // Unchecking uuencoding leaves yEnc as the choice.
    chooseLineEncoding(this, m_message, !on);
    m_encodingGuard = false;
}

void SendWindow::slotYEnc(bool on)
{
    if (m_encodingGuard)
        return;
    m_encodingGuard = true;
    // Unchecking yEnc leaves uuencoding as the choice.
    chooseLineEncoding(this, m_message, on);
    m_encodingGuard = false;
}

// ---- Character set ----

void SendWindow::slotAboutToShowCharacterSetMenu()
{
    if (m_charsetMenu)
        (void)buildCharsetMenu(m_charsetMenu, m_message.charsetMib, this);
}

void SendWindow::slotCharacterSetSelected(int mib)
{
    m_message.charsetMib = mib;
    updateTitle();
}

// ---- Spelling ----

void SendWindow::slotSpellCheck()
{
    if (m_bodyEditor)
        (void)checkSpelling(m_bodyEditor, false);
}

void SendWindow::slotSpellCheckCursor()
{
    if (m_bodyEditor)
        (void)checkSpelling(m_bodyEditor, true);
}
