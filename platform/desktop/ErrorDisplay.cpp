/*
 * Turns exceptions and failed assertions into message boxes; once installErrorDisplay has
 * registered both handlers, everything shown passes through showMessageBox.
 */
#include "platform/desktop/ErrorDisplay.h"

#include "platform/core/Assert.h"
#include "platform/core/ExePath.h"
#include "platform/desktop/MessageBox.h"

#include <glibmm/exceptionhandler.h>
#include <glibmm/error.h>

namespace {
std::string messageOf(std::exception_ptr error)
{
    // Rethrowing is the only way to reach the object behind an exception_ptr; Glib::Exception has
    // its own clause for errors not derived from std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const Glib::Exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

void showCurrentException() { showException(std::current_exception()); }
}

void installErrorDisplay()
{
    Glib::add_exception_handler(sigc::ptr_fun(&showCurrentException));
    setAssertionBox(&showAssertionBox);
}

void showException(std::exception_ptr error) { showMessageBox(messageOf(error), exeFileName()); }

void showAssertionBox(const std::string& title, const std::string& text) { showMessageBox(text, title); }
