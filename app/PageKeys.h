#pragma once
// The keys for reading the page: zoom, find, back and forward, copy and select-all, and the history window. They come after the tab
// rule, so they only see keys that select no tab.
typedef struct _GdkEventKey GdkEventKey;

enum class PageKey { None, ZoomIn, ZoomOut, ZoomReset, Find, Back, Forward, Copy, SelectAll, History };

// pageHasFocus: Copy and SelectAll belong to the page only; elsewhere the focused control keeps those keys.
PageKey pageKeyOf(const GdkEventKey* event, bool pageHasFocus);
