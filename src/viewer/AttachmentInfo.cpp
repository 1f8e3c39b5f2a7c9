/*
 * Shows the properties of one attachment, either a MIME part or an encoded block, in a window that
 * does not block the others. Each constructor stores its source and sets m_isMime, then build()
 * creates the value labels, fill() writes them by index and show() opens the window. build() has
 * to run before fill(), which expects five labels in m_values.
 */
#include "viewer/AttachmentInfo.h"

#include "app/TextUtils.h"
#include "widgets/kQGridWidget.h"
#include "widgets/kQGroupBox.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AttachmentInfo::AttachmentInfo(const MessagePart &part, QWidget *parent)
    : kQDialog(parent), m_part(part), m_isMime(true)
{
    build();
    fill();
    show();
}

AttachmentInfo::AttachmentInfo(const EncodedBlock &block, QWidget *parent)
    : kQDialog(parent), m_block(block), m_isMime(false)
{
    build();
    fill();
    show();
}

void AttachmentInfo::build()
{
    // The window destroys itself when closed, so it must be created with new and not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(tr("Attachment Properties"));
    auto *layout = new QVBoxLayout(this);
    auto *box = new kQGroupBox(tr("Attachment Details"), this);
    layout->addWidget(box);
    auto *grid = new kQGridWidget(2, box);
    box->addWidget(grid);
    // The order of the captions fixes the indexes fill() uses: 0 is the name, 4 the size. A
    // caption put in between shifts those after it.
    for (const QString &caption : {tr("Name:"), tr("Description:"), tr("Content Type:"),
                                   tr("Character Set:"), tr("Size:")}) {
        grid->addWidget(new QLabel(caption, grid));
        auto *value = new QLabel(grid);
        // Names and descriptions come from the sender: text, never markup.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value);
        m_values.append(value);
    }
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void AttachmentInfo::fill()
{
    if (m_isMime) {
        m_values[0]->setText(m_part.name);
        m_values[1]->setText(m_part.description);
        m_values[2]->setText(m_part.contentType.value);
        m_values[3]->setText(m_part.charset);
        // A negative length counts as 0. Without the qMax, -1 would become 18446744073709551615 in
        // the conversion to quint64.
        m_values[4]->setText(formatSize(quint64(qMax(0, m_part.bodyLength))));
    } else {
        // Only name and size are filled for an encoded block; the labels 1 to 3 stay empty beside
        // their captions.
        m_values[0]->setText(m_block.name);
        m_values[4]->setText(formatSize(quint64(qMax(0, m_block.length))));
    }
}

QStringList AttachmentInfo::values() const
{
    // Returns the texts as displayed, in caption order, with an empty string for each value left
    // unset.
    QStringList out;
    for (const QLabel *value : m_values)
        out.append(value->text());
    return out;
}
