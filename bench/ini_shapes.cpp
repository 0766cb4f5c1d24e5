// Reading and writing settings files of odd shapes should cost time in proportion to their size: for each shape, a
// file of 2 MB and one of 4 MB is read (the first value asked for) and takes one write, several times over; the
// median of each is printed with the ratio of the larger to the smaller (about 2 when linear).
//
//   build/bench/ini_shapes [runs]

#include "platform/core/IniFile.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {
struct Shape {
    const char* name;
    std::string line; // repeated to the size
};

const Shape shapes[] = {
    {"lines of \"[\" without \"]\"", "[\n"},
    {"lines without \"=\"", "no equals sign here\n"},
    {"CR-only key lines", "Key=value\r"},
    {"CR LF key lines", "SiteName=\xE8\xBE\x9E\xE6\x9B\xB8\r\n"},
};

void writeFile(const std::string& path, const std::string& text)
{
    if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

double medianMilliseconds(int runs, const std::function<void()>& setUp, const std::function<void()>& measured)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        setUp();
        const auto start = std::chrono::steady_clock::now();
        measured();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string folder = std::string(g_get_tmp_dir()) + "/ini-shapes-XXXXXX";
    if (!g_mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = folder + "/settings.ini";

    std::printf("%-28s %10s %10s %10s %10s %8s\n", "shape", "read 2 MB", "read 4 MB", "write 2MB", "write 4MB",
        "4/2 MB");
    for (const Shape& shape : shapes) {
        double read[2];
        double write[2];
        for (int i = 0; i < 2; ++i) {
            const std::size_t size = (i + 1) * 2 * 1024 * 1024;
            std::string text = "[Behavior]\n";
            while (text.size() < size)
                text += shape.line;
            read[i] = medianMilliseconds(
                runs, [&] { writeFile(path, text); },
                [&] { static_cast<void>(IniFile(path).ReadInteger("Behavior", "WindowWidth", 480)); });
            write[i] = medianMilliseconds(
                runs, [&] { writeFile(path, text); }, [&] { IniFile(path).WriteInteger("Behavior", "WindowWidth", 800); });
        }
        std::printf("%-28s %7.1f ms %7.1f ms %7.1f ms %7.1f ms %7.2fx\n", shape.name, read[0], read[1], write[0],
            write[1], (read[1] + write[1]) / (read[0] + write[0]));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
