/*
 * A form for the URL and description of one saved link. The constructor fills the fields from the
 * DeferredURL store and accept writes them back; only the id is kept in between, so the record is
 * looked up afresh on saving.
 */
#include "viewer/URLEditor.h"

#include "viewer/DeferredURL.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

URLEditor::URLEditor(QWidget *parent, quint64 id) : kQDialog(parent), m_id(id)
{
    // The window deletes itself when closed, so it must be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(tr("URL Properties"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    m_url = new QLineEdit(this);
    m_description = new QLineEdit(this);
    int row = 0;
    for (const auto &[label, field] : {std::pair{tr("&URL:"), m_url},
                                       std::pair{tr("&Description:"), m_description}}) {
        auto *text = new QLabel(label, this);
        text->setBuddy(field);
        field->setMinimumWidth(200);
        grid->addWidget(text, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    }
    // An id with no record leaves both fields empty.
    if (const DeferredURL *record = DeferredURL::find(id)) {
        m_url->setText(record->url);
        m_description->setText(record->description);
    }

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &URLEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void URLEditor::accept()
{
    // Id 0 skips the update and adds a record. A failed update adds one too, so the typed text is
    // kept under a new id.
    if (m_id == 0 || !DeferredURL::update(m_id, m_url->text(), m_description->text()))
        m_id = DeferredURL::add(m_url->text(), m_description->text());
    kQDialog::accept();
}
