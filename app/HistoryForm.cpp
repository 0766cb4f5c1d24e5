/*
 * Shows the history as a table and carries out what the user does with it. refresh() is the
 * centre: it searches the store, keeps the result in rows_ and fills model_ in the same order, so
 * a row's position in the list is its index in rows_. Activating, deleting and listed() rely on
 * that match, so neither may change without the other. Closing only hides the window, and open()
 * refreshes it for the next use.
 */
#include "app/HistoryForm.h"

#include "app/FormBuilder.h"
#include "app/FormResources.h"
#include "memory/HistoryExport.h"

#include <glibmm/fileutils.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/messagedialog.h>

namespace {
// The order must match the columns of the LookUps store in the form description.
enum Column { WordColumn, SiteColumn, DateColumn, IdColumn };
}

THistoryFormUI* THistoryFormUI::create(LookUpMemory& memory)
{
    loadFormResources();
    auto builder = Gtk::Builder::create_from_resource("/org/wordlark/HistoryForm.ui");
    THistoryFormUI* form = derivedWidgetOf<THistoryFormUI>(builder, "HistoryForm");
    form->memory_ = &memory;
    // The window keeps a plain pointer to memory, which must outlive it. The connection ends with
    // the window, as mem_fun tracks GTK widgets.
    memory.signalRecorded().connect(sigc::mem_fun(*form, &THistoryFormUI::onRecorded));
    return form;
}

