// One key of a settings file written as the program writes it, in a process of its own, so that tests and
// measurements can kill a write at any moment.
//   settings_writer FILE SECTION KEY VALUE         writes once; getppid() marks the start and the end for a tracer
//   settings_writer --loop FILE SECTION KEY A B    writes A, B, A, … until killed
//   settings_writer --growing FILE SECTION KEY     writes x, xx, xxx, … until killed: each longer than the last
//   settings_writer --read FILE                    reads (which finishes a write that was cut short)
#include "platform/core/IniFile.h"

#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "--read" && argc == 3) {
            static_cast<void>(IniFile(argv[2]).ReadString("", "", ""));
            return 0;
        }
        if (mode == "--loop" && argc == 7) {
            IniFile ini(argv[2]);
            for (unsigned long i = 0;; ++i)
                ini.WriteString(argv[3], argv[4], argv[5 + i % 2]);
        }
        if (mode == "--growing" && argc == 5) {
            IniFile ini(argv[2]);
            for (std::string value = "x";; value += 'x')
                ini.WriteString(argv[3], argv[4], value);
        }
        if (argc == 5) {
            static_cast<void>(::getppid());
            IniFile(argv[1]).WriteString(argv[2], argv[3], argv[4]);
            static_cast<void>(::getppid());
            return 0;
        }
    } catch (const EIniFileException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: settings_writer FILE SECTION KEY VALUE | --loop FILE SECTION KEY A B | --growing FILE SECTION KEY | "
        "--read FILE\n");
    return 2;
}
