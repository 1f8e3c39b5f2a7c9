#include "app/BoxPresenter.h"

#include "app/ApplicationTitle.h"

#include <QList>
#include <QTimer>

#include <cstdio>

namespace {
BoxPresenter *&presenter()
{
    static BoxPresenter *installed = nullptr;
    return installed;
}

MessageBoxHandler &handler()
{
    static MessageBoxHandler installed;
    return installed;
}

struct HeldBox
{
    BoxIcon kind;
    QString title;
    QString text;
    QString informativeText;
};

int &deferralDepth()
{
    static int depth = 0;
    return depth;
}

QList<HeldBox> &heldBoxes()
{
    static QList<HeldBox> boxes;
    return boxes;
}

void writeToStandardError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void showHeldBoxes()
{
    // A box shown here may open a modal loop in which a new deferral
    // starts: whatever it holds back waits for its own turn.
    while (!BoxDeferral::isActive() && !heldBoxes().isEmpty()) {
        const HeldBox box = heldBoxes().takeFirst();
        showMessageBox(box.kind, box.title, box.text, box.informativeText, nullptr);
    }
}
} // namespace

void BoxPresenter::install(BoxPresenter *installed)
{
    presenter() = installed;
}

BoxPresenter *BoxPresenter::installed()
{
    return presenter();
}

void setMessageBoxHandler(MessageBoxHandler installed)
{
    handler() = std::move(installed);
}

const MessageBoxHandler &messageBoxHandler()
{
    return handler();
}

std::optional<MessageBoxAnswer> answerByHandler(const QString &text, const QString &button1,
                                                const QString &button2, const QString &button3,
                                                const QString &checkText, int defaultButton)
{
    if (!handler())
        return std::nullopt;

    // The handler sees the buttons as shown and answers by position; map
    // positions to button numbers both ways, since button 2 may be missing.
    MessageBoxRequest request;
    request.icon = BoxIcon::Information;
    request.text = text;
    request.checkBoxText = checkText;
    request.title = applicationTitle();
    request.defaultButton = 0;
    QList<int> numbers;
    const QString labels[3] = {button1, button2, button3};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && labels[i].isEmpty())
            continue;
        request.buttons.append(labels[i]);
        numbers.append(i + 1);
        if (i + 1 == defaultButton)
            request.defaultButton = int(numbers.size());
    }

    MessageBoxAnswer answer = handler()(request);
    const int position = answer.button;
    answer.button = position >= 1 && position <= numbers.size() ? numbers.at(position - 1) : 0;
    if (checkText.isEmpty())
        answer.checked = false;
    return answer;
}

BoxDeferral::BoxDeferral()
{
    ++deferralDepth();
}

BoxDeferral::~BoxDeferral()
{
    if (--deferralDepth() == 0 && !heldBoxes().isEmpty())
        QTimer::singleShot(0, [] { showHeldBoxes(); });
}

bool BoxDeferral::isActive()
{
    return deferralDepth() > 0;
}

void showMessageBox(BoxIcon kind, const QString &title, const QString &text,
                    const QString &informativeText, QWidget *parent)
{
    if (BoxDeferral::isActive()) {
        // The parent may be gone by the time the box shows: held boxes are
        // modal on the application.
        heldBoxes().append(HeldBox{kind, title, text, informativeText});
        return;
    }
    if (handler()) {
        MessageBoxRequest request;
        request.icon = kind;
        request.text
                = informativeText.isEmpty() ? text : text + QLatin1Char('\n') + informativeText;
        request.title = title;
        handler()(request);
        return;
    }
    if (BoxPresenter *shown = presenter()) {
        shown->showMessageBox(kind, title, text, informativeText, parent);
        return;
    }
    writeToStandardError(informativeText.isEmpty() ? text
                                                   : text + QLatin1Char('\n') + informativeText);
}

void showWarning(const QString &text, QWidget *parent)
{
    showMessageBox(BoxIcon::Warning, applicationTitle(), text, QString(), parent);
}

void showInformation(const QString &text, QWidget *parent)
{
    showMessageBox(BoxIcon::Information, applicationTitle(), text, QString(), parent);
}

void showCritical(const QString &text, QWidget *parent)
{
    showMessageBox(BoxIcon::Critical, applicationTitle(), text, QString(), parent);
}

void showMessage(int kind, const QString &text, QWidget *parent)
{
    switch (kind) {
    case 1:
        showInformation(text, parent);
        break;
    case 2:
        showWarning(text, parent);
        break;
    case 3:
        showCritical(text, parent);
        break;
    default:
        break;
    }
}

int askQuestion3(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &button3, const QString &checkText,
                 bool *checked, int defaultButton)
{
    if (checked)
        *checked = false;
    if (BoxDeferral::isActive()) {
        writeToStandardError(text);
        return 0;
    }
    if (const auto answer
        = answerByHandler(text, button1, button2, button3, checkText, defaultButton)) {
        if (checked)
            *checked = answer->checked;
        return answer->button;
    }
    BoxPresenter *asking = presenter();
    if (!asking) {
        writeToStandardError(text);
        return 0;
    }
    return asking->ask3(parent, text, button1, button2, button3, checkText, checked,
                        defaultButton);
}

bool askQuestion(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, int defaultButton)
{
    return askQuestion3(parent, text, button1, button2, QString(), QString(), nullptr,
                        defaultButton)
            == 1;
}

bool askQuestion(QWidget *parent, const QString &text, const QString &button1,
                 const QString &button2, const QString &checkText, bool *checked,
                 int defaultButton)
{
    return askQuestion3(parent, text, button1, button2, QString(), checkText, checked,
                        defaultButton)
            == 1;
}