THistoryFormUI::THistoryFormUI(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(object),
      SearchEntry(widgetOf<Gtk::SearchEntry>(builder, "SearchEntry")),
      LookUpList(widgetOf<Gtk::TreeView>(builder, "LookUpList")),
      NoteLabel(widgetOf<Gtk::Label>(builder, "NoteLabel")),
      DeleteButton(widgetOf<Gtk::Button>(builder, "DeleteButton")),
      ClearButton(widgetOf<Gtk::Button>(builder, "ClearButton")),
      ExportButton(widgetOf<Gtk::Button>(builder, "ExportButton")),
      CloseButton(widgetOf<Gtk::Button>(builder, "CloseButton")),
      model_(Glib::RefPtr<Gtk::ListStore>::cast_dynamic(builder->get_object("LookUps")))
{
    // A search entry raises this after a short pause in typing, so a quickly typed word is not
    // searched for letter by letter.
    SearchEntry->signal_search_changed().connect(sigc::mem_fun(*this, &THistoryFormUI::refresh));
    // Enter in the entry goes to the list's first row, from where Enter looks it up.
    SearchEntry->signal_activate().connect([this] {
        if (rows_.empty())
            return;
        LookUpList->set_cursor(Gtk::TreePath("0"));
        LookUpList->grab_focus();
    });
    SearchEntry->signal_stop_search().connect([this] { hide(); });
    LookUpList->signal_row_activated().connect([this](const Gtk::TreePath& path, Gtk::TreeViewColumn*) {
        // The list is flat, so the first number of the path is the row. The check guards against a
        // path beyond rows_.
        const std::size_t index = std::size_t(path.front());
        if (index < rows_.size())
            lookUpAgain_.emit(rows_[index].record);
    });
    LookUpList->get_selection()->signal_changed().connect(
        [this] { DeleteButton->set_sensitive(LookUpList->get_selection()->count_selected_rows() > 0); });
    // After the focused control: the input method and the search entry see Esc first.
    signal_key_press_event().connect(sigc::mem_fun(*this, &THistoryFormUI::onKey), true);
    DeleteButton->signal_clicked().connect(sigc::mem_fun(*this, &THistoryFormUI::deleteSelected));
    ClearButton->signal_clicked().connect([this] { clearAll(); });
    ExportButton->signal_clicked().connect(sigc::mem_fun(*this, &THistoryFormUI::chooseExportFile));
    CloseButton->signal_clicked().connect([this] { hide(); });
    signal_delete_event().connect([this](GdkEventAny*) {
        hide(); // kept for the next time
        // True keeps GTK from destroying the window after the handler.
        return true;
    });
}

void THistoryFormUI::open(Gtk::Window& owner)
{
    set_transient_for(owner);
    refresh();
    present();
    SearchEntry->grab_focus();
}

void THistoryFormUI::onRecorded()
{
    // A hidden window is left stale, which spares a search at each look-up; open() catches up.
    if (get_visible())
        refresh();
}

void THistoryFormUI::showNote(const std::string& text)
{
    NoteLabel->set_text(text);
    // With an empty text the label goes away and takes no room.
    NoteLabel->set_visible(!text.empty());
}

void THistoryFormUI::refresh()
{
    HistoryStore& history = memory_->history();
    // One row more than is shown tells whether others remain: 1001 results mean there are more and
    // the last is dropped, while exactly 1000 are shown without the remark.
    rows_ = history.search(SearchEntry->get_text(), maxRows + 1);
    const bool more = rows_.size() > maxRows;
    if (more)
        rows_.resize(maxRows);
    model_->clear();
    for (const LookUp& lookUp : rows_) {
        Gtk::TreeRow row = *model_->append();
        row.set_value(WordColumn, Glib::ustring(lookUp.record.word));
        row.set_value(SiteColumn, Glib::ustring(lookUp.record.site));
        row.set_value(DateColumn, Glib::ustring(historyDateText(lookUp.record.time)));
        // The cast gives the value the exact type that GTK checks against the column's.
        row.set_value(IdColumn, gint64(lookUp.id));
    }
    // The store's own note comes first, and the remark on the row limit follows on a new line.
    std::string note = history.note();
    if (more)
        note += (note.empty() ? "" : "\n") + std::string("新しい ") + std::to_string(maxRows)
            + " 件を表示しています。語やページの言葉で絞り込めます。";
    showNote(note);
    // Refilling the model drops the selection, so there is nothing to delete until a row is chosen
    // again.
    DeleteButton->set_sensitive(false);
    ClearButton->set_sensitive(!history.readOnly());
}

void THistoryFormUI::deleteSelected()
{
    // The look-ups are copied out first, because refresh() replaces rows_ and the positions then
    // mean other rows.
    std::vector<LookUp> chosen;
    for (const Gtk::TreePath& path : LookUpList->get_selection()->get_selected_rows())
        if (std::size_t(path.front()) < rows_.size())
            chosen.push_back(rows_[std::size_t(path.front())]);
    if (chosen.empty())
        return;
    memory_->remove(chosen);
    refresh();
}

bool THistoryFormUI::clearAll()
{
    Gtk::MessageDialog question(*this, "すべての履歴と保存したページを消去しますか？", false, Gtk::MESSAGE_QUESTION,
        Gtk::BUTTONS_NONE, true);
    question.set_title("履歴 - Wordlark");
    question.set_secondary_text("消去したものは元に戻せません。");
    question.add_button("キャンセル", Gtk::RESPONSE_CANCEL);
    question.add_button("消去", Gtk::RESPONSE_OK);
    question.set_default_response(Gtk::RESPONSE_CANCEL);
    // Closing the question or pressing Esc gives another response than OK and so clears nothing.
    // Cancel is also the default, so a stray Enter does no harm.
    if (question.run() != Gtk::RESPONSE_OK)
        return false;
    memory_->clear();
    refresh();
    return true;
}

bool THistoryFormUI::exportTo(const std::string& path)
{
    try {
        // Written beside the file and renamed over it: never half a file.
        Glib::file_set_contents(path, historyAsTsv(memory_->history()));
    } catch (const Glib::FileError& error) {
        showNote("書き出せませんでした: " + error.what());
        return false;
    }
    // Takes away the message of an export that failed before.
    showNote("");
    return true;
}

void THistoryFormUI::chooseExportFile()
{
    // Through the portal where there is one: the program itself never sees the user's folders.
    auto chooser = Gtk::FileChooserNative::create("履歴を書き出す", *this, Gtk::FILE_CHOOSER_ACTION_SAVE, "保存", "キャンセル");
    chooser->set_do_overwrite_confirmation(true);
    chooser->set_current_name("wordlark-history.tsv");
    auto filter = Gtk::FileFilter::create();
    filter->set_name("タブ区切りのテキスト");
    filter->add_pattern("*.tsv");
    filter->add_pattern("*.txt");
    chooser->add_filter(filter);
    // The result is not needed here: exportTo() shows a failure in the window itself.
    if (chooser->run() == Gtk::RESPONSE_ACCEPT)
        exportTo(chooser->get_filename());
}

bool THistoryFormUI::onKey(GdkEventKey* event)
{
    if (event->keyval == GDK_KEY_Escape) {
        hide();
        return true;
    }
    // Only with the focus in the list: in the search entry Delete edits the text and must not
    // remove look-ups.
    if ((event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_KP_Delete) && LookUpList->has_focus()) {
        deleteSelected();
        return true;
    }
    return false;
}
