/*
 * Takes each look-up from its request to a history record and a saved copy. requested() leaves it
 * in pending_, which pageShown() or pageFailed() takes out once; after a successful page it moves
 * to reading_. From there the steps run in turn: readPage() asks for the text, onTextRead()
 * records it and starts the save, onSaved() gathers the bytes in memory, and a worker thread
 * writes them. The steps that need this object check alive_ and page_, and a new load cancels the
 * page's open requests. showCopy() has to be called before pageFailed(), which empties pending_.
 */
#include "browser/LookUpMemory.h"

#include "browser/OfflinePage.h"
#include "platform/core/Utf16.h"
#include "platform/gobject/Guarded.h"
#include "platform/webview/PageMessage.h"
#include "webprocess/PageMessages.h"

#include <webkit2/webkit2.h>

#include <ctime>
#include <utility>

namespace {
static_assert(pagemessages::pageTextBytes == HistoryStore::maxPageTextBytes, "the page sends what the history keeps");

bool answeredWithSuccess(WebKitWebView* view)
{
    WebKitWebResource* page = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
    // A missing resource or response counts as status 0 and so as no success; 200 and 299 pass,
    // 304 and 404 do not.
    const unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
    return status >= 200 && status < 300;
}

bool isWebAddress(const char* uri)
{
    return uri && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://"));
}

// A copy on its way from the view to its file; owns itself until its last step.
struct CopyJob {
    // Shared, so that the worker thread can still write after the LookUpMemory is destroyed.
    std::shared_ptr<OfflineCopies> copies;
    std::string site;
    std::string word;
    std::uint64_t limit = 0;
    GObjectRef<GOutputStream> bytes;
};

void writeCopy(GTask*, gpointer, gpointer data, GCancellable*)
{
    auto* job = static_cast<CopyJob*>(data);
    // The bytes can be stolen only from a closed stream; the splice in onSaved closes it through
    // its CLOSE_TARGET flag.
    g_autoptr(GBytes) bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(job->bytes.get()));
    gsize size = 0;
    const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    job->copies->setLimit(job->limit);
    job->copies->save(job->site, job->word, std::string(start, size));
}

void onCopyRead(GObject* target, GAsyncResult* result, gpointer data)
{
    auto* job = static_cast<CopyJob*>(data);
    // A negative count means the read failed. No task has taken the job yet, so it is freed here
    // and no partial copy is written.
    if (g_output_stream_splice_finish(G_OUTPUT_STREAM(target), result, nullptr) < 0) {
        delete job;
        return;
    }
    // Writing and trimming the folder touch the disk: a worker thread does it.
    g_autoptr(GTask) task = g_task_new(nullptr, nullptr, nullptr, nullptr);
    // From here the task owns the job and frees it with itself. The running thread holds its own
    // reference to the task, so the one above may go when this function returns.
    g_task_set_task_data(task, job, [](gpointer done) { delete static_cast<CopyJob*>(done); });
    g_task_run_in_thread(task, writeCopy);
}
}

struct LookUpMemory::TextJob {
    std::weak_ptr<LookUpMemory*> memory; // expired once the memory is gone
    // The value of page_ when the text was asked for; a different value at the reply means another
    // load has started since.
    unsigned page;
    LookUpRecord record;
};

// copies_ is built from the member options_, since the parameter has been moved from by then. This
// relies on options_ being declared before copies_.
LookUpMemory::LookUpMemory(WebKitWebView* view, Options options)
    : view_(view), options_(std::move(options)), alive_(std::make_shared<LookUpMemory*>(this)),
      copies_(std::make_shared<OfflineCopies>(options_.copyFolder, options_.copyLimitBytes()))
{
    newCancellable();
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
}

LookUpMemory::~LookUpMemory()
{
    // The signal handler and the idle source hold a plain pointer to this object, so both must go
    // with it. A text reply that still arrives finds its weak pointer expired, and a copy under
    // way holds no pointer to this object.
    g_signal_handlers_disconnect_by_data(view_, this);
    if (idle_)
        g_source_remove(idle_);
    g_cancellable_cancel(cancellable_.get());
}

void LookUpMemory::newCancellable()
{
    if (cancellable_)
        g_cancellable_cancel(cancellable_.get());
    // A cancelled GCancellable stays cancelled, so the next page needs a fresh one.
    cancellable_ = GObjectRef<GCancellable>::adopt(g_cancellable_new());
}

HistoryStore& LookUpMemory::history()
{
    if (!history_)
        history_ = std::make_unique<HistoryStore>(options_.historyPath);
    return *history_;
}

void LookUpMemory::requested(const Site& site, const std::string& word)
{
    // The time is that of the request, not of the page's arrival. A second request before the page
    // arrives replaces the first, which then goes unrecorded.
    pending_ = Pending{LookUpRecord{word, site.name(), toUtf8(site.queryURL(word).value_or(URLString())), std::int64_t(std::time(nullptr))}};
}

void LookUpMemory::pageShown()
{
    if (!pending_)
        return;
    // Taken out at once, so that a page the user reaches later by a link is not recorded as this
    // look-up.
    Pending shown = *std::exchange(pending_, std::nullopt);
    const char* uri = webkit_web_view_get_uri(view_);
    // A page under another scheme, such as a message page, stands for no result and is not
    // recorded.
    if (!options_.keepHistory() || !isWebAddress(uri))
        return;
    // An error page, such as a 404, leaves a record with empty text and no copy.
    if (!answeredWithSuccess(view_)) {
        record(shown.record, std::string());
        return;
    }
    reading_ = shown;
    readingUri_ = uri;
    // After the page is on screen: the text and the copy wait for the loop to be idle.
    if (!idle_)
        idle_ = g_idle_add_full(G_PRIORITY_LOW, [](gpointer self) {
            // The source ends with this call, so its number is forgotten first; otherwise the
            // destructor could remove a source that no longer exists.
            static_cast<LookUpMemory*>(self)->idle_ = 0;
            static_cast<LookUpMemory*>(self)->readPage();
            return G_SOURCE_REMOVE;
        }, this, nullptr);
}

