/*
 * Checks what the user sees when an error escapes a signal handler and when an assertion fails.
 * MessageBoxAnswerer answers the boxes and keeps their title and text for comparison. The
 * assertion ends the process, so that test runs in a child process which reports its box on
 * stderr.
 */
#include "platform/desktop/ErrorDisplay.h"

#include "platform/core/Assert.h"
#include "platform/core/ExePath.h"
#include "support/AppFixture.h"
#include "support/Loop.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include <cstdio>
#include <stdexcept>

namespace {

TEST(ErrorDisplay, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn)
{
    installErrorDisplay();
    MessageBoxAnswerer answerer;
    Gtk::Button button;
    int calls = 0;
    button.signal_clicked().connect([&] {
        if (++calls == 1)
            throw std::runtime_error("設定ファイルに書き込めません");
        throw 42; // not an exception class: shown with an empty message
    });
    // The second click shows that the handler still works after its first error.
    button.clicked();
    button.clicked();
    ASSERT_EQ(answerer.boxes().size(), 2u);
    EXPECT_EQ(answerer.boxes()[0].text, "設定ファイルに書き込めません");
    EXPECT_EQ(answerer.boxes()[0].title, exeFileName());
    EXPECT_EQ(answerer.boxes()[1].text, "");
    EXPECT_EQ(calls, 2);
}

// A plain function pointer is installed as the assertion box and cannot capture anything, so it
// finds the answerer here.
MessageBoxAnswerer* assertionAnswerer = nullptr;

// Shows the box as the program does, then tells the parent process what it showed.
void reportingAssertionBox(const std::string& title, const std::string& text)
{
    showAssertionBox(title, text);
    for (const MessageBoxAnswerer::Box& box : assertionAnswerer->boxes())
        std::fprintf(stderr, "box [%s] [%s]\n", box.title.c_str(), box.text.c_str());
}

TEST(ErrorDisplayDeathTest, AFailedAssertionShowsItsBoxThenEndsTheProgramWithCode3)
{
    // This style starts the test program afresh for the child instead of going on in a fork of a
    // process with GTK running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A regular expression for the child's stderr; the line number is left open so that edits
    // above do not break it.
    const std::string expected = "box \\[" + exeFileName() + "\\] \\[Assertion failed: 1 \\+ 1 == 3, file "
        "tests/gui/platform/desktop/ErrorDisplay_test.cpp, line [0-9]+\\].*Abnormal program termination";
    EXPECT_EXIT(
        {
            installErrorDisplay();
            MessageBoxAnswerer answerer;
            assertionAnswerer = &answerer;
            setAssertionBox(&reportingAssertionBox);
            WL_ASSERT(1 + 1 == 3);
        },
        testing::ExitedWithCode(3), expected);
}

} // namespace
