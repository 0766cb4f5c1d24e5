#include "platform/forms/WrapperTypes.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/calendar.h>
#include <gtkmm/label.h>
#include <gtkmm/volumebutton.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

namespace {

// A C object put in a box the test owns, then wrapped as gtkmm wraps what GTK hands it.
Gtk::Widget* wrapped(Gtk::Box& box, GtkWidget* widget)
{
    gtk_container_add(GTK_CONTAINER(box.gobj()), widget);
    return Glib::wrap(widget);
}

} // namespace

// Each test runs in a process of its own under ctest, started as the program starts (tests/gui/main.cpp).
TEST(WrapperTypes, ListedTypesAndTypesGtkmmHasNoClassForAreWrappedWithoutRegisteringEverything)
{
    if (allWrapperTypesRegistered())
        GTEST_SKIP() << "an earlier test in this process registered every class";
    Gtk::Box box;
    EXPECT_NE(dynamic_cast<Gtk::Label*>(wrapped(box, gtk_label_new("a"))), nullptr);
    // A web view is WebKit's own type below GtkContainer: a Gtk::Container, as gtkmm makes it.
    Gtk::Widget* view = wrapped(box, webkit_web_view_new());
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<Gtk::Container*>(view), nullptr);
    // The display backend's window type has no class of its own either.
    Gtk::Window window;
    gtk_widget_realize(GTK_WIDGET(window.gobj()));
    const Glib::RefPtr<Gdk::Window> surface = Glib::wrap(gtk_widget_get_window(GTK_WIDGET(window.gobj())), true);
    EXPECT_TRUE(surface);
    EXPECT_FALSE(allWrapperTypesRegistered());
}

TEST(WrapperTypes, AnObjectOfAnotherGtkmmTypeGetsItsOwnClass)
{
    Gtk::Box box;
    // GtkVolumeButton sits below GtkButton, which is listed; gtkmm has a class for it and for GtkScaleButton between.
    EXPECT_NE(dynamic_cast<Gtk::VolumeButton*>(wrapped(box, gtk_volume_button_new())), nullptr);
    EXPECT_TRUE(allWrapperTypesRegistered());
    EXPECT_NE(dynamic_cast<Gtk::Calendar*>(wrapped(box, gtk_calendar_new())), nullptr);
    EXPECT_NE(dynamic_cast<Gtk::Label*>(wrapped(box, gtk_label_new("a"))), nullptr);
    EXPECT_NE(dynamic_cast<Gtk::Button*>(wrapped(box, gtk_button_new())), nullptr);
}
