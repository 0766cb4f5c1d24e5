/*
 * Tells glibmm, for a chosen list of GTK, GDK and ATK types, which function builds the C++ wrapper
 * for an object that has none yet. registerWrapperTypes fills the table; later glibmm walks from
 * an object's type up through its parents and calls the first function it finds. For a listed type
 * that is wrapAs, which builds the wrapper unless gtkmm has a closer class; at GObject it is
 * wrapUnlisted. Both detours lead to registerAll, which switches once to gtkmm's full table and
 * sets allRegistered.
 */
#include "platform/forms/WrapperTypes.h"

#include <atkmm/object.h>
#include <gtkmm.h>

#include <gtkmm/private/widget_p.h>
#include <gtkmm/private/container_p.h>
#include <gtkmm/private/bin_p.h>
#include <gtkmm/private/window_p.h>
#include <gtkmm/private/dialog_p.h>
#include <gtkmm/private/messagedialog_p.h>
#include <gtkmm/private/filechooserdialog_p.h>
#include <gtkmm/private/box_p.h>
#include <gtkmm/private/buttonbox_p.h>
#include <gtkmm/private/button_p.h>
#include <gtkmm/private/togglebutton_p.h>
#include <gtkmm/private/checkbutton_p.h>
#include <gtkmm/private/radiobutton_p.h>
#include <gtkmm/private/menubutton_p.h>
#include <gtkmm/private/label_p.h>
#include <gtkmm/private/entry_p.h>
#include <gtkmm/private/searchentry_p.h>
#include <gtkmm/private/spinbutton_p.h>
#include <gtkmm/private/combobox_p.h>
#include <gtkmm/private/comboboxtext_p.h>
#include <gtkmm/private/fixed_p.h>
#include <gtkmm/private/frame_p.h>
#include <gtkmm/private/grid_p.h>
#include <gtkmm/private/image_p.h>
#include <gtkmm/private/scrolledwindow_p.h>
#include <gtkmm/private/scrollbar_p.h>
#include <gtkmm/private/viewport_p.h>
#include <gtkmm/private/eventbox_p.h>
#include <gtkmm/private/revealer_p.h>
#include <gtkmm/private/statusbar_p.h>
#include <gtkmm/private/infobar_p.h>
#include <gtkmm/private/searchbar_p.h>
#include <gtkmm/private/popover_p.h>
#include <gtkmm/private/treeview_p.h>
#include <gtkmm/private/treeviewcolumn_p.h>
#include <gtkmm/private/treeselection_p.h>
#include <gtkmm/private/liststore_p.h>
#include <gtkmm/private/cellrenderer_p.h>
#include <gtkmm/private/cellrenderertext_p.h>
#include <gtkmm/private/adjustment_p.h>
#include <gtkmm/private/menu_p.h>
#include <gtkmm/private/menushell_p.h>
#include <gtkmm/private/menuitem_p.h>
#include <gtkmm/private/checkmenuitem_p.h>
#include <gtkmm/private/radiomenuitem_p.h>
#include <gtkmm/private/separatormenuitem_p.h>
#include <gtkmm/private/accelgroup_p.h>
#include <gtkmm/private/settings_p.h>
#include <gtkmm/private/stylecontext_p.h>
#include <gtkmm/private/cssprovider_p.h>
#include <gtkmm/private/clipboard_p.h>
#include <gtkmm/private/builder_p.h>
#include <gtkmm/private/filefilter_p.h>
#include <gtkmm/private/filechoosernative_p.h>
#include <gtkmm/private/nativedialog_p.h>
#include <gtkmm/private/tooltip_p.h>
#include <gtkmm/private/misc_p.h>
#include <gtkmm/private/alignment_p.h>
#include <gtkmm/private/accellabel_p.h>
#include <gtkmm/private/separator_p.h>
#include <gtkmm/private/overlay_p.h>
#include <gtkmm/private/stack_p.h>
#include <gtkmm/private/notebook_p.h>
#include <gtkmm/private/paned_p.h>
#include <gtkmm/private/expander_p.h>
#include <gtkmm/private/progressbar_p.h>
#include <gtkmm/private/linkbutton_p.h>
#include <gtkmm/private/spinner_p.h>
#include <gtkmm/private/switch_p.h>
#include <gtkmm/private/range_p.h>
#include <gtkmm/private/scale_p.h>
#include <gtkmm/private/headerbar_p.h>
#include <gtkmm/private/actionbar_p.h>
#include <gtkmm/private/textview_p.h>
#include <gtkmm/private/entrybuffer_p.h>
#include <gtkmm/private/entrycompletion_p.h>
#include <gtkmm/private/icontheme_p.h>
#include <gtkmm/private/windowgroup_p.h>
#include <gtkmm/private/sizegroup_p.h>
#include <gtkmm/private/treestore_p.h>
#include <gtkmm/private/cellrenderertoggle_p.h>
#include <gtkmm/private/cellrendererpixbuf_p.h>
#include <gtkmm/private/cellarea_p.h>
#include <gtkmm/private/cellareabox_p.h>
#include <gtkmm/private/cellview_p.h>
#include <gdkmm/private/window_p.h>
#include <gdkmm/private/screen_p.h>
#include <gdkmm/private/display_p.h>
#include <gdkmm/private/displaymanager_p.h>
#include <gdkmm/private/visual_p.h>
#include <gdkmm/private/cursor_p.h>
#include <gdkmm/private/device_p.h>
#include <gdkmm/private/seat_p.h>
#include <gdkmm/private/monitor_p.h>
#include <gdkmm/private/dragcontext_p.h>
#include <gdkmm/private/frameclock_p.h>
#include <gdkmm/private/drawingcontext_p.h>
#include <gdkmm/private/glcontext_p.h>
#include <gdkmm/private/pixbuf_p.h>
#include <atkmm/private/object_p.h>
#include <glibmm/init.h>
#include <glibmm/quark.h>
#include <glibmm/wrap.h>
#include <gtkmm/main.h>

