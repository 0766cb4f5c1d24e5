#pragma once
// Which C++ class gtkmm makes for a GTK object it meets, registered type by type as the program needs them.
//
// gtkmm's own start (Gtk::Main::init_gtkmm_internals) registers all of its ~330 classes at once, which calls the
// type function of each across GTK, GIO, Pango and ATK and leaves most of their code resident: about 4 MiB for the
// life of the process. Here only the classes the program's windows are made of are registered; the first object
// of any other type registers everything as gtkmm does before it is wrapped, so every object still gets the class
// gtkmm would give it. (An object wrapped first through an interface, e.g. as a Gtk::Editable, while its class
// is neither listed nor registered, gets the interface's class, as gtkmm gives one whose class it does not know.)

// In place of Gtk::Main::init_gtkmm_internals(), once GTK is initialised.
void registerWrapperTypes();

// Whether gtkmm's full registration has run (an object of a type not registered here was wrapped).
bool allWrapperTypesRegistered();
