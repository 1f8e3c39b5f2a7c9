#pragma once

#include "widgets/kQDialog.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QTextEdit;

// The one find and replace dialog of both message editors (the rich
// QTextEdit kind and the plain QPlainTextEdit kind). The texts typed into
// it are remembered, most recent first, for the whole run of the program.
class FindReplaceDialog : public kQDialog
{
    Q_OBJECT
public:
    // replace: with the replace box and "&Prompt On Replace".
    FindReplaceDialog(bool replace, QWidget *parent);

    QString searchString() const;
    // Empty in find mode.
    QString replacementString() const;
    bool caseSensitive() const;
    bool wholeWords() const;
    bool backwards() const;
    bool fromCursor() const;
    bool promptOnReplace() const;

    // At most 10 entries each, without duplicates; not saved.
    static QStringList &findHistory();
    static QStringList &replaceHistory();

    // Find (again false) or find again in an editor. The four search values
    // are the editor's own memory of its last find. False when nothing was
    // found or the dialog was cancelled.
    static bool find(QTextEdit *editor, bool again, QString &searchText,
                     bool &searchCaseSensitive, bool &searchBackwards, bool &searchWholeWords);
    static bool find(QPlainTextEdit *editor, bool again, QString &searchText,
                     bool &searchCaseSensitive, bool &searchBackwards, bool &searchWholeWords);
    // Replace through the dialog; the number of occurrences replaced, -1
    // when cancelled (the dialog, or a prompt closed).
    static int replace(QTextEdit *editor);
    static int replace(QPlainTextEdit *editor);

private:
    // Puts the typed texts at the front of the histories and accepts.
    void slotOK();

    QComboBox *m_findBox = nullptr;
    QComboBox *m_replaceBox = nullptr;
    QCheckBox *m_caseBox = nullptr;
    QCheckBox *m_wholeWordsBox = nullptr;
    QCheckBox *m_backwardsBox = nullptr;
    QCheckBox *m_fromCursorBox = nullptr;
    QCheckBox *m_promptBox = nullptr;
};
