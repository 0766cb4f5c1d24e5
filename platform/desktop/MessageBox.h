#pragma once
#include <functional>
#include <string>

// A modal box with the text, the caption as its title and an OK button; returns when the user dismisses it.
// Other events go on being handled meanwhile, as in any modal loop. Texts are UTF-8. The box stands centred over
// the program's active window, else over its open modal dialog, else over its main window.
void showMessageBox(const std::string& text, const std::string& caption);

typedef struct _GtkWidget GtkWidget;

// The same box without waiting for it: shown now, destroyed when the user dismisses it or the caller destroys
// it, and closed is called as it goes. Nothing else runs inside it, so the program goes on as before.
GtkWidget* openMessageBox(const std::string& text, const std::string& caption, std::function<void()> closed);
