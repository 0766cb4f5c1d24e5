/*
 * Edits a working copy of the settings file's sites and writes it back only on OK. open() reads
 * the sites into entries_, fillList() mirrors their names in the list, and showSelected() puts the
 * entry at current_ into the fields. Each edit returns through takeFields() to that same entry, so
 * current_ may change only after the fields are taken. showing_ marks the times when the program
 * itself changes list or fields, and keeps the signal handlers out. confirm() checks the entries,
 * writes them and closes the form.
 */
#include "app/SiteEditor.h"

#include "app/FormBuilder.h"
#include "app/FormResources.h"
#include "platform/core/IniFile.h"
#include "search/SiteCatalogue.h"
#include "settings/Preferences.h"

#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechooserdialog.h>

#include <atk/atk.h>

SiteEditor* SiteEditor::create(const Preferences& preferences)
{
    loadFormResources();
    auto builder = Gtk::Builder::create_from_resource("/org/wordlark/SiteEditor.ui");
    return derivedWidgetOf<SiteEditor>(builder, "SiteEditor", preferences);
}

SiteEditor::SiteEditor(
    BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder, const Preferences& preferences)
    : Gtk::Window(object),
      SiteList(widgetOf<Gtk::TreeView>(builder, "SiteList")),
      AddButton(widgetOf<Gtk::Button>(builder, "AddButton")),
      RemoveButton(widgetOf<Gtk::Button>(builder, "RemoveButton")),
      UpButton(widgetOf<Gtk::Button>(builder, "UpButton")),
      DownButton(widgetOf<Gtk::Button>(builder, "DownButton")),
      NameEntry(widgetOf<Gtk::Entry>(builder, "NameEntry")),
      UrlEntry(widgetOf<Gtk::Entry>(builder, "UrlEntry")),
      TryButton(widgetOf<Gtk::Button>(builder, "TryButton")),
      ScriptEntry(widgetOf<Gtk::Entry>(builder, "ScriptEntry")),
      ScriptChooseButton(widgetOf<Gtk::Button>(builder, "ScriptChooseButton")),
      EncodingEntry(widgetOf<Gtk::Entry>(builder, "EncodingEntry")),
      ZoomCheck(widgetOf<Gtk::CheckButton>(builder, "ZoomCheck")),
      ZoomSpin(widgetOf<Gtk::SpinButton>(builder, "ZoomSpin")),
      StyleEntry(widgetOf<Gtk::Entry>(builder, "StyleEntry")),
      StyleChooseButton(widgetOf<Gtk::Button>(builder, "StyleChooseButton")),
      DarkCheck(widgetOf<Gtk::CheckButton>(builder, "DarkCheck")),
      UserAgentEntry(widgetOf<Gtk::Entry>(builder, "UserAgentEntry")),
      ProblemLabel(widgetOf<Gtk::Label>(builder, "ProblemLabel")),
      OKButton(widgetOf<Gtk::Button>(builder, "OKButton")),
      CancelButton(widgetOf<Gtk::Button>(builder, "CancelButton")),
      preferences_(preferences),
      store_(Glib::RefPtr<Gtk::ListStore>::cast_dynamic(builder->get_object("SiteStore")))
{
    // Named for screen readers: GTK gives a field no name from the label that points to it.
    const std::pair<Gtk::Widget*, const char*> names[] = {{SiteList, "サイト"}, {NameEntry, "名前"}, {UrlEntry, "URL"},
        {ScriptEntry, "スクリプト"}, {EncodingEntry, "文字コード"}, {StyleEntry, "スタイルシート"},
        {UserAgentEntry, "ユーザーエージェント"}, {ZoomSpin, "拡大率（%）"}};
    for (const auto& [widget, name] : names)
        atk_object_set_name(widget->get_accessible()->gobj(), name);
    atk_object_set_name(ScriptChooseButton->get_accessible()->gobj(), "スクリプトファイルを選択");
    atk_object_set_name(StyleChooseButton->get_accessible()->gobj(), "スタイルシートを選択");
    // The problem is read out as it appears.
    atk_object_set_role(ProblemLabel->get_accessible()->gobj(), ATK_ROLE_ALERT);

    SiteList->get_selection()->signal_changed().connect([this] {
        // Filling the list or selecting a row from code also raises this signal; only a choice by
        // the user, or through select(), should move current_.
        if (showing_)
            return;
        const auto row = SiteList->get_selection()->get_selected();
        if (!row)
            return;
        // Must come before current_ changes: the fields still hold the site being left, and would
        // otherwise overwrite the one just chosen.
        takeFields();
        // The list is flat and in the order of entries_, so the first number of the path is the
        // entry's index.
        current_ = static_cast<int>(store_->get_path(row)[0]);
        showSelected();
    });
    for (Gtk::Entry* entry : {NameEntry, UrlEntry, ScriptEntry, EncodingEntry, StyleEntry, UserAgentEntry})
        entry->signal_changed().connect([this] { takeFields(); });
    for (Gtk::CheckButton* check : {ZoomCheck, DarkCheck})
        check->signal_toggled().connect([this] { takeFields(); });
    ZoomSpin->signal_value_changed().connect([this] { takeFields(); });
    AddButton->signal_clicked().connect([this] { add(); });
    RemoveButton->signal_clicked().connect([this] { remove(); });
    UpButton->signal_clicked().connect([this] { move(-1); });
    DownButton->signal_clicked().connect([this] { move(+1); });
    TryButton->signal_clicked().connect([this] { tryOut(); });
    ScriptChooseButton->signal_clicked().connect([this] { chooseFile(*ScriptEntry, "スクリプトファイルの選択", "*.js"); });
    StyleChooseButton->signal_clicked().connect([this] { chooseFile(*StyleEntry, "スタイルシートの選択", "*.css"); });
    OKButton->signal_clicked().connect([this] { confirm(); });
    CancelButton->signal_clicked().connect([this] { hide(); });
    signal_delete_event().connect([this](GdkEventAny*) {
        hide(); // the close button cancels; the form lives on for the next use
        return true;
    });
    // gtkmm connects this after the default handler, so Escape closes the form only if the focused
    // control had no use for it.
    signal_key_press_event().connect([this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape)
            return false;
        hide();
        return true;
    });
}

