/*
 * Translates between a short string of letters and four three-state boxes. One index ties box,
 * label and letter together, and value() and setValue() walk the four in the same order, so what
 * one writes the other reads back.
 */
#include "filterui/FlagEdit.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace {

constexpr char16_t FlagEditLetters[4] = {u'R', u'A', u'F', u'T'};

} // namespace

FlagEdit::FlagEdit(QWidget *parent) : kQHBoxWidget(parent)
{
    const char *labels[4] = {
            QT_TRANSLATE_NOOP("FlagEdit", "Read"), QT_TRANSLATE_NOOP("FlagEdit", "Replied"),
            QT_TRANSLATE_NOOP("FlagEdit", "Flagged"), QT_TRANSLATE_NOOP("FlagEdit", "Attachments")};
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new QCheckBox(QCoreApplication::translate("FlagEdit", labels[i]), this);
        m_boxes[i]->setTristate(true);
        addWidget(m_boxes[i]);
    }
    // A new QCheckBox starts clear, which would ask for the absence of all four flags; a string
    // without letters makes them untested.
    setValue(QString());
}

// Read ticked, Replied clear and the other two partly ticked give "Ra".
QString FlagEdit::value() const
{
    QString letters;
    for (int i = 0; i < 4; ++i) {
        const QChar letter(FlagEditLetters[i]);
        switch (m_boxes[i]->checkState()) {
        case Qt::Checked:
            letters += letter;
            break;
        case Qt::Unchecked:
            letters += letter.toLower();
            break;
        case Qt::PartiallyChecked:
            break;
        }
    }
    return letters;
}

void FlagEdit::setValue(const QString &letters)
{
    for (int i = 0; i < 4; ++i) {
        const QChar letter(FlagEditLetters[i]);
        Qt::CheckState state = Qt::PartiallyChecked;
        if (letters.contains(letter, Qt::CaseSensitive))
            state = Qt::Checked;
        else if (letters.contains(letter.toLower(), Qt::CaseSensitive))
            state = Qt::Unchecked;
        m_boxes[i]->setCheckState(state);
    }
}
