#pragma once

#include "widgets/MsgBox.h"

#include <QMessageBox>

#include <array>

class QCheckBox;
class QPushButton;
class kQDialog;

// What MsgBox and kQPromptBox share: their layout.
// Internal to the two question boxes.
namespace QuestionBoxLayout {

struct Parts
{
    std::array<QPushButton *, 3> buttons{}; // null where a button was left out
    QCheckBox *checkBox = nullptr;
};

// Builds the rows of a question box on dialog: icon and text (shown as
// format says), the centred check box when checkText is non-empty, then the
// centred buttons. Title and fixed size are set too; connecting the buttons
// is the caller's part.
Parts build(kQDialog *dialog, QMessageBox::Icon icon, const QString &text, BoxTextFormat format,
            Qt::Alignment textAlignment, const QString &button1, const QString &button2,
            const QString &button3, const QString &checkText, int defaultButton);

} // namespace QuestionBoxLayout
