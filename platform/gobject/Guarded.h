#pragma once
// For code that a C callback (a GLib, GTK or WebKit signal, an idle, an asynchronous result) calls: an exception
// must not unwind through the library's C frames, so it goes to the application's error display (glibmm's
// exception handlers, see platform/desktop/ErrorDisplay) and the callback returns fallback.
#include <glibmm/exceptionhandler.h>

#include <type_traits>
#include <utility>

template <typename F>
void guarded(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
}

template <typename F, typename R = std::invoke_result_t<F>>
R guarded(F&& f, R fallback)
{
    try {
        return std::forward<F>(f)();
    } catch (...) {
        Glib::exception_handlers_invoke();
        return fallback;
    }
}
