/*
 * Drives the find controller of a web view from a search bar, with the answers coming back later
 * as signals. A changed text starts a search and a separate count; a match found makes the page be
 * asked, by script, which one is selected. The count lands in matches_, the script's answer in
 * shown_, and the label is rebuilt from both as either arrives. Answers that come in after the bar
 * closed are dropped, since closing has already reset the numbers and the label.
 */
#include "app/FindBar.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <tuple>

namespace {
// Shared by searching and counting, so that the total is counted by the same rules by which
// matches are found.
constexpr unsigned findOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// WebKit says how many matches there are but not which one it selected: the page's rendered text before the
// selection, searched as WebKit searches (ignoring case, one match after the other), tells. Run in a world of
// its own, out of the page's reach.
constexpr const char* whichMatchScript = R"(
const selection = getSelection();
if (!selection.rangeCount || !text) return 0;
const start = selection.getRangeAt(0);
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
let before = '';
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    const shown = parent && (!parent.checkVisibility || parent.checkVisibility());
    if (node === start.startContainer) {
        if (shown) before += node.data.slice(0, start.startOffset);
        break;
    }
    if (shown) before += node.data;
}
const haystack = before.toLocaleLowerCase();
const needle = text.toLocaleLowerCase();
let count = 0;
for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) ++count;
return count + 1;
)";
constexpr const char* findWorld = "wordlark-find";
}

FindBar::FindBar(Gtk::Box& container, int position, WebKitWebView* view)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)), row_(Gtk::ORIENTATION_HORIZONTAL, 6),
      questions_(GObjectRef<GCancellable>::adopt(g_cancellable_new()))
{
    entry_.set_width_chars(20);
    entry_.get_accessible()->set_name("ページ内を検索");
    for (auto [button, icon, tip] : {std::tuple{&previous_, "go-up-symbolic", "前を検索 (Shift+Enter)"},
             std::tuple{&next_, "go-down-symbolic", "次を検索 (Enter)"}}) {
        button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
        button->set_tooltip_text(tip);
        // The accessible name is the tip up to its first space: "前を検索 (Shift+Enter)" gives "前を検索",
        // without the key.
        button->get_accessible()->set_name(std::string(tip).substr(0, std::string(tip).find(' ')));
        // A click leaves the focus in the entry, so typing and Enter go on working there.
        button->set_focus_on_click(false);
    }
    previous_.signal_clicked().connect([this] { step(true); });
    next_.signal_clicked().connect([this] { step(false); });
    Gtk::Box* arrows = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    arrows->get_style_context()->add_class("linked");
    arrows->pack_start(previous_, Gtk::PACK_SHRINK);
    arrows->pack_start(next_, Gtk::PACK_SHRINK);
    row_.pack_start(entry_, Gtk::PACK_SHRINK);
    row_.pack_start(*arrows, Gtk::PACK_SHRINK);
    row_.pack_start(count_, Gtk::PACK_SHRINK);
    bar_.add(row_);
    bar_.connect_entry(entry_);
    bar_.set_show_close_button(true);
    bar_.get_style_context()->add_class("find-bar");
    container.pack_start(bar_, Gtk::PACK_SHRINK);
    container.reorder_child(bar_, position);
    bar_.show_all();

    entry_.signal_search_changed().connect(sigc::mem_fun(*this, &FindBar::search));
    // Connected ahead of the default handler (false), so that Enter reaches onEntryKey before the
    // entry deals with it itself.
    entry_.signal_key_press_event().connect(sigc::mem_fun(*this, &FindBar::onEntryKey), false);
    // Esc in the entry, and the bar's close button.
    entry_.signal_stop_search().connect(sigc::mem_fun(*this, &FindBar::close));
    // The bar can also be hidden by its own widgets; watching the property brings those ways
    // through close() too.
    bar_.property_search_mode_enabled().signal_changed().connect([this] {
        if (!bar_.get_search_mode())
            close();
    });
    g_signal_connect(finder_, "counted-matches", G_CALLBACK(onCounted), this);
    g_signal_connect(finder_, "found-text", G_CALLBACK(onFound), this);
    g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(onFailed), this);
}

FindBar::~FindBar()
{
    // A question still under way holds a raw pointer to this bar; once cancelled, it finishes
    // without a value and leaves the pointer alone.
    g_cancellable_cancel(questions_.get());
    g_signal_handlers_disconnect_by_data(finder_, this);
}

