#include "support/ProgramWindows.h"

#include "app/MainForm.h"
#include "app/PrefForm.h"
#include "platform/desktop/ErrorDisplay.h"
#include "platform/script/ScriptEngine.h"
#include "search/SearchBroker.h"
#include "search/SiteCatalogue.h"
#include "settings/Preferences.h"
#include "support/Loop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

ProgramWindows::ProgramWindows(const std::string& settings, const WindowOptions& options)
    : ownSettings_(new SettingsFile(settings))
{
    open(options);
}

ProgramWindows::ProgramWindows(const SettingsFile&, const WindowOptions& options) { open(options); }

void ProgramWindows::open(const WindowOptions& options)
{
    installErrorDisplay();
    registerWebKitScriptEngine();
    store_ = Preferences::forThisProgram();
    sites_ = std::make_unique<SiteCatalogue>(store_->file(), store_->scriptFolders());
    broker_ = std::make_unique<SearchBroker>(sites_->sites());
    form_.reset(TMainFormUI::create(*store_, *sites_, *broker_));
    MainFormUI = form_.get();
    pref_.reset(TPrefFormUI::create(*store_));
    PrefFormUI = pref_.get();
    form_->Events->attach(*pref_);
    form_->View->signalDocumentComplete().connect([this](IDispatch* completed, const std::string&) {
        if (identityOf(completed) == identityOf(form_->View->defaultInterface()))
            ++pagesShown_;
    });
    if (!options.showMain)
        return;
    showActive(*form_);
    if (options.at)
        placeWindow(*form_, options.at->x, options.at->y);
    // The application's activation comes a moment after the window's and moves the focus once more.
    if (!runUntil([&] { return form_->Events->applicationActive() && form_->is_active(); }))
        ADD_FAILURE() << "the main window did not become the active one";
    form_->WordEdit->get_entry()->grab_focus();
    if (!runUntil([&] { return form_->WordEdit->get_entry()->has_focus(); }))
        ADD_FAILURE() << "the word box did not get the focus";
}

ProgramWindows::~ProgramWindows()
{
    sites_.reset();
    store_.reset();
    pref_.reset();
    PrefFormUI = nullptr;
    form_.reset();
    MainFormUI = nullptr;
    broker_.reset();
}

std::string ProgramWindows::settingsText() const
{
    std::ifstream in(SettingsFile::path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ProgramWindows::pressForPage(const std::string& keys)
{
    const int before = pagesShown_;
    pressKeys(keys);
    return runUntil([&] { return pagesShown_ > before; });
}
