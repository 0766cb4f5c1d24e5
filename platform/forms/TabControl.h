#pragma once
// A tab control whose tabs are flat buttons above one shared display area; the tabs own no pages. To screen
// readers and the keyboard it is a page tab list: one stop for Tab, the arrow keys select the neighbouring tab.
// The selected tab always stays in sight; when the tabs do not fit, the wheel moves the strip and a list of
// all tabs at its end reaches any of them.
#include "platform/forms/TabListButton.h"

#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <string>
#include <vector>

class TabControl : public Gtk::Box {
public:
    // From a form description: a vertical box whose children form the display area, below the tab strip.
    TabControl(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TabControl() override;

    // index in 0..count(); the first tab inserted becomes the selected one.
    void insertTab(int index, const std::string& caption);
    // Raises no change event.
    void removeAllTabs();
    int count() const { return static_cast<int>(tabs_.size()); }
    std::string caption(int index) const;
    // −1 when there are no tabs.
    int selectedIndex() const;
    // An index outside the tabs changes nothing. Raises no change event.
    void setSelectedIndex(int index);
    // The button of a tab, for whoever wants to press it.
    Gtk::RadioButton& tabButton(int index) { return *tabs_.at(index); }
    // The part of the strip in sight, and the list of all tabs (shown only when they do not fit).
    Gtk::ScrolledWindow& stripView() { return stripScroller_; }
    TabListButton& tabList() { return tabList_; }

    // Raised only when the user selects another tab.
    sigc::signal<void()>& signalChange() { return change_; }

private:
    void onToggled(Gtk::RadioButton* tab);
    bool onStripFocus(Gtk::DirectionType direction);
    bool onStripScroll(GdkEventScroll* event);
    void onStripResized();
    void revealSelected();
    // Where tab index lies along the strip; false before the strip is laid out.
    bool tabSpan(int index, int& left, int& right) const;
    int firstTabInSight() const;
    // The width the strip may use beside the list of all tabs.
    int stripRoom() const;
    // Scrolls the strip to begin at that tab (as far as the last tabs allow) and shows only whole tabs.
    void showFrom(int first);
    void fitWholeTabs();

    Gtk::Box stripRow_;
    Gtk::ScrolledWindow stripScroller_;
    TabListButton tabList_;
    Gtk::Box strip_;
    Gtk::RadioButton::Group group_;
    std::vector<Gtk::RadioButton*> tabs_; // owned by strip_
    bool selectingFromCode_ = false;
    sigc::connection refit_; // once the row has its new width
    sigc::connection remargin_;
    int newMargin_ = 0;
    sigc::signal<void()> change_;
};