void LookUpMemory::pageFailed()
{
    if (!pending_)
        return;
    // Cleared even when no history is kept, so that the look-up cannot be matched to a later page.
    const Pending failed = *std::exchange(pending_, std::nullopt);
    if (options_.keepHistory())
        record(failed.record, std::string());
}

bool LookUpMemory::showCopy()
{
    if (!pending_)
        return false;
    // pending_ stays filled here, so a following pageFailed() can still record the look-up.
    const LookUpRecord& wanted = pending_->record;
    const std::optional<OfflineCopies::Copy> copy = copies_->find(wanted.site, wanted.word);
    if (!copy)
        return false;
    webkit_web_view_load_uri(view_, offlinePageUri(OfflineCopies::fileNameOf(wanted.site, wanted.word)).c_str());
    // Holds its own strings, because a handler of the signal may call requested() and replace the
    // record that wanted refers to.
    const ShownCopy shown{wanted.site, wanted.word, copy->savedTime};
    guarded([&] { copyShown_.emit(shown); });
    return true;
}

void LookUpMemory::record(const LookUpRecord& lookUp, const std::string& text)
{
    // Stored before the signal is raised, so that a listener reading the history finds the new
    // record.
    history().record(lookUp, text);
    guarded([&] { recorded_.emit(); });
}

void LookUpMemory::readPage()
{
    if (!reading_)
        return;
    const char* uri = webkit_web_view_get_uri(view_);
    // The address can change between the page's showing and this idle call, even without a load
    // when a script rewrites it. The look-up is then dropped unrecorded, as the text would be
    // another page's.
    if (!uri || readingUri_ != uri) {
        reading_.reset();
        return;
    }
    auto* job = new TextJob{alive_, page_, std::exchange(reading_, std::nullopt)->record};
    // The page's text as the user sees it, read by the web process's extension in the program's own world.
    webkit_web_view_send_message_to_page(view_, webkit_user_message_new(pagemessages::pageText, nullptr),
        cancellable_.get(), GAsyncReadyCallback(onTextRead), job);
}

void LookUpMemory::onTextRead(void* view, void* result, void* data)
{
    const std::unique_ptr<TextJob> job(static_cast<TextJob*>(data));
    // Without the extension the page answers nothing: the look-up is recorded without its text.
    g_autoptr(WebKitUserMessage) reply =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), G_ASYNC_RESULT(result), nullptr);
    // The view outlives this object in some cases, so nothing of it is touched before this check.
    // If page_ was 3 at the question and is 4 now, the reply belongs to a page that has gone.
    const std::shared_ptr<LookUpMemory*> alive = job->memory.lock();
    if (!alive || (*alive)->page_ != job->page)
        return; // the memory is gone, or the page
    LookUpMemory* self = *alive;
    const std::string text = pageString(reply, pagemessages::pageText, pagemessages::pageTextBytes).value_or(std::string());
    self->record(job->record, text);
    const std::uint64_t limit = self->options_.copyLimitBytes();
    // A limit of 0 means no copy is made at all, but the record above stands. The default is 200
    // << 20, that is 209715200 bytes.
    if (limit == 0)
        return;
    auto* copy = new CopyJob{self->copies_, job->record.site, job->record.word, limit, {}};
    webkit_web_view_save(self->view_, WEBKIT_SAVE_MODE_MHTML, self->cancellable_.get(), GAsyncReadyCallback(onSaved), copy);
}

void LookUpMemory::onSaved(void* view, void* result, void* data)
{
    auto* job = static_cast<CopyJob*>(data);
    g_autoptr(GInputStream) stream = webkit_web_view_save_finish(WEBKIT_WEB_VIEW(view), G_ASYNC_RESULT(result), nullptr);
    // There is no stream when the save failed or was cancelled by a new load; the history record
    // stays without a copy.
    if (!stream) {
        delete job;
        return;
    }
    job->bytes = GObjectRef<GOutputStream>::adopt(g_memory_output_stream_new_resizable());
    // Runs without a cancellable: the page is already serialised, so a new load need not stop its
    // copy.
    g_output_stream_splice_async(job->bytes.get(), stream,
        GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_LOW, nullptr, onCopyRead, job);
}

void LookUpMemory::onLoadChanged(WebKitWebView*, int event, LookUpMemory* self)
{
    // What was being taken from the page that goes is no longer its.
    if (event == WEBKIT_LOAD_STARTED) {
        // Cancelling cannot call back a reply that is already on its way; the raised count makes
        // onTextRead turn it down.
        ++self->page_;
        self->reading_.reset();
        self->newCancellable();
    }
}

void LookUpMemory::remove(const std::vector<LookUp>& lookUps)
{
    std::vector<std::int64_t> ids;
    for (const LookUp& lookUp : lookUps) {
        ids.push_back(lookUp.id);
        // Copies are found by site and word, so look-ups of the same word on the same site share
        // one, and removing either of them removes it.
        copies_->remove(lookUp.record.site, lookUp.record.word);
    }
    history().remove(ids);
}

void LookUpMemory::clear()
{
    history().clear();
    copies_->clear();
}
