/*
 * Walks the text of a QTextEdit with a cursor of its own, one word per round of checkNext(), until
 * the spelling engine rejects a word; that word is then selected in the editor and the dialog
 * waits. The button slots change the text or the engine's word lists and call checkNext() again,
 * so the walk resumes wherever m_cursor was left. start() has to place the cursor before the first
 * round. checkSpelling() keeps that order: it loads the dictionaries, looks for a visible checker
 * of the same editor, and only then makes and starts a new one.
 */
#include "composer/SpellChecker.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "composer/Spell.h"
#include "widgets/kQTreeWidget.h"
#include "widgets/kQWaitCursor.h"
#include "widgets/kQWindowLine.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// What is checked at all: letters with inner apostrophes or hyphens, or
// initials with dots. Words with digits or letters outside A to Z are
// left alone.
const QRegularExpression &wordPattern()
{
    // The anchors make the pattern cover the whole selection: "don't" fits the first branch and
    // "U.S." the second, while "abc1" fails instead of matching on its "abc".
    static const QRegularExpression pattern(
            uR"(\A(?:(?:[A-Za-z]+(?:['\-][A-Za-z]+)*)|(?:(?:[A-Za-z]\.)+))\z)"_s);
    return pattern;
}

UrlSpanFinder &urlSpanFinder()
{
    static UrlSpanFinder finder;
    return finder;
}

} // namespace

