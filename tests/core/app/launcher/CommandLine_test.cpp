/*
 * Checks the command line at two levels: a table runs through CommandLine::parse inside the test
 * process, and the built program is started to see what it prints and how it exits. WORDLARK_EXE
 * gives the program to start and WORDLARK_VERSION the version it must report. The started program
 * gets no display and no session bus address in its environment, so help, version and usage errors
 * have to work before any window is opened.
 */
#include "app/launcher/CommandLine.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Action = CommandLine::Action;
using Source = CommandLine::Source;

struct LineCase {
    std::vector<std::string> arguments;
    Action action;
    Source source;
    std::string words;
};

// Several words are joined by single spaces. After "--" all that follows is words, even if it
// looks like an option, and a lone "-" is a word as well. The two selections exclude each other
// and any words. Help wins over words, but an unknown option wins over help.
const LineCase lineCases[] = {
    {{}, Action::LookUp, Source::None, ""},
    {{"apple"}, Action::LookUp, Source::Words, "apple"},
    {{"ice", "cream", "cone"}, Action::LookUp, Source::Words, "ice cream cone"},
    {{"two  spaces"}, Action::LookUp, Source::Words, "two  spaces"}, // one argument stays as it was given
    {{"--", "--selection", "-x"}, Action::LookUp, Source::Words, "--selection -x"},
    {{"-"}, Action::LookUp, Source::Words, "-"},
    {{"--selection"}, Action::LookUp, Source::PrimarySelection, ""},
    {{"--clipboard"}, Action::LookUp, Source::Clipboard, ""},
    {{"--help"}, Action::ShowHelp, Source::None, ""},
    {{"apple", "--help"}, Action::ShowHelp, Source::None, ""},
    {{"--version"}, Action::ShowVersion, Source::None, ""},
    {{"--selection", "--clipboard"}, Action::Fail, Source::None, ""},
    {{"--selection", "apple"}, Action::Fail, Source::None, ""},
    {{"--bogus"}, Action::Fail, Source::None, ""},
    {{"--help", "--bogus"}, Action::Fail, Source::None, ""},
    {{"--selection=yes"}, Action::Fail, Source::None, ""},
    {{"-s"}, Action::Fail, Source::None, ""},
};

// The built program run without any display: what it printed, and its exit code.
struct ProgramRun {
    // Stays -1 when the program could not be started or was ended by a signal, so it matches none
    // of the expected codes.
    int exitCode = -1;
    std::string output;
    std::string errors;
};

ProgramRun runWithoutDisplay(const std::vector<std::string>& arguments)
{
    // The array borrows its pointers from arguments, which outlives the call, and must end with a
    // null pointer. The casts are there because g_spawn_sync takes non-const strings.
    std::vector<char*> argv{const_cast<char*>(WORDLARK_EXE)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    gchar** env = g_get_environ();
    // g_environ_unsetenv takes the list over and returns the one to use from then on, hence the
    // assignment back to env.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        env = g_environ_unsetenv(env, name);
    gchar* output = nullptr;
    gchar* errors = nullptr;
    gint status = 0;
    ProgramRun run;
    if (g_spawn_sync(nullptr, argv.data(), env, GSpawnFlags(0), nullptr, nullptr, &output, &errors, &status, nullptr)
        && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    // Both pointers are still null if the start failed, and a std::string must not be made from
    // null.
    run.output = output ? output : "";
    run.errors = errors ? errors : "";
    g_free(output);
    g_free(errors);
    g_strfreev(env);
    return run;
}
}

TEST(CommandLine, ArgumentsReadAsTheTableSays)
{
    for (const LineCase& c : lineCases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(c.action, line.action);
        EXPECT_EQ(c.source, line.source);
        EXPECT_EQ(c.words, line.words);
        // An error text goes with Fail and with no other action.
        EXPECT_EQ(c.action == Action::Fail, !line.error.empty());
    }
}

TEST(CommandLine, AnUnknownOptionIsNamedInItsError)
{
    EXPECT_NE(CommandLine::parse({"apple", "--bogus"}).error.find("--bogus"), std::string::npos);
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay)
{
    const ProgramRun help = runWithoutDisplay({"--help"});
    EXPECT_EQ(0, help.exitCode) << help.errors;
    for (const char* option : {"--selection", "--clipboard", "--help", "--version"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    EXPECT_NE(help.output.find("使い方"), std::string::npos) << help.output;
    EXPECT_EQ("", help.errors);
    const ProgramRun shortHelp = runWithoutDisplay({"-h"});
    EXPECT_EQ(0, shortHelp.exitCode) << shortHelp.errors;
    EXPECT_EQ(help.output, shortHelp.output) << "-h prints the usage as --help does";

    const ProgramRun version = runWithoutDisplay({"--version"});
    EXPECT_EQ(0, version.exitCode) << version.errors;
    EXPECT_EQ(std::string("Wordlark ") + WORDLARK_VERSION + "\n", version.output);
}

TEST(CommandLine, AnUnknownOptionEndsWithOneLineOnStandardErrorAndCode2)
{
    const ProgramRun run = runWithoutDisplay({"apple", "--frobnicate"});
    EXPECT_EQ(2, run.exitCode);
    EXPECT_EQ("", run.output);
    ASSERT_FALSE(run.errors.empty());
    // The first line end must be the last character, which means exactly one line, properly ended.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    EXPECT_NE(run.errors.find("--frobnicate"), std::string::npos) << run.errors;
}
