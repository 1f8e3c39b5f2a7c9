#pragma once

#include "widgets/kQDialog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTextCursor>

#include <functional>

class QLineEdit;
class QTextEdit;
class QTreeWidgetItem;
class kQTreeWidget;

// "Check Spelling": walks the text of an editor word by word from a start
// position and stops at each word the spelling engine does not know, with
// the engine's suggestions beside it. It is made hidden and shows itself
// only when it finds a misspelt word; a text without one ends with "Spell
// check complete" alone.
//
// Its parent is the editor it checks, so it dies with it. It is modal and
// deletes itself when closed; when it dies the words ignored and the
// replacements remembered during the check are forgotten and the user's
// words are saved.
class SpellChecker : public kQDialog
{
    Q_OBJECT
public:
    explicit SpellChecker(QTextEdit *editor);
    ~SpellChecker() override;

    QTextEdit *editor() const { return m_editor; }
    // The misspelt word under examination, exactly as written.
    const QString &currentWord() const { return m_currentWord; }
    QLineEdit *replacementEdit() const { return m_replacement; }
    kQTreeWidget *suggestionList() const { return m_suggestions; }

    // Where the walk starts: the editor's caret (the whole word under it is
    // checked first) or the start of the text.
    void start(bool fromCursor);
    // Moves on to the next misspelt word and shows it, or ends the check
    // when the text has no more.
    void checkNext();

public slots:
    void slotAdd();
    void slotIgnore();
    void slotReplace(QTreeWidgetItem *item);
    void slotReplace();
    void slotReplaceAll();
    void slotSelect(QTreeWidgetItem *item);
    void slotSelect();

private:
    // Moves the cursor to the start of the next word to look at.
    void advance();
    // Extends the cursor's selection over the word that starts there.
    void selectWord();
    // Replaces the selected word, keeping its case: all capitals stay all
    // capitals, a capital first letter stays a capital.
    void replaceWord(const QString &replacement);
    // Whether the cursor's word is to be skipped whole: inside a URL, or
    // on a quoted line when quoted text is not checked.
    bool skippedHere();
    void finish();

    QLineEdit *m_replacement = nullptr;
    kQTreeWidget *m_suggestions = nullptr;
    QTextEdit *m_editor = nullptr;
    QTextCursor m_cursor;
    bool m_firstStep = true;
    QString m_currentWord;

    // What is known of the paragraph the cursor is in, found once per
    // paragraph and version, so a long paragraph is scanned once rather
    // than once per word.
    int m_blockNumber = -1;
    int m_blockRevision = -1;
    bool m_blockQuoted = false;
    QList<QPair<int, int>> m_blockUrls; // start and end of each URL
    bool m_checkQuoted = true;
    QString m_quotePrefix;
};

// Checks the spelling of the editor's text, from its caret or from the
// start: loads the dictionaries ("There are no spelling dictionaries loaded"
// and false when there are none), then opens a checker that shows itself
// at the first misspelt word. True once the check has started.
bool checkSpelling(QTextEdit *editor, bool fromCursor);

// Whether a checker of that editor is open.
bool isSpellCheckerOpen(const QTextEdit *editor);

// The URLs of one line of text as start and end positions, in order; words
// inside them are never checked. The URL detection lives with the viewer,
// above this folder, so the program's start-up installs it; without one no
// word is taken for part of a URL.
using UrlSpanFinder = std::function<QList<QPair<int, int>>(const QString &line)>;
void setSpellCheckUrlFinder(UrlSpanFinder finder);
