/*
 * Move-only holders that own one reference and release it on destruction or when another takes its
 * place: GObjectRef through g_object_unref, BoxedRef through an unref function given as a template
 * argument. A pointer passed to a constructor is adopted without adding a reference, so the caller
 * must own the one it hands over. Moving leaves the source null, which keeps a reference from
 * being released twice.
 */
#pragma once
// One owned reference to a GObject: unref'd when the holder goes away.
//
//   GObjectRef<WebKitUserContentManager> manager { webkit_user_content_manager_new() }; // takes the new reference
//   GObjectRef<GtkWidget> kept = GObjectRef<GtkWidget>::retain(widget);              // adds one

#include <glib-object.h>

#include <utility>

namespace velmora::browser {

template <typename T>
class GObjectRef {
public:
    GObjectRef() = default;
    explicit GObjectRef(T* adopted) : m_object(adopted) { }
    // Null stays null, because g_object_ref accepts only a real object.
    static GObjectRef retain(T* object) { return GObjectRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

    GObjectRef(GObjectRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    GObjectRef& operator=(GObjectRef&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_object, nullptr));
        return *this;
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() { reset(); }

    void reset(T* adopted = nullptr)
    {
        if (m_object)
            g_object_unref(m_object);
        m_object = adopted;
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// Owned boxed/refcounted WebKit values with their own unref function.
template <typename T, void (*Unref)(T*)>
class BoxedRef {
public:
    BoxedRef() = default;
    explicit BoxedRef(T* adopted) : m_value(adopted) { }
    BoxedRef(BoxedRef&& other) noexcept : m_value(std::exchange(other.m_value, nullptr)) { }
    BoxedRef& operator=(BoxedRef&& other) noexcept
    {
        // Without this check, moving a holder onto itself would unref the value and then store the
        // same, released pointer again.
        if (this != &other) {
            if (m_value)
                Unref(m_value);
            m_value = std::exchange(other.m_value, nullptr);
        }
        return *this;
    }
    BoxedRef(const BoxedRef&) = delete;
    BoxedRef& operator=(const BoxedRef&) = delete;
    ~BoxedRef()
    {
        if (m_value)
            Unref(m_value);
    }
    T* get() const { return m_value; }

private:
    T* m_value = nullptr;
};

} // namespace velmora::browser
