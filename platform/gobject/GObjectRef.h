#pragma once
// One reference to a GObject, given back when the holder goes: the C++ face of g_object_ref/g_object_unref for
// members and containers (in a function's scope, GLib's own g_autoptr does the same). glibmm's RefPtr holds only
// the objects it wraps, and WebKitGTK's are not.
#include <glib-object.h>

#include <utility>

template <typename T>
class GObjectRef {
public:
    GObjectRef() = default;
    // Takes over a reference that the caller owns (what a *_new function or g_object_ref_sink returned).
    static GObjectRef adopt(T* object)
    {
        GObjectRef holder;
        holder.object_ = object;
        return holder;
    }
    // Adds a reference of its own to an object that someone else holds.
    static GObjectRef share(T* object) { return adopt(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

    GObjectRef(const GObjectRef& other) : object_(other.object_ ? static_cast<T*>(g_object_ref(other.object_)) : nullptr) {}
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectRef()
    {
        if (object_)
            g_object_unref(object_);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};
