#pragma once
// ObjectRef<T>: one owned reference to a GObject, released on destruction.
// The screens, the browser and their tests all hold GObjects with it.
//
// How the reference is taken is always spelled out, because GObject has two
// kinds of new objects: most `_new` functions return a full reference, while
// widgets (and anything else derived from GInitiallyUnowned) start with a
// floating one that the first owner must sink.
//
//   auto file   = ObjectRef<GFile>::adopt(g_file_new_for_path(path));      // takes the reference `_new` returned
//   auto button = ObjectRef<GtkWidget>::sink(gtk_button_new());            // takes the floating reference
//   auto kept   = ObjectRef<GtkWidget>::retain(gtk_widget_get_parent(w));  // adds one of its own; the caller keeps theirs
//
// `adopt` never changes the count (never use it on a floating object: the
// reference would stay floating and the next container would take it);
// `retain` always adds one; `sink` takes a floating reference, or adds one
// when the object is not floating (g_object_ref_sink). Moves pass the
// reference on; there is no copy, so every reference has exactly one owner.

#include <glib-object.h>

#include <utility>

namespace velmora {

template <typename T>
class ObjectRef {
public:
    ObjectRef() = default;
    static ObjectRef adopt(T* owned) { return ObjectRef(owned); }
    static ObjectRef retain(T* object)
    {
        if (object)
            g_object_ref(G_OBJECT(object));
        return ObjectRef(object);
    }
    static ObjectRef sink(T* object)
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

    // Drops the held reference and takes over `owned` (as `adopt` does).
    void reset(T* owned = nullptr)
    {
        T* old = std::exchange(m_object, owned);
        if (old)
            g_object_unref(old);
    }
    // Hands the reference to the caller, who must release it.
    [[nodiscard]] T* release() { return std::exchange(m_object, nullptr); }

private:
    explicit ObjectRef(T* object) : m_object(object) { }
    T* m_object = nullptr;
};

} // namespace velmora
