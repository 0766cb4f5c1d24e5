#pragma once
// Stands in for the program's running start on a test's session bus: owns the program's name and takes the
// command lines that later starts hand over, as GApplication's primary instance takes them, but answers (or
// ends) only when the test says so.
#include "support/PortalObject.h"

#include <gio/gio.h>

#include <string>
#include <vector>

class RunningStartStandIn {
public:
    explicit RunningStartStandIn(const std::string& busAddress);
    ~RunningStartStandIn();
    RunningStartStandIn(const RunningStartStandIn&) = delete;
    RunningStartStandIn& operator=(const RunningStartStandIn&) = delete;

    struct HandedLine {
        std::vector<std::string> arguments; // the handing start's, its program's name first
        std::string workingFolder;
        std::string startupId; // empty: none was handed
    };
    // Runs the main loop until a line has been handed over (it is not answered yet); false after timeoutMs.
    bool waitForLine(int timeoutMs = 20000);
    const HandedLine& line() const { return line_; }
    // Prints text to the handing start's standard output, as the running start's GApplicationCommandLine
    // prints, then answers with the exit code.
    void answer(int exitCode, const std::string& printed);
    // Answers with a D-Bus error instead of an exit code.
    void refuse(const char* errorName, const char* message);
    // Ends as a running start ends that never answers: its connection closes and the name is free.
    void end();

private:
    static void onCall(GDBusConnection*, const char* sender, const char*, const char* interface, const char*,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    static const GDBusInterfaceVTable vtable;

    OwnedBusObject service_;
    GDBusMethodInvocation* pending_ = nullptr; // the handed line's call, until answered
    std::string sender_;
    std::string linePath_; // where the handing start serves its printing
    HandedLine line_;
};
