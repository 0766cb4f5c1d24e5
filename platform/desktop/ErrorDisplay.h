#pragma once
// The application's error display: what an error escaping an event handler shows, after which the program goes on.
#include <exception>
#include <string>

// Routes exceptions that escape signal handlers to showException, and failed assertions to a modal box.
void installErrorDisplay();

// A modal box with the error's message, titled with the executable's file name; a thrown object that is not
// a std::exception shows an empty message.
void showException(std::exception_ptr error);
// The box that failed assertions show, titled as given.
void showAssertionBox(const std::string& title, const std::string& text);
