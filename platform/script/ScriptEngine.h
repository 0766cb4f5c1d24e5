#pragma once
// The "JavaScript" engine of this platform: site scripts run in an isolated script world of the page that the
// named item stands for, inside a WebKitGTK web view.
#include "platform/script/RunLimit.h"

// Registers the WebKit-backed engine under the ProgID "JavaScript".
void registerWebKitScriptEngine();
