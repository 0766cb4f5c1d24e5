#include "app/WordBox.h"

#include "platform/forms/ComboListWidth.h"
#include "search/WordRules.h"

#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>

WordBox::WordBox(Gtk::ComboBoxText& box) : box_(box)
{
    // The arrow of the word box leaves the focus in its text field, as a single control would.
    box_.set_focus_on_click(false);
    keepListWithinBox(box_); // a long word must not widen the history list past the window
    atk_object_set_name(gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(box_.gobj())), "履歴");
    entry().signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)
                enter_.emit();
            return false;
        },
        false);
}

Gtk::Entry& WordBox::entry() { return *box_.get_entry(); }

std::string WordBox::text() const { return box_.get_entry_text(); }

void WordBox::setText(const std::string& text) { entry().set_text(text); }

bool WordBox::accept(const std::string& text)
{
    if (text.empty() || !isLookUpWord(text))
        return false;
    setText(text);
    return true;
}

bool WordBox::acceptLetters(const std::string& text) { return accept(trimToLetters(text)); }

void WordBox::addToHistory(std::string word)
{
    auto rows = box_.get_model()->children();
    int index = 0;
    for (auto row = rows.begin(); row != rows.end(); ++row, ++index) {
        Glib::ustring entry;
        row->get_value(box_.get_entry_text_column(), entry);
        if (g_ascii_strcasecmp(entry.c_str(), word.c_str()) == 0) {
            box_.remove_text(index);
            break;
        }
    }
    box_.prepend(word);
}

void WordBox::searched(const std::string& word)
{
    addToHistory(word);
    box_.set_active(0);
}

void WordBox::reenter(Gtk::Widget& elsewhere)
{
    elsewhere.grab_focus();
    entry().grab_focus();
    entry().select_region(0, -1);
}

std::string selectionWord(Clipboard::Selection selection)
{
    if (!Clipboard::hasText(selection))
        return std::string();
    char buffer[maxTakenWordBytes + 2] = {}; // one byte past the limit tells whether the limit cuts a character
    Clipboard::getTextBuf(buffer, sizeof buffer, selection);
    return firstWholeCharacters(buffer, maxTakenWordBytes);
}
