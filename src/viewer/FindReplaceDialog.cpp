/*
 * Asks for a search text and options in a modal dialog, then finds or replaces in a rich or plain
 * text editor. The public static calls pass to one template for finding and one for replacing,
 * which run the dialog, copy its answers into a plain struct and move the editor's own cursor from
 * match to match. Both dialogs and prompts run nested event loops, so the editor is watched
 * through a guard and checked again after each of them. The search and replacement histories are
 * static and shared by both kinds of editor.
 */
#include "viewer/FindReplaceDialog.h"

#include "app/BoxPresenter.h"
#include "widgets/kQPromptBox.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Upper limit for each history; the oldest entry is dropped beyond it.
constexpr qsizetype HistorySize = 10;

// Removing the text before putting it in front keeps entries unique: remembering b in a, b, c
// gives b, a, c. Empty texts are not kept, and the comparison is case sensitive.
void remember(QStringList &history, const QString &text)
{
    if (text.isEmpty())
        return;
    history.removeAll(text);
    history.prepend(text);
    while (history.size() > HistorySize)
        history.removeLast();
}

QComboBox *historyBox(const QStringList &history, const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // Typed texts go to the history only when OK is pressed, not on Return
    // in the box.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(history);
    // Adding items to an empty combo box selects the first one, so the edit text is cleared for
    // the dialog to open blank with the history only in the list.
    box->setEditText(QString());
    return box;
}

