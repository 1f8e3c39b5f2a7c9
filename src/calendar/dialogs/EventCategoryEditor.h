#pragma once

#include "events/GuardedPointer.h"
#include "widgets/kQDialog.h"

class ColourEdit;
class EventCategory;
class QLineEdit;

// "Category Properties": the label and colour of one category, or of a new
// one. OK refuses an empty name and a name another category has (letter
// case and blanks count), each with its message, and keeps the dialog open
// with the input. The category is held through a guarded handle: when it
// is removed while the editor is open, OK closes without writing.
class EventCategoryEditor : public kQDialog
{
    Q_OBJECT
public:
    // Null for a new category: empty name, black.
    explicit EventCategoryEditor(EventCategory *category, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    ColourEdit *colourField() const { return m_colour; }
    // The category edited, the new one after OK; null while a new one is
    // composed and once the category is gone.
    EventCategory *category() const { return m_category.get(); }

public slots:
    void accept() override;

private:
    GuardedPointer<EventCategory> m_category;
    bool m_editsExisting;
    QLineEdit *m_name = nullptr;
    ColourEdit *m_colour = nullptr;
};
