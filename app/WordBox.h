#pragma once
// The word box: the word to look up, typed or taken from elsewhere, over the list of the words searched before.
#include "platform/desktop/Clipboard.h"

#include <sigc++/signal.h>
#include <string>

namespace Gtk {
class ComboBoxText;
class Entry;
class Widget;
}

class WordBox {
public:
    explicit WordBox(Gtk::ComboBoxText& box);
    WordBox(const WordBox&) = delete;
    WordBox& operator=(const WordBox&) = delete;

    Gtk::ComboBoxText& box() { return box_; }
    Gtk::Entry& entry();
    std::string text() const;
    void setText(const std::string& text);
    // Puts the text into the box when it is a look-up word; true if it did.
    bool accept(const std::string& text);
    // The same for the text's letters, trimmed of what surrounds them (a dropped, copied or selected text).
    bool acceptLetters(const std::string& text);
    // The word goes to the head of the list; an earlier entry that differs only in case goes.
    void addToHistory(std::string word);
    // A search of the word was made: it heads the list, which shows it as the chosen entry.
    void searched(const std::string& word);
    // Gives the box the focus afresh, with its text selected: its focus-in comes even when it had the focus.
    // elsewhere: a control of the same window that takes the focus for a moment.
    void reenter(Gtk::Widget& elsewhere);

    // Enter or the keypad's Enter in the box (after the input method has declined the key).
    sigc::signal<void()>& signalEnter() { return enter_; }

private:
    Gtk::ComboBoxText& box_;
    sigc::signal<void()> enter_;
};

// The selection's text as the word box takes it: at most its first 127 bytes, cut at a character's end, up to its
// first zero byte; empty without text.
std::string selectionWord(Clipboard::Selection selection);
