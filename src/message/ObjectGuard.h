#pragma once

#include <QObject>
#include <QPointer>

// A guarded pointer, like QPointer, to an object of a class the message
// model knows only by name: the store's groups and the accounts sit above
// the message model, so their headers are not visible here, and QPointer
// needs the full class to convert to and from QObject.
//
// Such a class must derive from QObject alone (no other base class), so
// that the object and its QObject part share one address; that is what
// lets the pointer pass through QObject without the class being known.
// objectGuardFits checks it where the class is known.
template<typename T>
class ObjectGuard
{
public:
    ObjectGuard() = default;
    ObjectGuard(T *object) : m_object(reinterpret_cast<QObject *>(object)) { }

    T *data() const { return reinterpret_cast<T *>(m_object.data()); }
    bool isNull() const { return m_object.isNull(); }
    explicit operator bool() const { return !m_object.isNull(); }

private:
    QPointer<QObject> m_object;
};

// True when ObjectGuard may hold objects of that class (see above); call it
// where the class is complete.
template<typename T>
bool objectGuardFits(T *object)
{
    return static_cast<QObject *>(object) == reinterpret_cast<QObject *>(object);
}