bool SiteEditor::edit(Gtk::Window& owner)
{
    open(owner);
    auto loop = Glib::MainLoop::create();
    // Whichever way the form closes, it ends in hide(), and that ends the wait. The connection is
    // dropped afterwards because the form is reused and each edit() makes a new loop.
    sigc::connection hidden = signal_hide().connect([loop] { loop->quit(); });
    loop->run();
    hidden.disconnect();
    return written_;
}

void SiteEditor::open(Gtk::Window& owner)
{
    // Kept while the form is open, so that OK writes to the file the sites were read from, and
    // relative file names are worked out against its folder.
    path_ = preferences_.fileName();
    {
        const IniFile file(path_);
        entries_ = readSiteEntries(file, SiteCatalogue::maxSites);
    }
    written_ = false;
    // -1 stands for no site and occurs only with an empty list; otherwise current_ is a valid
    // index into entries_.
    current_ = entries_.empty() ? -1 : 0;
    ProblemLabel->set_text("");
    fillList();
    showSelected();
    set_transient_for(owner);
    set_modal(true);
    show();
    SiteList->grab_focus();
}

void SiteEditor::fillList()
{
    // Clearing the store changes the selection, which must not reach the selection handler while
    // rows and entries disagree.
    showing_ = true;
    store_->clear();
    for (const SiteEntry& entry : entries_)
        (*store_->append()).set_value(0, Glib::ustring(entry.name));
    showing_ = false;
}

// Works through the selection signal, so the fields of the site being left are taken first. An
// index outside the list is ignored.
void SiteEditor::select(int index)
{
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    SiteList->get_selection()->select(Gtk::TreePath(std::to_string(index)));
}