// With no option set the flags stay empty, which means forwards, ignoring case and matching inside
// words.
QTextDocument::FindFlags findFlags(bool caseSensitive, bool backwards, bool wholeWords)
{
    QTextDocument::FindFlags flags;
    if (backwards)
        flags |= QTextDocument::FindBackward;
    if (caseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWords)
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

// Runs the dialog on the heap behind a guard: an editor deleted while it is
// open takes the dialog with it, and the caller must not touch either.
// Empty when the dialog was cancelled or went away.
struct DialogResult
{
    // Stays false when the dialog was destroyed while open, so callers see that as a cancel.
    bool accepted = false;
    QString search;
    QString replacement;
    bool caseSensitive = false;
    bool wholeWords = false;
    bool backwards = false;
    bool fromCursor = false;
    bool prompt = false;
};

DialogResult runDialog(bool replace, QWidget *editor)
{
    // The editor is the dialog's parent, so deleting the editor deletes the dialog and sets this
    // pointer to null.
    QPointer<FindReplaceDialog> dialog = new FindReplaceDialog(replace, editor);
    const int code = dialog->exec();
    DialogResult result;
    if (!dialog)
        return result;
    // The answers live in the dialog's widgets and must be copied out before it is deleted below.
    result.accepted = code == QDialog::Accepted;
    result.search = dialog->searchString();
    result.replacement = dialog->replacementString();
    result.caseSensitive = dialog->caseSensitive();
    result.wholeWords = dialog->wholeWords();
    result.backwards = dialog->backwards();
    result.fromCursor = dialog->fromCursor();
    result.prompt = dialog->promptOnReplace();
    delete dialog.data();
    return result;
}

// Unless the search is to start at the caret, it starts at the end of the
// document when going backwards, else at its start.
template<typename Editor>
void placeCaret(Editor *editor, bool fromCursor, bool backwards)
{
    if (!fromCursor)
        editor->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
}

// The one find of both editor kinds: their find() and cursor calls have the
// same names and meanings.
template<typename Editor>
bool findIn(Editor *editor, bool again, QString &searchText, bool &searchCaseSensitive,
            bool &searchBackwards, bool &searchWholeWords)
{
    if (!editor)
        return false;
    // Finding again skips the dialog and goes on from the current cursor with the stored text and
    // options.
    if (!again) {
        // Cleared before the dialog opens, so after a cancel a later find again has no text and
        // returns false without a box.
        searchText.clear();
        QPointer<Editor> guard(editor);
        const DialogResult result = runDialog(false, editor);
        // The guard is tested before the search values are written, since the references may
        // belong to an editor that is gone by now.
        if (!guard || !result.accepted)
            return false;
        searchText = result.search;
        searchCaseSensitive = result.caseSensitive;
        searchBackwards = result.backwards;
        searchWholeWords = result.wholeWords;
        placeCaret(editor, result.fromCursor, result.backwards);
    }
    if (searchText.isEmpty())
        return false;
    // A hit becomes the editor's selection, and the next search starts beyond it. The search does
    // not wrap round at the end of the document.
    if (editor->find(searchText,
                     findFlags(searchCaseSensitive, searchBackwards, searchWholeWords))) {
        editor->ensureCursorVisible();
        return true;
    }
    showInformation(
            again ? FindReplaceDialog::tr("No more occurrences of the search text can be found")
                  : FindReplaceDialog::tr("No occurrences of the search text can be found"),
            editor);
    return false;
}

// Replaces matches one at a time from the chosen start until find() fails, without wrapping, so
// starting from the cursor leaves the text on its other side alone. An empty search text gives 0
// without a message, unlike a search that finds nothing, which reports 0 replaced.
template<typename Editor>
int replaceIn(Editor *editor)
{
    if (!editor)
        return -1;
    QPointer<Editor> guard(editor);
    const DialogResult result = runDialog(true, editor);
    if (!guard || !result.accepted)
        return -1;
    if (result.search.isEmpty())
        return 0;
    placeCaret(editor, result.fromCursor, result.backwards);
    const QTextDocument::FindFlags flags
            = findFlags(result.caseSensitive, result.backwards, result.wholeWords);
    // A copy that can be switched off during the run, when the user chooses to replace all.
    bool prompt = result.prompt;
    int count = 0;
    while (editor->find(result.search, flags)) {
        editor->ensureCursorVisible();
        if (prompt) {
            // The answers used below are 0 for a closed prompt, 1 for replace, 2 for replace all
            // and 3 for skip.
            const int answer = kQPromptBox::ask3(
                    editor, FindReplaceDialog::tr("Replace this occurrence?"),
                    FindReplaceDialog::tr("&Replace"), FindReplaceDialog::tr("Replace &All"),
                    FindReplaceDialog::tr("&Skip"), QString(), nullptr, 1);
            // Must come before the answer is looked at, because the loop and the message at the
            // end both use the editor.
            if (!guard)
                return -1;
            // Replacements made before the prompt was closed stay in the document, although the
            // result is -1 and not their number.
            if (answer == 0)
                return -1;
            // The skipped match is still selected, so the next find() starts beyond it and does
            // not return it again.
            if (answer == 3)
                continue;
            // No continue here: this match is replaced as well, and the later ones follow without
            // a question.
            if (answer == 2)
                prompt = false;
        }
        // Each replacement is an edit of its own, undoable by itself. The
        // next search starts beyond the inserted text, so a replacement that
        // holds the searched text is not found again: after it going
        // forwards, before it going backwards.
        QTextCursor cursor = editor->textCursor();
        // Read before the insertion, which replaces the selection and leaves the cursor behind the
        // new text. Going backwards, replacing "a" at position 5 by "aa" fills 5 to 7, and the
        // cursor returns to 5.
        const int start = cursor.selectionStart();
        cursor.insertText(result.replacement);
        if (result.backwards)
            cursor.setPosition(start);
        // textCursor() gave a copy, so the editor searches on from the new position only once it
        // is set back.
        editor->setTextCursor(cursor);
        ++count;
    }
    showInformation(count == 1 ? FindReplaceDialog::tr("Replace complete - 1 occurrence replaced")
                               : FindReplaceDialog::tr("Replace complete - %1 occurrences replaced")
                                         .arg(count),
                    editor);
    return count;
}

} // namespace

