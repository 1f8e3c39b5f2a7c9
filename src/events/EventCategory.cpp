/*
 * Keeps the event categories and the recent locations in one function-local state object shared by
 * the whole process. A category's constructor and destructor maintain the list themselves, so the
 * free functions only search, copy or empty it. Edits raise one of two independent changed flags,
 * which callers read and reset through the accessors. The added and removed hooks run
 * synchronously, once the list is up to date.
 */
#include "events/EventCategory.h"

#include <QStringList>

namespace {

struct CategoryState
{
    QList<EventCategory *> categories;
    quint32 lastId = 0;
    bool changed = false;
    EventCategoryHooks hooks;
    QStringList locations;
    bool locationsChanged = false;
};

CategoryState &categoryState()
{
    static CategoryState categoryState;
    return categoryState;
}

constexpr int RecentLocationLimit = 10;

} // namespace

EventCategory::EventCategory(quint32 id, const QString &label, const QColor &colour)
    : m_id(id), m_label(label), m_colour(colour.rgb())
{
    CategoryState &s = categoryState();
    const bool isNew = id == 0;
    if (isNew)
        m_id = s.lastId + 1;
    // An explicit id can only raise the counter: with lastId at 7, id 3 leaves it at 7 and id 12
    // makes it 12, while id 0 became 8 above.
    s.lastId = qMax(s.lastId, m_id);
    s.categories.append(this);
    if (isNew) {
        s.changed = true;
        if (s.hooks.added)
            s.hooks.added(this);
    }
}

EventCategory::~EventCategory()
{
    // First: the notifications below must find no handle to it.
    if (m_guardCell)
        *m_guardCell = nullptr;
    CategoryState &s = categoryState();
    s.categories.removeOne(this);
    // Raised by clearEventCategories() too, so a caller that does not count that as a change has
    // to reset the flag afterwards.
    s.changed = true;
    if (s.hooks.removed)
        s.hooks.removed(this);
}

std::shared_ptr<EventCategory *> EventCategory::guardCell()
{
    if (!m_guardCell)
        m_guardCell = std::make_shared<EventCategory *>(this);
    return m_guardCell;
}

void EventCategory::setLabel(const QString &label)
{
    m_label = label;
    categoryState().changed = true;
}

void EventCategory::setColour(const QColor &colour)
{
    m_colour = QColor(colour.rgb());
    categoryState().changed = true;
}

EventCategory *categoryById(quint32 id)
{
    for (EventCategory *category : categoryState().categories) {
        if (category->id() == id)
            return category;
    }
    return nullptr;
}

EventCategory *categoryByLabel(const QString &text)
{
    for (EventCategory *category : categoryState().categories) {
        if (category->label() == text)
            return category;
    }
    return nullptr;
}

QList<EventCategory *> eventCategoryList()
{
    return categoryState().categories;
}

void clearEventCategories()
{
    // The destructor shortens the list, so the loop rereads it instead of iterating. Listed
    // categories must have been made with new.
    while (!categoryState().categories.isEmpty())
        delete categoryState().categories.constLast();
}

quint32 lastCategoryId()
{
    return categoryState().lastId;
}

void setLastCategoryId(quint32 id)
{
    categoryState().lastId = id;
}

bool categoriesChanged()
{
    return categoryState().changed;
}

void setCategoriesChanged(bool changed)
{
    categoryState().changed = changed;
}

void setEventCategoryHooks(EventCategoryHooks hooks)
{
    categoryState().hooks = std::move(hooks);
}

void addRecentLocation(const QString &text)
{
    QString location = text;
    // Pairs go first, so "a\r\nb" gets one blank, not two.
    location.replace(QLatin1String("\r\n"), QLatin1String(" "));
    location.replace(u'\n', u' ');
    location.replace(u'\r', u' ');
    if (location.isEmpty())
        return; // the file could not keep it: empty lines are dropped
    CategoryState &s = categoryState();
    if (s.locations.contains(location))
        return;
    s.locationsChanged = true;
    s.locations.prepend(location);
    // A loop, since setRecentLocations() does not trim: 14 loaded plus one new drops five.
    while (s.locations.size() > RecentLocationLimit)
        s.locations.removeLast();
}

QStringList recentLocations()
{
    return categoryState().locations;
}

void setRecentLocations(const QStringList &texts)
{
    categoryState().locations = texts;
}

bool locationsChanged()
{
    return categoryState().locationsChanged;
}

void setLocationsChanged(bool changed)
{
    categoryState().locationsChanged = changed;
}
