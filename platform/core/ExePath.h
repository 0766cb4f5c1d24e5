#pragma once
#include <string>

// The full path of the running executable, as the system reports it (not argv[0]).
std::string exeName();
// The executable's file name without its folder.
std::string exeFileName();
// The executable's folder, without the separator after it (the root folder keeps its "/").
std::string exeDirectory();
// path with its extension replaced by ext; the extension starts at the last "." after the last separator,
// and a name without one gets ext appended.
std::string changeFileExt(const std::string& path, const std::string& ext);
