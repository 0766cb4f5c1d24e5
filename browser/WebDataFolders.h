#pragma once
// WebKit's data in the user's folders for this program: cookies (kept across starts, so that a site's consent
// choice or language stays), local storage and the like under $XDG_DATA_HOME/wordlark, the cache under
// $XDG_CACHE_HOME/wordlark, whatever the executable is called (WebKit would name them after it).

typedef struct _WebKitWebContext WebKitWebContext;

// A new web context on those folders; the caller owns the reference.
WebKitWebContext* newWebContextInUserFolders();
