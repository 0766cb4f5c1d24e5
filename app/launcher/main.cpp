/*
 * Turns one command line into an exit code: 0 once help or version text is printed, 2 after an
 * error goes to stderr, and for a look-up whatever the application's run returns.
 */
#include "app/launcher/CommandLine.h"
#include "app/launcher/WordlarkApplication.h"
#include "platform/core/ExePath.h"
#include "app/launcher/GraphicsPath.h"
#include "platform/core/StartTimeline.h"

#include <cstdio>

int main(int argc, char** argv)
{
    markStart("main");
    chooseGraphicsPath();
    // Help, version and a wrong command line are answered here, without a display and without the bus.
    const CommandLine line = CommandLine::parse(argc, argv);
    switch (line.action) {
    case CommandLine::Action::ShowHelp:
        std::fputs(helpText(exeFileName()).c_str(), stdout);
        return 0;
    case CommandLine::Action::ShowVersion:
        std::fputs(versionText().c_str(), stdout);
        return 0;
    case CommandLine::Action::Fail:
        std::fprintf(stderr, "%s: %s\n", exeFileName().c_str(), line.error.c_str());
        return 2;
    case CommandLine::Action::LookUp:
        break;
    }
    // The parsed line only picked the branch; run gets the raw arguments to hand over or handle.
    return WordlarkApplication().run(argc, argv);
}
