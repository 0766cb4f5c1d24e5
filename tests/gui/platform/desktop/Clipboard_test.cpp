#include "platform/desktop/Clipboard.h"

#include "support/ClipboardOwner.h"
#include "support/Loop.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string clipboardText(std::size_t bufferSize = 128)
{
    std::vector<char> buffer(bufferSize, 'x');
    const std::size_t copied = Clipboard::getTextBuf(buffer.data(), buffer.size());
    EXPECT_EQ('\0', buffer[copied]);
    return std::string(buffer.data(), copied);
}

} // namespace

TEST(Clipboard, ReadsWhatAnotherProgramOffers)
{
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // 日本語
    const struct {
        const char* name;
        std::string text;
        std::string target;
        bool hasText;
        std::string expected;
    } cases[] = {
        {"word", "apple", "", true, "apple"},
        {"UTF-8 text", japanese, "", true, japanese},
        {"two lines", "one\r\ntwo", "", true, "one\r\ntwo"},
        {"200 letters", std::string(200, 'a'), "", true, std::string(127, 'a')},
        {"empty text", "", "", true, ""},
        {"no text target", "\x89PNG", "image/png", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardOwner owner(c.text, c.target);
        EXPECT_EQ(c.hasText, Clipboard::hasText());
        EXPECT_EQ(c.expected, clipboardText());
    }
}

TEST(Clipboard, WithoutOwnerHoldsNoText)
{
    { ClipboardOwner gone("apple"); }
    EXPECT_FALSE(Clipboard::hasText());
    EXPECT_EQ("", clipboardText());
}

TEST(Clipboard, CopiesAtMostOneByteLessThanTheBuffer)
{
    ClipboardOwner owner("apple");
    EXPECT_EQ("", clipboardText(1));
    EXPECT_EQ("app", clipboardText(4));
    EXPECT_EQ("apple", clipboardText(6));
    // The cut does not care about characters: two bytes of a three-byte one stay.
    ClipboardOwner japanese("\xE6\x97\xA5");
    EXPECT_EQ("\xE6\x97", clipboardText(3));
}

TEST(Clipboard, OwnerThatNeverAnswersRaisesAnErrorOnceUntilTheClipboardChangesHands)
{
    ClipboardOwner silent("frozen");
    silent.freeze();
    EXPECT_THROW(Clipboard::hasText(), ClipboardError);
    // Not asked again: an activation after the error box closes finds no text instead of a second error.
    EXPECT_FALSE(Clipboard::hasText());
    EXPECT_EQ("", clipboardText());

    ClipboardOwner next("pear");
    EXPECT_TRUE(Clipboard::hasText());
    EXPECT_EQ("pear", clipboardText());
    silent.thaw();
}

TEST(Clipboard, TextRequestThatTimesOutRaisesAnError)
{
    ClipboardOwner silent("frozen");
    ASSERT_TRUE(Clipboard::hasText());
    silent.freeze();
    EXPECT_THROW(clipboardText(), ClipboardError);
    silent.thaw();
}

TEST(Clipboard, LateAnswerAfterGivingUpIsHarmlessAndClearsTheSilence)
{
    ClipboardOwner owner("late");
    owner.freeze();
    EXPECT_THROW(Clipboard::hasText(), ClipboardError);
    owner.thaw();
    // The owner now answers the abandoned request; from then on it is asked again.
    EXPECT_TRUE(runUntil([] { return Clipboard::hasText(); }, 10000));
    EXPECT_EQ("late", clipboardText());
}

TEST(Clipboard, QuestionAskedDuringAnotherOnesWaitReportsTheSilentOwnerOnce)
{
    ClipboardOwner silent("frozen");
    silent.freeze();
    int errors = 0;
    // Another event handled in the nested wait reads the clipboard too, as a second activation would.
    g_timeout_add(100, [](gpointer data) {
        try {
            Clipboard::hasText();
        } catch (const ClipboardError&) {
            ++*static_cast<int*>(data);
        }
        return gboolean(G_SOURCE_REMOVE);
    }, &errors);
    try {
        EXPECT_FALSE(Clipboard::hasText());
    } catch (const ClipboardError&) {
        ++errors;
    }
    EXPECT_EQ(1, errors);
    silent.thaw();
}

TEST(Clipboard, WithoutDisplayHoldsNoText)
{
    ClipboardOwner owner("apple");
    gdk_display_close(gdk_display_get_default());
    ASSERT_EQ(nullptr, gdk_display_get_default());
    EXPECT_FALSE(Clipboard::hasText());
    EXPECT_EQ("", clipboardText());
}

TEST(Clipboard, ReadsTextThatThisProgramHoldsItself)
{
    // As after copying from the displayed page: the program's own process owns the clipboard.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "own", -1);
    EXPECT_TRUE(Clipboard::hasText());
    EXPECT_EQ("own", clipboardText());
}
