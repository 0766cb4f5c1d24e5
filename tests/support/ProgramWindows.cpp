#include "support/ProgramWindows.h"

#include "app/MainForm.h"
#include "app/PrefForm.h"
#include "platform/desktop/ErrorDisplay.h"
#include "settings/Preferences.h"
#include "support/Loop.h"

ProgramWindows::ProgramWindows(const std::string& settings) : settings_(settings)
{
    installErrorDisplay();
    form_.reset(TMainFormUI::create());
    MainFormUI = form_.get();
    pref_.reset(TPrefFormUI::create());
    PrefFormUI = pref_.get();
    form_->View->signalDocumentComplete().connect([this](IDispatch*, const std::string&) { ++pagesShown_; });
    showActive(*form_);
    form_->WordEdit->get_entry()->grab_focus();
}

ProgramWindows::~ProgramWindows()
{
    Preferences::destroyInstance();
    pref_.reset();
    form_.reset();
    MainFormUI = nullptr;
    PrefFormUI = nullptr;
}

bool ProgramWindows::pressForPage(const std::string& keys)
{
    const int before = pagesShown_;
    pressKeys(keys);
    return runUntil([&] { return pagesShown_ > before; });
}
