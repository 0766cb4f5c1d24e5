/*
 * Runs the whole program in one process: graphics path and toolkit first, then the two forms, then
 * the event loop until the main form is hidden. An exception from the forms or the loop ends in
 * the error display.
 */
#include "app/FormResources.h"
#include "app/MainForm.h"
#include "app/PrefForm.h"
#include "platform/ErrorDisplay.h"
#include "platform/ScriptEngine.h"
#include "platform/WebView.h"
#include "settings/Preferences.h"

#include <boost/scoped_ptr.hpp>
#include <gtkmm/main.h>

int main(int argc, char** argv)
{
    WebView::chooseGraphicsPath();
    Gtk::Main application(argc, argv);
    loadFormResources();
    installErrorDisplay();
    registerWebKitScriptEngine();
    try {
        // The scoped pointers own the forms; the globals only borrow them, up to the end of this
        // block.
        boost::scoped_ptr<TMainFormUI> mainForm(TMainFormUI::create());
        MainFormUI = mainForm.get();
        boost::scoped_ptr<TPrefFormUI> prefForm(TPrefFormUI::create());
        PrefFormUI = prefForm.get();
        MainFormUI->Events->attach(*PrefFormUI); // the shortcut event is the application's, not one window's
        application.run(*MainFormUI);
        // Exit processing: the store goes before the windows.
        Preferences::destroyInstance();
    } catch (...) {
        showException(std::current_exception());
    }
    return 0;
}
