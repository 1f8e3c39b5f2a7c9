#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// What a box shows beside its text. Code below the windows names the kind;
// the windows turn it into their toolkit's icon.
enum class BoxIcon { NoIcon, Information, Warning, Critical, Question };

// How a box shows its text: as written, or rendered, for the program's own
// questions written as markup (anything from outside in them escaped).
// Plain is the rule: a text quoting names, subjects or paths must never be
// rendered.
enum class BoxTextFormat { Plain, Rich };

struct MessageBoxRequest
{
    BoxIcon icon = BoxIcon::NoIcon;
    QString text;
    BoxTextFormat textFormat = BoxTextFormat::Plain;
    // The labels of the buttons as shown, left to right; empty for a plain
    // box with one OK button.
    QStringList buttons;
    QString checkBoxText; // empty when the box has no check box
    int defaultButton = 1; // position in buttons, 1-based; 0 for none
    QString title;
};

struct MessageBoxAnswer
{
    // Position of the chosen button in MessageBoxRequest::buttons, 1-based;
    // 0 when the box was closed without a button. A question whose second
    // button was left out maps position 2 back to button number 3.
    int button = 0;
    bool checked = false;
};

using MessageBoxHandler = std::function<MessageBoxAnswer(const MessageBoxRequest &)>;

// Shows the messages and asks the questions of every layer. The windows
// install the program's real boxes at start-up; without one (tools and tests
// that run without windows) messages go to the standard error and questions
// are answered as if closed without a button. Once a quit is requested, and
// while an UnattendedScope lives (a timer step, a socket slot), no box
// opens: the text is reported (app/Warnings.h) and a question during a quit
// ends as if escaped. The parent is only passed
// through: it is the window a box is modal on, null for the application.
class BoxPresenter
{
public:
    virtual ~BoxPresenter() = default;

    // One box with one OK button; the informative text only when non-empty.
    virtual void showMessageBox(BoxIcon kind, const QString &title, const QString &text,
                                const QString &informativeText, QWidget *parent) = 0;
    // A question with up to three buttons (2 and 3 and the check box only
    // when their texts are non-empty); the number of the button pressed, 0
    // when closed without one. *checked (may be null) tells whether the
    // check box was ticked.
    virtual int ask3(QWidget *parent, const QString &text, const QString &button1,
                     const QString &button2, const QString &button3, const QString &checkText,
                     bool *checked, int defaultButton) = 0;

    // The presenter in use, not owned; null removes it. The installer keeps
    // it alive until it installs another or null.
    static void install(BoxPresenter *presenter);
    static BoxPresenter *installed();
};

// Replaces every presenter while set (tests and callers that must not
// block); an empty handler restores the installed presenter.
void setMessageBoxHandler(MessageBoxHandler handler);
const MessageBoxHandler &messageBoxHandler();

// The answer of an installed handler as a button number (0 to 3), or
// nothing when no handler is set and the presenter must ask.
std::optional<MessageBoxAnswer> answerByHandler(const QString &text, const QString &button1,
                                                const QString &button2, const QString &button3,
                                                const QString &checkText, int defaultButton,
                                                BoxTextFormat format = BoxTextFormat::Plain);
// What a question is answered without a box: 0 (as if escaped) once a quit
// is requested, else an installed handler's answer; nothing when a box must
// ask. *checked (may be null) is cleared, or set from the handler's answer.
std::optional<int> answerWithoutBox(const QString &text, const QString &button1,
                                    const QString &button2, const QString &button3,
                                    const QString &checkText, bool *checked, int defaultButton,
                                    BoxTextFormat format = BoxTextFormat::Plain);

// One-button boxes: a finished sentence (already translated, arguments filled
// in) shown unchanged with one OK button. They block until the box is closed.
// showWarning is the program-wide error reporter.
void showWarning(const QString &text, QWidget *parent = nullptr);
void showInformation(const QString &text, QWidget *parent = nullptr);
void showCritical(const QString &text, QWidget *parent = nullptr);

// A box chosen by kind: 1 information, 2 warning, 3 critical; other kinds
// show nothing.
void showMessage(int kind, const QString &text, QWidget *parent = nullptr);

// The box behind the three above.
void showMessageBox(BoxIcon kind, const QString &title, const QString &text,
                    const QString &informativeText, QWidget *parent);

// Questions for the code below the windows, answered as the windows'
// question box answers: see BoxPresenter::ask3.
int askQuestion3(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &button3, const QString &checkText,
                 bool *checked, int defaultButton = 1);
// True only when button 1 ended the question.
bool askQuestion(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, int defaultButton = 1);
bool askQuestion(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &checkText, bool *checked,
                 int defaultButton = 1);
