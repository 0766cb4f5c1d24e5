#pragma once
#include <string>
#include <vector>

// The full path of the running executable, as the system reports it (not argv[0]).
std::string exeName();
// The executable's file name without its folder.
std::string exeFileName();
// The executable's folder, without the separator after it (the root folder keeps its "/").
std::string exeDirectory();
// Where the program's own parts (modules, the web-process extension) are looked for, in order: the executable's
// folder (a build folder, a portable copy), then ../lib/wordlark from it (installed). Only the executable's own
// place counts: nothing from outside may choose which code is loaded.
std::vector<std::string> programPartFolders();
// path with its extension replaced by ext; the extension starts at the last "." after the last separator,
// and a name without one gets ext appended.
std::string changeFileExt(const std::string& path, const std::string& ext);