namespace {

bool allRegistered = false;

// Whether gtkmm's full registration would give this type a class of its own. Only by name: the list is gtkmm's,
// and asking it would register everything. Erring towards yes only costs memory (everything is registered then).
bool gtkmmHasClassFor(GType type)
{
    // The exclusions come first because these names would pass the prefix test below: GdkX11Window
    // is turned down here, so the walk in wrapAs goes on to its parent GdkWindow.
    const char* name = g_type_name(type);
    // Neither the display backends' own types nor GTK's accessibles have a class in gtkmm.
    if (g_str_has_prefix(name, "GdkX11") || g_str_has_prefix(name, "GdkWayland")
        || (g_str_has_prefix(name, "Gtk") && g_str_has_suffix(name, "Accessible")))
        return false;
    // GIO's types carry only a G, so a capital must follow it: GSimpleAction passes, WebKitWebView
    // does not.
    return g_str_has_prefix(name, "Gtk") || g_str_has_prefix(name, "Gdk") || g_str_has_prefix(name, "Atk")
        || g_str_has_prefix(name, "Pango") || (name[0] == 'G' && g_ascii_isupper(name[1]));
}

// gtkmm's registration writes an entry for each type it knows, so it also replaces the wrapAs
// entries of the listed types. object serves only the debug message.
void registerAll(GObject* object)
{
    // GLib hides debug messages by default. With them switched on, this one names the type that
    // set off the full registration, a candidate for the list below.
    g_debug("wrapping a %s: every gtkmm class is registered", G_OBJECT_TYPE_NAME(object));
    allRegistered = true;
    Gtk::Main::init_gtkmm_internals();
    // gtkmm registers nothing for GObject itself: an object of a type it does not know is not wrapped.
    g_type_set_qdata(G_TYPE_OBJECT, Glib::quark_, nullptr);
}

// GObject, registered to catch every type the list below leaves out.
Glib::ObjectBase* wrapUnlisted(GObject* object)
{
    registerAll(object);
    // Looks the type up again, now in the full table. As registerAll has cleared GObject's entry,
    // an object of an unknown type finds nothing and yields null; with that entry still in place,
    // this call would lead back here without end.
    return Glib::wrap_auto(object);
}

// Wrapper's class, for an object of its type or of a type below it that gtkmm has no class for (a WebKit view is
// a Gtk::Container); an object of any other type below it first registers everything.
template <class Wrapper>
Glib::ObjectBase* wrapAs(GObject* object)
{
    if (!allRegistered) {
        // Wrapper's own type ends the walk and is always met, since glibmm found this function on
        // the object's type or an ancestor. A plain GtkButton given to wrapAs<Gtk::Button> takes
        // no step; a GtkColorButton, an unlisted child of GtkButton, is caught at the first step
        // and becomes a Gtk::ColorButton.
        for (GType type = G_OBJECT_TYPE(object); type != Wrapper::get_base_type(); type = g_type_parent(type))
            if (gtkmmHasClassFor(type))
                return wrapUnlisted(object);
    }
    // CppClassType is defined in gtkmm's private *_p.h headers, so a class added to the list needs
    // its header included above as well.
    return Wrapper::CppClassType::wrap_new(object);
}

template <class Wrapper>
void registerClass()
{
    // glibmm's table holds plain function pointers without further data, hence one instance of
    // wrapAs for each Wrapper.
    Glib::wrap_register(Wrapper::get_base_type(), &wrapAs<Wrapper>);
}

} // namespace

