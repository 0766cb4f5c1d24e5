#pragma once
// One run of a site script in its page. The text runs in an isolated script world of the page at once, and the
// call waits for the page's answer in a nested main loop, as a modal box does, so that the program's windows go
// on working meanwhile. The wait ends when the page answers; at the run limit, counted from the script's start
// without the time the page's dialogs wait for the user; when a look-up waits and the page has not let the
// script start within the limit; or when the host asks. In the two middle cases the page's web process is ended
// (the page with it; the next page gets a new one).
#include "platform/script/SyntaxChecker.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class HtmlDocument;

enum class RunEnd { answered, runLimit, pageNotAnswering, stoppedByHost };

// What the host wants while a run waits.
enum class HostWish { goOn, lookUpWaiting, stop };

struct RunOutcome {
    RunEnd end = RunEnd::answered;
    bool succeeded = false; // when answered
    std::optional<ScriptPosition> errorAt; // where a failed script stopped, when the page named it
};

// Runs script (UTF-8) against page, under visibleNames, with the document's members as global names too when
// globalMembers; asks hostWish as it waits.
RunOutcome runInPage(const HtmlDocument& page, const std::string& script, const std::vector<std::string>& visibleNames,
    bool globalMembers, const std::function<HostWish()>& hostWish);
