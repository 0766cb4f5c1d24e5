// Start-up cost of a large catalogue: builds the settings store on a file of 1000 sites, each with its own script
// file, several times over, and prints the median, the fastest and the slowest run.
//
//   build/bench/load_catalogue [runs]

#include "platform/core/ExePath.h"
#include "search/SiteCatalogue.h"
#include "settings/Preferences.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
constexpr int siteCount = 1000;

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// A script of a realistic size: a few hundred bytes to a couple of kilobytes, CR LF line ends, some Japanese text.
std::string scriptFor(int number)
{
    std::string script = "// \xE3\x82\xB5\xE3\x82\xA4\xE3\x83\x88 " + std::to_string(number) + "\r\n";
    for (int line = 0; line < 10 + number % 40; ++line)
        script += "var e" + std::to_string(line) + " = getElementById('entry-" + std::to_string(line)
            + "'); if (e" + std::to_string(line) + ") e" + std::to_string(line) + ".scrollIntoView();\r\n";
    return script;
}

// The catalogue lies in a fresh folder beside this program, where site scripts are looked up.
std::string makeCatalogue(std::string& folder)
{
    std::string pattern = exeDirectory() + "/load-catalogue-XXXXXX";
    if (!g_mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    folder = pattern;
    const std::string folderName = std::filesystem::path(folder).filename().string();
    std::filesystem::create_directory(folder + "/scripts");

    std::string ini = "[Behavior]\r\nReadClipboard=1\r\nSearchOnFocus=1\r\nSearchOnDragEnter=1\r\nCallScript=1\r\n"
                      "WindowWidth=800\r\nWindowHeight=600\r\n\r\n[Sites]\r\nNumSites=" + std::to_string(siteCount) + "\r\n";
    for (int n = 0; n < siteCount; ++n) {
        const std::string key = "Site" + std::to_string(n);
        const std::string scriptName = "scripts/site" + std::to_string(n) + ".js";
        ini += key + ".Name=\xE8\xBE\x9E\xE6\x9B\xB8 " + std::to_string(n) + "\r\n";
        ini += key + ".URL=https://dictionary" + std::to_string(n) + ".example/search?q=*&lang=ja\r\n";
        ini += key + ".ScriptName=" + folderName + "\\" + scriptName + "\r\n";
        writeFile(folder + "/" + scriptName, scriptFor(n));
    }
    const std::string path = folder + "/catalogue.ini";
    writeFile(path, ini);
    return path;
}
}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    std::string folder;
    const std::string path = makeCatalogue(folder);

    std::vector<double> milliseconds;
    std::size_t scriptUnits = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const Preferences preferences(path);
        const SiteCatalogue catalogue(preferences.file(), preferences.scriptFolders());
        const auto stop = std::chrono::steady_clock::now();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        if (catalogue.sites().size() != siteCount || catalogue.sites().back().script().empty()) {
            std::fprintf(stderr, "the catalogue did not read as written\n");
            return 1;
        }
        scriptUnits = 0;
        for (const Site& site : catalogue.sites())
            scriptUnits += site.script().size();
    }
    std::filesystem::remove_all(folder);

    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("settings store with %d sites and their script files (%zu code units of script), %d runs:\n", siteCount,
        scriptUnits, runs);
    std::printf("  median %.2f ms, min %.2f ms, max %.2f ms\n", milliseconds[milliseconds.size() / 2],
        milliseconds.front(), milliseconds.back());
    return 0;
}