void SiteEditor::showSelected()
{
    const bool any = current_ >= 0;
    // A blank entry to show when the list is empty, so the fields are cleared rather than left
    // with a removed site's text.
    static const SiteEntry none;
    const SiteEntry& entry = any ? entries_[static_cast<std::size_t>(current_)] : none;
    // Each set_text below raises a change signal. Without this flag the first one would make
    // takeFields() copy the previous site's remaining fields into this entry.
    showing_ = true;
    if (any) {
        const Gtk::TreePath path(std::to_string(current_));
        SiteList->get_selection()->select(path);
        SiteList->scroll_to_row(path);
    }
    NameEntry->set_text(entry.name);
    UrlEntry->set_text(entry.url);
    ScriptEntry->set_text(entry.scriptName);
    EncodingEntry->set_text(entry.encoding);
    ZoomCheck->set_active(!entry.zoom.empty());
    // A site without its own zoom shows the general one, greyed out; the unticked box keeps it
    // from being stored.
    ZoomSpin->set_value(entry.zoom.empty() ? preferences_.zoom() : std::atoi(entry.zoom.c_str()));
    StyleEntry->set_text(entry.style);
    DarkCheck->set_active(entry.dark);
    UserAgentEntry->set_text(entry.userAgent);
    showing_ = false;
    for (Gtk::Widget* field : std::initializer_list<Gtk::Widget*>{NameEntry, UrlEntry, TryButton, ScriptEntry,
             ScriptChooseButton, EncodingEntry, ZoomCheck, StyleEntry, StyleChooseButton, DarkCheck, UserAgentEntry,
             RemoveButton})
        field->set_sensitive(any);
    ZoomSpin->set_sensitive(any && ZoomCheck->get_active());
    UpButton->set_sensitive(any && current_ > 0);
    DownButton->set_sensitive(any && current_ + 1 < static_cast<int>(entries_.size()));
}

// Copies every field into the current entry, whichever of them changed. Does nothing while the
// fields are being filled or when there is no site.
void SiteEditor::takeFields()
{
    if (showing_ || current_ < 0)
        return;
    SiteEntry& entry = entries_[static_cast<std::size_t>(current_)];
    entry.name = NameEntry->get_text();
    entry.url = UrlEntry->get_text();
    entry.scriptName = ScriptEntry->get_text();
    entry.encoding = EncodingEntry->get_text();
    // Turns a number still being typed into the value read below. If that changes the value, its
    // signal calls this method again; the inner call finds the value settled and ends.
    ZoomSpin->update();
    // Empty text means no zoom of its own. Ticking the box with 120 shown stores "120"; unticking
    // it stores nothing.
    entry.zoom = ZoomCheck->get_active() ? std::to_string(ZoomSpin->get_value_as_int()) : std::string();
    ZoomSpin->set_sensitive(ZoomCheck->get_active());
    entry.style = StyleEntry->get_text();
    entry.dark = DarkCheck->get_active();
    entry.userAgent = UserAgentEntry->get_text();
    // The list shows the name as it is typed.
    if (auto row = store_->get_iter(Gtk::TreePath(std::to_string(current_))))
        row->set_value(0, Glib::ustring(entry.name));
}

void SiteEditor::add()
{
    takeFields();
    SiteEntry entry;
    entry.name = "新しいサイト";
    entry.url = "https://";
    entries_.push_back(entry);
    current_ = static_cast<int>(entries_.size()) - 1;
    fillList();
    showSelected();
    NameEntry->grab_focus();
}

void SiteEditor::remove()
{
    if (current_ < 0)
        return;
    entries_.erase(entries_.begin() + current_);
    // The next site moves into the gap and is shown; after the last one, its predecessor. Removing
    // index 2 of three gives min(2, 1) = 1, and removing the only site gives -1.
    current_ = std::min(current_, static_cast<int>(entries_.size()) - 1);
    fillList();
    showSelected();
    SiteList->grab_focus();
}