// The order of the registerClass lines does not matter, as each sets the entry of its own type. A
// GTK class left out still gets its proper wrapper, but the first such object costs the full
// registration.
void registerWrapperTypes()
{
    // Creates the table and the quark that wrap_register needs, so it has to come first.
    Glib::init();
    // Reached by objects with no listed ancestor. A GSimpleAction becomes a Gio::SimpleAction
    // after the full registration; a WebKitWebContext sets that off too, yet stays unwrapped.
    Glib::wrap_register(G_TYPE_OBJECT, &wrapUnlisted);
    // What the windows are made of, what their signals hand over, and the display's objects.
    registerClass<Gtk::Widget>();
    registerClass<Gtk::Container>();
    registerClass<Gtk::Bin>();
    registerClass<Gtk::Window>();
    registerClass<Gtk::Dialog>();
    registerClass<Gtk::MessageDialog>();
    registerClass<Gtk::FileChooserDialog>();
    registerClass<Gtk::Box>();
    registerClass<Gtk::ButtonBox>();
    registerClass<Gtk::Button>();
    registerClass<Gtk::ToggleButton>();
    registerClass<Gtk::CheckButton>();
    registerClass<Gtk::RadioButton>();
    registerClass<Gtk::MenuButton>();
    registerClass<Gtk::Label>();
    registerClass<Gtk::Entry>();
    registerClass<Gtk::SearchEntry>();
    registerClass<Gtk::SpinButton>();
    registerClass<Gtk::ComboBox>();
    registerClass<Gtk::ComboBoxText>();
    registerClass<Gtk::Fixed>();
    registerClass<Gtk::Frame>();
    registerClass<Gtk::Grid>();
    registerClass<Gtk::Image>();
    registerClass<Gtk::ScrolledWindow>();
    registerClass<Gtk::Scrollbar>();
    // GTK itself puts a viewport around a child that cannot scroll when it is added to a scrolled
    // window, so one can turn up that the program never made.
    registerClass<Gtk::Viewport>();
    registerClass<Gtk::EventBox>();
    registerClass<Gtk::Revealer>();
    registerClass<Gtk::Statusbar>();
    registerClass<Gtk::InfoBar>();
    registerClass<Gtk::SearchBar>();
    registerClass<Gtk::Popover>();
    registerClass<Gtk::TreeView>();
    registerClass<Gtk::TreeViewColumn>();
    registerClass<Gtk::TreeSelection>();
    registerClass<Gtk::ListStore>();
    // Text, toggle and pixbuf renderers have closer entries of their own; another GTK renderer,
    // such as GtkCellRendererProgress, registers everything.
    registerClass<Gtk::CellRenderer>();
    registerClass<Gtk::CellRendererText>();
    registerClass<Gtk::Adjustment>();
    registerClass<Gtk::Menu>();
    registerClass<Gtk::MenuShell>();
    registerClass<Gtk::MenuItem>();
    registerClass<Gtk::CheckMenuItem>();
    registerClass<Gtk::RadioMenuItem>();
    registerClass<Gtk::SeparatorMenuItem>();
    registerClass<Gtk::AccelGroup>();
    registerClass<Gtk::Settings>();
    registerClass<Gtk::StyleContext>();
    registerClass<Gtk::CssProvider>();
    registerClass<Gtk::Clipboard>();
    registerClass<Gtk::Builder>();
    registerClass<Gtk::FileFilter>();
    registerClass<Gtk::FileChooserNative>();
    registerClass<Gtk::NativeDialog>();
    registerClass<Gtk::Tooltip>();
    registerClass<Gtk::Misc>();
    registerClass<Gtk::Alignment>();
    registerClass<Gtk::AccelLabel>();
    registerClass<Gtk::Separator>();
    registerClass<Gtk::Overlay>();
    registerClass<Gtk::Stack>();
    registerClass<Gtk::Notebook>();
    registerClass<Gtk::Paned>();
    registerClass<Gtk::Expander>();
    registerClass<Gtk::ProgressBar>();
    registerClass<Gtk::LinkButton>();
    registerClass<Gtk::Spinner>();
    registerClass<Gtk::Switch>();
    registerClass<Gtk::Range>();
    registerClass<Gtk::Scale>();
    registerClass<Gtk::HeaderBar>();
    registerClass<Gtk::ActionBar>();
    registerClass<Gtk::TextView>();
    registerClass<Gtk::EntryBuffer>();
    registerClass<Gtk::EntryCompletion>();
    registerClass<Gtk::IconTheme>();
    registerClass<Gtk::WindowGroup>();
    registerClass<Gtk::SizeGroup>();
    registerClass<Gtk::TreeStore>();
    registerClass<Gtk::CellRendererToggle>();
    registerClass<Gtk::CellRendererPixbuf>();
    registerClass<Gtk::CellArea>();
    registerClass<Gtk::CellAreaBox>();
    registerClass<Gtk::CellView>();
    // GDK objects often have a type of the display backend, such as GdkX11Display.
    // gtkmmHasClassFor turns those names down, so the entry of the GDK type above them serves and
    // the full registration is not set off.
    registerClass<Gdk::Window>();
    registerClass<Gdk::Screen>();
    registerClass<Gdk::Display>();
    registerClass<Gdk::DisplayManager>();
    registerClass<Gdk::Visual>();
    registerClass<Gdk::Cursor>();
    registerClass<Gdk::Device>();
    registerClass<Gdk::Seat>();
    registerClass<Gdk::Monitor>();
    registerClass<Gdk::DragContext>();
    registerClass<Gdk::FrameClock>();
    registerClass<Gdk::DrawingContext>();
    registerClass<Gdk::GLContext>();
    registerClass<Gdk::Pixbuf>();
    // Also serves the accessibles of widgets: GtkButtonAccessible and the Gtk types between it and
    // AtkObject all end in Accessible, so none counts as a closer class.
    registerClass<Atk::Object>();
}

// False means only that no full registration was set off here, not that registerWrapperTypes has
// run.
bool allWrapperTypesRegistered() { return allRegistered; }