void FindBar::open()
{
    bar_.set_search_mode(true);
    entry_.grab_focus();
    entry_.select_region(0, -1);
    // A text left from last time is searched again, because closing ended its highlights and
    // cleared its count.
    if (!entry_.get_text().empty())
        search();
}

void FindBar::close()
{
    // Hiding the bar runs close() once more from inside this call. The mode is off by then, so the
    // nested run skips this step and the recursion ends; the remaining steps can be done twice
    // without harm.
    if (bar_.get_search_mode())
        bar_.set_search_mode(false); // comes back here through the property
    webkit_find_controller_search_finish(finder_);
    matches_ = shown_ = 0;
    count_.set_text("");
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

bool FindBar::isOpen() const { return bar_.get_search_mode(); }

void FindBar::search()
{
    const std::string text = entry_.get_text();
    matches_ = shown_ = 0;
    if (text.empty()) {
        webkit_find_controller_search_finish(finder_);
        count_.set_text("");
        return;
    }
    // G_MAXUINT sets no practical limit on the matches. Counting is a request of its own, answered
    // in onCounted; the number that comes with found-text is ignored.
    webkit_find_controller_search(finder_, text.c_str(), findOptions, G_MAXUINT);
    webkit_find_controller_count_matches(finder_, text.c_str(), findOptions, G_MAXUINT);
}

bool FindBar::onEntryKey(GdkEventKey* event)
{
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter)
        return false;
    step((event->state & GDK_SHIFT_MASK) != 0);
    return true;
}

void FindBar::step(bool backwards)
{
    if (entry_.get_text().empty())
        return;
    // Both calls go on from the controller's last search. The match they reach is reported through
    // onFound again, which renews the number shown.
    if (backwards)
        webkit_find_controller_search_previous(finder_);
    else
        webkit_find_controller_search_next(finder_);
}

void FindBar::showCount()
{
    // The position is shown only when it fits the total: 3 of 43 gives "3 / 43 件", while an
    // unknown position, or 5 of 3, gives just the total. The script and WebKit count separately
    // and may disagree.
    if (matches_ == 0)
        count_.set_text("見つかりません");
    else if (shown_ == 0 || shown_ > matches_)
        count_.set_text(std::to_string(matches_) + " 件");
    else
        count_.set_text(std::to_string(shown_) + " / " + std::to_string(matches_) + " 件");
}

void FindBar::askWhichMatch()
{
    // Stepping quickly can leave several questions open; the number lets the callback tell the
    // latest from the older ones.
    const unsigned question = ++asked_;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "text", g_variant_new_string(std::string(entry_.get_text()).c_str()));
    struct Asked {
        FindBar* bar;
        unsigned question;
    };
    webkit_web_view_call_async_javascript_function(view_, whichMatchScript, -1, g_variant_builder_end(&arguments),
        findWorld, nullptr, questions_.get(),
        [](GObject* view, GAsyncResult* result, gpointer data) {
            // Takes ownership first, so that the question is freed on each of the returns below.
            const std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
            g_autoptr(JSCValue) value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            if (!value)
                return; // cancelled as the bar went, or the page could not answer
            // With two matches before the selection the script returns 3. It returns 0 when
            // nothing is selected, and an answer that is no number is treated likewise.
            const int which = jsc_value_is_number(value) ? jsc_value_to_int32(value) : 0;
            // The bar may be used from here on only because a missing value, which is what
            // cancelling gives, has already returned.
            FindBar* bar = asked->bar;
            if (asked->question != bar->asked_ || !bar->isOpen())
                return; // a later question, or the bar closed meanwhile
            bar->shown_ = which > 0 ? unsigned(which) : 0;
            bar->showCount();
        },
        new Asked{this, question});
}

void FindBar::onCounted(WebKitFindController*, unsigned count, FindBar* self)
{
    if (!self->isOpen())
        return; // the answer to a search made before the bar closed
    self->matches_ = count;
    self->showCount();
}

void FindBar::onFound(WebKitFindController*, unsigned, FindBar* self)
{
    if (self->isOpen())
        self->askWhichMatch();
}

void FindBar::onFailed(WebKitFindController*, FindBar* self)
{
    if (!self->isOpen())
        return;
    self->matches_ = self->shown_ = 0;
    self->showCount();
}