// In find mode the replace box and the prompt box are not created and their pointers stay null,
// which the getters for them test.
FindReplaceDialog::FindReplaceDialog(bool replace, QWidget *parent) : kQDialog(parent)
{
    setModal(true);
    setWindowTitle(replace ? tr("Replace Text") : tr("Find Text"));
    auto *layout = new QVBoxLayout(this);

    // The buddy makes the label's Alt shortcut move the focus to the box.
    auto *findLabel = new QLabel(tr("&Text To Find:"), this);
    m_findBox = historyBox(findHistory(), u"find"_s, this);
    findLabel->setBuddy(m_findBox);
    layout->addWidget(findLabel);
    layout->addWidget(m_findBox);

    if (replace) {
        auto *replaceLabel = new QLabel(tr("&Replace With:"), this);
        m_replaceBox = historyBox(replaceHistory(), u"replace"_s, this);
        replaceLabel->setBuddy(m_replaceBox);
        layout->addWidget(replaceLabel);
        layout->addWidget(m_replaceBox);
    }

    auto *options = new QGroupBox(tr("Options"), this);
    auto *grid = new QGridLayout(options);
    const auto check = [options](const QString &text, const QString &name) {
        auto *box = new QCheckBox(text, options);
        box->setObjectName(name);
        return box;
    };
    m_caseBox = check(tr("&Case Sensitive"), u"caseSensitive"_s);
    m_fromCursorBox = check(tr("&From Cursor"), u"fromCursor"_s);
    m_wholeWordsBox = check(tr("&Whole Words Only"), u"wholeWords"_s);
    m_backwardsBox = check(tr("Find &Backwards"), u"backwards"_s);
    grid->addWidget(m_caseBox, 0, 0);
    grid->addWidget(m_fromCursorBox, 0, 1);
    grid->addWidget(m_wholeWordsBox, 1, 0);
    grid->addWidget(m_backwardsBox, 1, 1);
    if (replace) {
        m_promptBox = check(tr("&Prompt On Replace"), u"prompt"_s);
        // Asking before each replacement is the default; the other options start unchecked.
        m_promptBox->setChecked(true);
        grid->addWidget(m_promptBox, 2, 0);
    }
    layout->addWidget(options);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(u"ok"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(u"cancel"_s);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // OK goes through slotOK so that the texts reach the histories before the dialog closes;
    // Cancel leaves the histories as they are.
    connect(ok, &QPushButton::clicked, this, &FindReplaceDialog::slotOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_findBox->setFocus();
}

QString FindReplaceDialog::searchString() const
{
    return m_findBox->currentText();
}

QString FindReplaceDialog::replacementString() const
{
    return m_replaceBox ? m_replaceBox->currentText() : QString();
}

bool FindReplaceDialog::caseSensitive() const
{
    return m_caseBox->isChecked();
}

bool FindReplaceDialog::wholeWords() const
{
    return m_wholeWordsBox->isChecked();
}

bool FindReplaceDialog::backwards() const
{
    return m_backwardsBox->isChecked();
}

bool FindReplaceDialog::fromCursor() const
{
    return m_fromCursorBox->isChecked();
}

// False in find mode, where there is no such box.
bool FindReplaceDialog::promptOnReplace() const
{
    return m_promptBox && m_promptBox->isChecked();
}

// Returned by reference, so slotOK changes the very list that the next dialog fills its box from.
QStringList &FindReplaceDialog::findHistory()
{
    static QStringList history;
    return history;
}

QStringList &FindReplaceDialog::replaceHistory()
{
    static QStringList history;
    return history;
}

void FindReplaceDialog::slotOK()
{
    remember(findHistory(), searchString());
    // In find mode the replacement is empty, and remember() then leaves this history unchanged.
    remember(replaceHistory(), replacementString());
    accept();
}

bool FindReplaceDialog::find(QTextEdit *editor, bool again, QString &searchText,
                             bool &searchCaseSensitive, bool &searchBackwards,
                             bool &searchWholeWords)
{
    return findIn(editor, again, searchText, searchCaseSensitive, searchBackwards,
                  searchWholeWords);
}

// Two overloads are needed because QPlainTextEdit and QTextEdit share no base class that offers
// find() and the cursor calls.
bool FindReplaceDialog::find(QPlainTextEdit *editor, bool again, QString &searchText,
                             bool &searchCaseSensitive, bool &searchBackwards,
                             bool &searchWholeWords)
{
    return findIn(editor, again, searchText, searchCaseSensitive, searchBackwards,
                  searchWholeWords);
}

int FindReplaceDialog::replace(QTextEdit *editor)
{
    return replaceIn(editor);
}

int FindReplaceDialog::replace(QPlainTextEdit *editor)
{
    return replaceIn(editor);
}
