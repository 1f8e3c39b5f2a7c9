#include "widgets/QuestionBoxLayout.h"

#include "widgets/kQDialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace QuestionBoxLayout {

namespace {
// The icon a QMessageBox shows for the kind, at the style's message-box size.
QPixmap standardIcon(QMessageBox::Icon icon, const QWidget *dialog)
{
    QStyle::StandardPixmap which;
    switch (icon) {
    case QMessageBox::Information:
        which = QStyle::SP_MessageBoxInformation;
        break;
    case QMessageBox::Warning:
        which = QStyle::SP_MessageBoxWarning;
        break;
    case QMessageBox::Critical:
        which = QStyle::SP_MessageBoxCritical;
        break;
    case QMessageBox::Question:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        return QPixmap();
    }
    QStyle *style = dialog->style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    return style->standardIcon(which, nullptr, dialog)
            .pixmap(QSize(size, size), dialog->devicePixelRatioF());
}
} // namespace

Parts build(kQDialog *dialog, QMessageBox::Icon icon, const QString &text, BoxTextFormat format,
            Qt::Alignment textAlignment, const QString &button1, const QString &button2,
            const QString &button3, const QString &checkText, int defaultButton)
{
    Parts parts;
    auto *layout = new QVBoxLayout(dialog);

    auto *textRow = new QHBoxLayout;
    auto *iconLabel = new QLabel(dialog);
    iconLabel->setPixmap(standardIcon(icon, dialog));
    iconLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    textRow->addWidget(iconLabel, 0);
    // Questions quote names and subjects that came from outside; markup in
    // them must show as written, never be rendered. Only the program's own
    // questions written as markup (outside text escaped) are rendered; their
    // paragraphs keep the text apart from the rows below, as the trailing
    // line break does for plain text.
    const bool rich = format == BoxTextFormat::Rich;
    auto *textLabel = new QLabel(rich ? text : text + QLatin1Char('\n'), dialog);
    textLabel->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
    textLabel->setWordWrap(true);
    if (textAlignment)
        textLabel->setAlignment(textAlignment);
    textRow->addWidget(textLabel, 1);
    layout->addLayout(textRow);

    if (!checkText.isEmpty()) {
        auto *checkRow = new QHBoxLayout;
        checkRow->addStretch(1);
        parts.checkBox = new QCheckBox(checkText, dialog);
        checkRow->addWidget(parts.checkBox);
        checkRow->addStretch(1);
        layout->addLayout(checkRow);
    }

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    const QString labels[3] = {button1, button2, button3};
    for (int i = 0; i < 3; ++i) {
        // Button 1 exists even with an empty label: every question must
        // offer at least one way to answer.
        if (i > 0 && labels[i].isEmpty())
            continue;
        auto *button = new QPushButton(labels[i], dialog);
        button->setDefault(i + 1 == defaultButton);
        buttonRow->addWidget(button);
        parts.buttons[i] = button;
    }
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);

    dialog->setWindowTitle(applicationTitle());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return parts;
}

} // namespace QuestionBoxLayout
