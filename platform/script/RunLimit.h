#pragma once
// How long a script may run before the engine gives up on it and ends the page's web process: counted from the
// script's start, without the time its page's dialogs wait for the user. A page that keeps a waiting look-up from
// the script or from loading is given as long. Its own unit, so that what names it in words need not include the
// engine.
constexpr int scriptRunLimitSeconds = 10;
