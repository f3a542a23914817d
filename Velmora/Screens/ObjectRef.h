#pragma once
// ObjectRef<T>: one owned reference to a GObject, released on destruction.
//
// `adopt` takes over a reference the caller already owns (a `_new` result, a
// floating reference already sunk); `retain` adds one of its own. Moves pass
// the reference on; there is no copy, so every reference has one owner.

#include <glib-object.h>

#include <utility>

namespace velmora::screens {

template <typename T>
class ObjectRef {
public:
    ObjectRef() = default;
    static ObjectRef adopt(T* object) { return ObjectRef(object); }
    static ObjectRef retain(T* object)
    {
        if (object)
            g_object_ref_sink(G_OBJECT(object));
        return ObjectRef(object);
    }

    ObjectRef(ObjectRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    ObjectRef& operator=(ObjectRef&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_object, nullptr));
        return *this;
    }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    ~ObjectRef() { reset(); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    void reset(T* object = nullptr)
    {
        T* old = std::exchange(m_object, object);
        if (old)
            g_object_unref(old);
    }
    T* release() { return std::exchange(m_object, nullptr); }

private:
    explicit ObjectRef(T* object) : m_object(object) { }
    T* m_object = nullptr;
};

} // namespace velmora::screens