SpellChecker::SpellChecker(QTextEdit *editor) : kQDialog(editor), m_editor(editor)
{
    setWindowTitle(tr("Check Spelling"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);

    m_replacement = new QLineEdit(this);
    m_suggestions = new kQTreeWidget(this);
    m_suggestions->addColumn(tr("Suggestions"), 300);
    // Unsorted, the list keeps the order in which the engine returned its suggestions.
    m_suggestions->setSortingEnabled(false);
    m_suggestions->setAllColumnsShowFocus(true);
    m_suggestions->setRootIsDecorated(false);
    m_suggestions->setSelectionMode(QAbstractItemView::SingleSelection);
    m_suggestions->setMinimumWidth(300);
    // The one column fills the list, so no horizontal scroll bar shows
    // under short words.
    m_suggestions->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_suggestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *words = new QVBoxLayout;
    words->addWidget(m_replacement);
    words->addWidget(m_suggestions);
    row->addLayout(words);

    auto *buttons = new QVBoxLayout;
    auto *replace = new QPushButton(tr("&Replace"), this);
    auto *replaceAll = new QPushButton(tr("Replace &All"), this);
    auto *ignore = new QPushButton(tr("&Ignore"), this);
    auto *add = new QPushButton(tr("A&dd"), this);
    for (QPushButton *button : {replace, replaceAll, ignore, add}) {
        // Only Close takes Return: the buttons act on the text.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row);

    layout->addWidget(new kQWindowLine(this));
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    auto *close = new QPushButton(tr("Close"), this);
    close->setDefault(true);
    closeRow->addWidget(close);
    layout->addLayout(closeRow);

    connect(add, &QPushButton::clicked, this, &SpellChecker::slotAdd);
    connect(replace, &QPushButton::clicked, this, qOverload<>(&SpellChecker::slotReplace));
    connect(replaceAll, &QPushButton::clicked, this, &SpellChecker::slotReplaceAll);
    connect(ignore, &QPushButton::clicked, this, &SpellChecker::slotIgnore);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The item itself is not used for the replacement: the first click of the double click has
    // already copied its text into the field through slotSelect().
    connect(m_suggestions, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { slotReplace(item); });
    connect(m_suggestions, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { slotSelect(item); });

    m_checkQuoted = configBool(Cfg::SpellCheckQuotedText);
    m_quotePrefix = configString(Cfg::QuotePrefix);
    // Moving this cursor leaves the user's caret alone; the caret follows only when checkNext()
    // hands the cursor to setTextCursor().
    m_cursor = QTextCursor(editor->document());
    Spell::registerChecker(this);
}

SpellChecker::~SpellChecker()
{
    // The Close button ends the check without passing through finish(), so the same clean-up is
    // done here; after finish() it simply runs a second time.
    Spell::forgetIgnoredWords();
    Spell::forgetReplacements();
    (void)Spell::saveUserWords();
    Spell::unregisterChecker(this);
}

void SpellChecker::start(bool fromCursor)
{
    // Tells advance() to look at the word under the start position rather than step past it.
    m_firstStep = true;
    if (fromCursor)
        m_cursor.setPosition(m_editor->textCursor().position());
    else
        m_cursor.movePosition(QTextCursor::Start);
    checkNext();
}

void SpellChecker::advance()
{
    const int before = m_cursor.position();
    if (m_firstStep) {
        m_firstStep = false;
        // A caret inside "hel|lo" goes back to the "h", so the word is checked whole. The loop
        // below then passes spaces and punctuation until a letter or the end of the text.
        m_cursor.movePosition(QTextCursor::StartOfWord);
        QTextDocument *document = m_editor->document();
        while (!m_cursor.atEnd() && !document->characterAt(m_cursor.position()).isLetter())
            m_cursor.movePosition(QTextCursor::NextCharacter);
        return;
    }
    m_cursor.movePosition(QTextCursor::NextWord);
    // Qt's word movement can stand still at the end of a paragraph; one
    // character on keeps the walk going.
    if (m_cursor.position() <= before && !m_cursor.atEnd())
        m_cursor.movePosition(QTextCursor::NextCharacter);
}

void SpellChecker::selectWord()
{
    // Drops the old anchor, so that the new selection starts exactly where advance() stopped.
    m_cursor.clearSelection();
    m_cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    // Qt ends a word at an apostrophe; "don't" is one word here. A hyphen
    // still ends it.
    QTextDocument *document = m_editor->document();
    // The count includes the final paragraph separator: a text of just "don't" counts 6, which
    // makes 5 the last position the cursor can take.
    const int end = document->characterCount() - 1;
    for (;;) {
        const int pos = m_cursor.position();
        if (pos >= end)
            break;
        const QChar next = document->characterAt(pos);
        if (next.isLetter()) {
            m_cursor.setPosition(pos + 1, QTextCursor::KeepAnchor);
        } else if (next == u'\'' && pos + 1 < end && document->characterAt(pos + 1).isLetter()) {
            // Takes the apostrophe and the letter after it together. In "don't", from position 3
            // the selection grows to 5; in "dogs' " no letter follows, so the apostrophe stays
            // outside.
            m_cursor.setPosition(pos + 2, QTextCursor::KeepAnchor);
        } else {
            break;
        }
    }
}

bool SpellChecker::skippedHere()
{
    const QTextBlock block = m_cursor.block();
    // The number alone would not do: a replacement within the paragraph shifts the URL positions
    // behind it, and the changed revision forces a new scan.
    if (block.blockNumber() != m_blockNumber || block.revision() != m_blockRevision) {
        m_blockNumber = block.blockNumber();
        m_blockRevision = block.revision();
        const QString text = block.text();
        // Every text starts with an empty string, so without the isEmpty() test an empty prefix
        // would mark every paragraph as quoted.
        m_blockQuoted = !m_checkQuoted && !m_quotePrefix.isEmpty()
                && text.startsWith(m_quotePrefix, Qt::CaseSensitive);
        m_blockUrls.clear();
        if (!m_blockQuoted && urlSpanFinder())
            m_blockUrls = urlSpanFinder()(text);
    }
    if (m_blockQuoted)
        return true;
    // Spans count from the start of the paragraph and exclude their end: a span from 4 to 20 skips
    // words starting at 4 or 19, but not at 20.
    const int pos = m_cursor.positionInBlock();
    for (const auto &[start, end] : std::as_const(m_blockUrls)) {
        if (pos >= start && pos < end)
            return true;
        // The spans come in order, so once one starts behind the word no later one can contain it.
        if (start > pos)
            break;
    }
    return false;
}

void SpellChecker::checkNext()
{
    kQWaitCursor busy;
    while (!m_cursor.atEnd()) {
        advance();
        if (skippedHere())
            continue;
        selectWord();
        const QString word = m_cursor.selectedText();
        if (word.isEmpty() || !wordPattern().match(word).hasMatch()) {
            // What was selected may be an opening bracket or quote mark
            // directly before a word: the next step starts from its start,
            // or that word would be stepped over unchecked.
            m_cursor.setPosition(m_cursor.selectionStart());
            continue;
        }
        // Must be set before replaceWord(), which takes the capitals from it; slotReplaceAll()
        // later uses it as the word to remember.
        m_currentWord = word;
        // Remembered replacements are looked up before the dictionary, so "Replace All" also holds
        // for a word the dictionary accepts. The insertion leaves the cursor behind the new text,
        // so the replacement is not checked in its turn.
        const QString replacement = Spell::replacementFor(word);
        if (!replacement.isEmpty()) {
            replaceWord(replacement);
            continue;
        }
        if (Spell::isCorrect(word))
            continue;

        m_replacement->setText(word);
        m_suggestions->clear();
        // Shows the word selected in the editor. m_cursor keeps the same selection, which the
        // replace slots rely on when they call replaceWord().
        m_editor->setTextCursor(m_cursor);
        const QStringList suggestions = Spell::suggestions(word);
        QList<QTreeWidgetItem *> items;
        items.reserve(suggestions.size());
        for (const QString &suggestion : suggestions)
            items.append(new QTreeWidgetItem(QStringList{suggestion}));
        m_suggestions->addTopLevelItems(items);
        // The wait cursor goes before the dialog appears, since from here on the user has to act.
        busy.restore();
        show();
        raise();
        return;
    }
    busy.restore();
    finish();
}

void SpellChecker::finish()
{
    Spell::forgetIgnoredWords();
    Spell::forgetReplacements();
    (void)Spell::saveUserWords();
    QTextEdit *editor = m_editor;
    // Closing schedules the deletion; the box below may run the event loop
    // that carries it out, so nothing of this object is touched after.
    accept();
    showInformation(tr("Spell check complete"), editor);
}

// Needs m_cursor to have the word selected and m_currentWord to hold it as written. With the
// replacement "the", "TEH" becomes "THE", "Teh" becomes "The" and "teh" becomes "the".
void SpellChecker::replaceWord(const QString &replacement)
{
    QString text = replacement;
    if (!m_currentWord.isEmpty() && m_currentWord == m_currentWord.toUpper()) {
        text = text.toUpper();
    } else if (!m_currentWord.isEmpty() && m_currentWord.at(0).isUpper() && !text.isEmpty()) {
        text[0] = text.at(0).toUpper();
    }
    // An empty replacement deletes the word; the spaces around it stay.
    if (text.isEmpty())
        m_cursor.removeSelectedText();
    else
        m_cursor.insertText(text);
}

void SpellChecker::slotAdd()
{
    // Reads the field and not m_currentWord, so a word corrected there is added in its corrected
    // form. The text in the editor is left unchanged.
    const QString text = m_replacement->text().trimmed();
    if (!text.isEmpty())
        Spell::addUserWord(text);
    checkNext();
}

void SpellChecker::slotIgnore()
{
    const QString text = m_replacement->text().trimmed();
    if (!text.isEmpty())
        Spell::ignoreWord(text);
    checkNext();
}

void SpellChecker::slotReplace(QTreeWidgetItem *)
{
    slotReplace();
}

void SpellChecker::slotReplace()
{
    replaceWord(m_replacement->text());
    checkNext();
}

void SpellChecker::slotReplaceAll()
{
    const QString text = m_replacement->text();
    // checkNext() takes an empty replacement to mean that none is remembered, so a blank field
    // acts on this one occurrence only.
    if (!text.trimmed().isEmpty())
        Spell::addReplaceAll(m_currentWord, text);
    replaceWord(text);
    checkNext();
}

void SpellChecker::slotSelect(QTreeWidgetItem *item)
{
    if (item)
        m_replacement->setText(item->text(0));
}

void SpellChecker::slotSelect()
{
    // With no current item this passes null, which the other overload ignores.
    slotSelect(m_suggestions->currentItem());
}

bool checkSpelling(QTextEdit *editor, bool fromCursor)
{
    if (!editor)
        return false;
    if (!Spell::loadDictionaries()) {
        showInformation(QCoreApplication::translate("SpellChecker",
                                                    "There are no spelling dictionaries loaded"),
                        editor);
        return false;
    }
    for (SpellChecker *open : Spell::openCheckers()) {
        // A checker that is hidden is passed over here, whereas isSpellCheckerOpen() counts it as
        // well.
        if (open->editor() == editor && open->isVisible()) {
            open->raise();
            return true;
        }
    }
    auto *checker = new SpellChecker(editor);
    // The whole check may end inside this call, and the box shown by finish() may let the checker
    // be deleted, so the pointer must not be used afterwards.
    checker->start(fromCursor);
    return true;
}

bool isSpellCheckerOpen(const QTextEdit *editor)
{
    for (SpellChecker *open : Spell::openCheckers()) {
        if (open->editor() == editor)
            return true;
    }
    return false;
}

void setSpellCheckUrlFinder(UrlSpanFinder finder)
{
    urlSpanFinder() = std::move(finder);
}
