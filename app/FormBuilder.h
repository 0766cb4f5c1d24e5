#pragma once
// Fetching a form's controls from its form description by their ids. A missing id is a programming error.
#include "platform/core/Assert.h"

#include <gtkmm/builder.h>

#include <utility>

template <class Widget>
Widget* widgetOf(const Glib::RefPtr<Gtk::Builder>& builder, const char* id)
{
    Widget* widget = nullptr;
    builder->get_widget(id, widget);
    WL_ASSERT(widget != nullptr);
    return widget;
}

// args: what the derived class's constructor takes after the builder.
template <class Widget, class... Args>
Widget* derivedWidgetOf(const Glib::RefPtr<Gtk::Builder>& builder, const char* id, Args&&... args)
{
    Widget* widget = nullptr;
    builder->get_widget_derived(id, widget, std::forward<Args>(args)...);
    WL_ASSERT(widget != nullptr);
    return widget;
}