void SiteEditor::move(int by)
{
    takeFields();
    const int to = current_ + by;
    // With three sites, index 2 moved by +1 would land on 3 and is refused, as is index 0 moved by
    // -1.
    if (current_ < 0 || to < 0 || to >= static_cast<int>(entries_.size()))
        return;
    std::swap(entries_[static_cast<std::size_t>(current_)], entries_[static_cast<std::size_t>(to)]);
    // Follows the moved site, so pressing the button again carries the same one further.
    current_ = to;
    fillList();
    showSelected();
    // The focus stays on the button pressed while it can go on; at the end of the list it goes to the list.
    if (!(by < 0 ? UpButton : DownButton)->get_sensitive())
        SiteList->grab_focus();
}

// Builds a site from an entry that need not be saved yet. It takes its number from current_, so
// the entry passed must be the current one. An unknown character set falls back to the default
// WordEncoding.
Site SiteEditor::siteOf(const SiteEntry& entry) const
{
    SitePageKeys keys;
    keys.encoding = WordEncoding::named(entry.encoding).value_or(WordEncoding());
    if (!entry.zoom.empty())
        keys.zoom = std::atoi(entry.zoom.c_str());
    keys.styleName = entry.style;
    keys.forcedDark = entry.dark;
    keys.userAgent = entry.userAgent;
    const std::string folder = Glib::path_get_dirname(path_);
    return Site(current_, entry.name, widen(entry.url), entry.scriptName, {folder}, keys);
}

void SiteEditor::tryOut()
{
    takeFields();
    if (current_ < 0)
        return;
    const SiteEntry& entry = entries_[static_cast<std::size_t>(current_)];
    const std::string problem = siteEntryProblem(entry);
    // Shown even when empty, which clears the message of an earlier try.
    showProblem(problem);
    if (problem.empty())
        try_.emit(siteOf(entry));
}

void SiteEditor::confirm()
{
    takeFields();
    // Nothing is written until every entry has passed. The first one with a problem is brought
    // into the fields, so the user can correct it and press OK again.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string problem = siteEntryProblem(entries_[i]);
        if (problem.empty())
            continue;
        current_ = static_cast<int>(i);
        showSelected();
        showProblem("「" + entries_[i].name + "」: " + problem);
        UrlEntry->grab_focus();
        return;
    }
    try {
        writeSiteEntries(path_, entries_);
    } catch (const std::exception& e) {
        showProblem(e.what()); // the file is as it was; the form keeps what the user made
        return;
    }
    // Set before hide(), as edit() returns this value once the form is hidden. The loop only ends
    // after this handler returns, so listeners of signalSaved have run by then.
    written_ = true;
    hide();
    saved_.emit();
}

void SiteEditor::showProblem(const std::string& text) { ProblemLabel->set_text(text); }

void SiteEditor::chooseFile(Gtk::Entry& entry, const char* title, const char* pattern)
{
    Gtk::FileChooserDialog chooser(*this, title, Gtk::FILE_CHOOSER_ACTION_OPEN);
    chooser.add_button("キャンセル", Gtk::RESPONSE_CANCEL);
    chooser.add_button("選択", Gtk::RESPONSE_ACCEPT);
    auto filter = Gtk::FileFilter::create();
    filter->add_pattern(pattern);
    filter->set_name(pattern);
    chooser.add_filter(filter);
    const std::string folder = Glib::path_get_dirname(path_);
    chooser.set_current_folder(folder);
    if (chooser.run() != Gtk::RESPONSE_ACCEPT)
        return;
    // With the settings in /a/b, /a/b/js/x.js becomes js/x.js. The slash is part of the
    // comparison, so /a/bc/x.js keeps its full path.
    std::string chosen = chooser.get_filename();
    // Beside the settings file the name is kept relative, so the folder can move with its scripts.
    if (chosen.compare(0, folder.size() + 1, folder + "/") == 0)
        chosen.erase(0, folder.size() + 1);
    // Raises the entry's change signal, through which takeFields() stores the name.
    entry.set_text(chosen);
}
