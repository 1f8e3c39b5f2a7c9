#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// A category of calendar entries: an id, a label and an opaque colour.
// Categories join the process-wide list eventCategories() when built and
// leave it only through their destructor. A category built with id 0 is a
// new one (next id, marks the categories changed, tells the category
// manager); one built with an explicit id (loading, the defaults) does
// neither, but lastCategoryId still rises to its id, so no new category
// takes an id in use.
class EventCategory
{
public:
    EventCategory(quint32 id, const QString &label, const QColor &colour);
    ~EventCategory();
    EventCategory(const EventCategory &) = delete;
    EventCategory &operator=(const EventCategory &) = delete;

    quint32 id() const { return m_id; }
    QString label() const { return m_label; }
    QColor colour() const { return m_colour; }
    void setLabel(const QString &label);
    // The alpha channel is dropped: categories are opaque.
    void setColour(const QColor &colour);

    // The cell GuardedPointer handles share: it holds this category until
    // the destructor empties it.
    std::shared_ptr<EventCategory *> guardCell();

private:
    quint32 m_id;
    QString m_label;
    QColor m_colour;
    std::shared_ptr<EventCategory *> m_guardCell;
};

// The first category with that id, or null.
EventCategory *categoryById(quint32 id);
// The first category whose label equals text exactly, or null.
EventCategory *categoryByLabel(const QString &text);
// The categories in the order of creation.
QList<EventCategory *> eventCategoryList();
// Destroys every category.
void clearEventCategories();

quint32 lastCategoryId();
void setLastCategoryId(quint32 id);
bool categoriesChanged();
void setCategoriesChanged(bool changed);

// What the category manager is told of categories made new or destroyed;
// empty functions are skipped.
struct EventCategoryHooks
{
    std::function<void(EventCategory *)> added;
    std::function<void(EventCategory *)> removed;
};
void setEventCategoryHooks(EventCategoryHooks hooks);

// The recently used locations, most recent first, no two equal. A text
// already listed changes nothing (not even its place); a new one goes first,
// its line breaks made blanks (the file keeps one text a line), and the list
// keeps ten.
void addRecentLocation(const QString &text);
QStringList recentLocations();
// The whole list as read from the file, which may hold more than ten.
void setRecentLocations(const QStringList &texts);
bool locationsChanged();
void setLocationsChanged(bool changed);
