/*
 * Edits one category or composes a new one, writing nothing until OK has checked the input. The
 * constructor fills the fields; accept() then either changes the category in place and tells the
 * editors and the manager itself, or constructs a new one, whose creation does the telling.
 */
#include "calendar/dialogs/EventCategoryEditor.h"

#include "app/BoxPresenter.h"
#include "calendar/dialogs/EventCategoryManager.h"
#include "calendar/dialogs/EventEditor.h"
#include "events/EventCategory.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQWindowLine.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// m_editsExisting is kept beside the handle because a null handle alone could mean a new category
// or one removed meanwhile.
EventCategoryEditor::EventCategoryEditor(EventCategory *category, QWidget *parent)
    : kQDialog(parent), m_category(category), m_editsExisting(category != nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Category Properties"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    m_name = new QLineEdit(this);
    auto *nameLabel = new QLabel(tr("&Name:"), this);
    nameLabel->setBuddy(m_name);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1);

    // rgb() carries alpha in its top byte, which the mask strips: opaque red, 0xffff0000, goes in
    // as 0xff0000.
    m_colour = new ColourEdit(category ? int(category->colour().rgb() & 0xffffff) : 0x000000, this);
    auto *colourLabel = new QLabel(tr("&Colour:"), this);
    colourLabel->setBuddy(m_colour);
    grid->addWidget(colourLabel, 1, 0);
    grid->addWidget(m_colour, 1, 1);

    if (category)
        m_name->setText(category->label());

    layout->addWidget(new kQWindowLine(this));
    addOkCancelRow(layout);
    m_name->setFocus();
}

void EventCategoryEditor::accept()
{
    // Removed while the editor was open: nothing left to write into.
    if (m_editsExisting && !m_category) {
        kQDialog::accept();
        return;
    }
    const QString name = m_name->text();
    if (name.isEmpty()) {
        showInformation(tr("You haven't entered a name for this category"), this);
        return;
    }
    const EventCategory *namesake = categoryByLabel(name);
    // Finding the edited category itself is no clash, so OK with an unchanged name passes.
    if (namesake && !m_category.refersTo(namesake)) {
        showInformation(tr("A category already exists with that name"), this);
        return;
    }
    // fromRgb ignores the alpha bits and yields an opaque colour.
    const QColor colour = QColor::fromRgb(QRgb(m_colour->colour()));
    if (EventCategory *category = m_category.get()) {
        category->setLabel(name);
        category->setColour(colour);
        // Called separately because eventCategoryChanged reaches only the manager, and after both
        // setters so that the refill reads the new label.
        refreshEventEditorCategories();
        eventCategoryChanged(category);
    } else {
        // Tells the manager and the editors through eventCategoryAdded.
        m_category = new EventCategory(0, name, colour);
    }
    kQDialog::accept();
}
