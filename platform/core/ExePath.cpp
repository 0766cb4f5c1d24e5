#include "platform/core/ExePath.h"

#include <unistd.h>

#include <vector>

namespace {
std::string readExeLink()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}
}

std::string exeName()
{
    // The kernel's link names the running image whatever argv[0] says; it cannot change while we run.
    static const std::string name = readExeLink();
    return name;
}

std::string exeFileName()
{
    const std::string path = exeName();
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string exeDirectory()
{
    const std::string path = exeName();
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> programPartFolders() { return {exeDirectory(), exeDirectory() + "/../lib/wordlark"}; }

std::string changeFileExt(const std::string& path, const std::string& ext)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return path + ext;
    return path.substr(0, dot) + ext;
}
