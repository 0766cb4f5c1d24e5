/*
 * Decides between a settings file beside the executable and one in the user's configuration
 * folder, and fills in the latter from the installed sample on a first start. find only works out
 * paths and leaves the disk unchanged; createFromSampleIfMissing does the writing, and an empty
 * samplePath tells it that there is nothing to copy.
 */
#include "settings/SettingsLocation.h"

#include "platform/core/ExePath.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <unistd.h>

namespace {
std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isFile(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR); }
}

SettingsLocation SettingsLocation::find(const std::string& exePath, const std::string& configHome)
{
    const std::string besideExe = changeFileExt(exePath, ".ini");
    const std::string exeFolder = folderOf(exePath);
    const std::string prefix = folderOf(exeFolder);
    // /usr/bin/wordlark gives the prefix /usr and so /usr/share/wordlark; for /bin/wordlark the
    // prefix is /, left out here so that the path does not begin with two slashes.
    const std::string installedSamples = (prefix == "/" ? "" : prefix) + "/share/wordlark";
    SettingsLocation location;
    // A settings file beside the executable wins even where the samples are installed.
    if (isFile(besideExe) || !g_file_test(installedSamples.c_str(), G_FILE_TEST_IS_DIR)) {
        location.iniPath = besideExe;
        location.scriptFolders = {exeFolder};
        return location;
    }
    const std::string userFolder = configHome + "/wordlark";
    location.iniPath = userFolder + "/wordlark.ini";
    location.scriptFolders = {userFolder, installedSamples};
    location.samplePath = installedSamples + "/wordlark.ini";
    return location;
}

SettingsLocation SettingsLocation::ofThisProgram() { return find(exeName(), g_get_user_config_dir()); }

void SettingsLocation::createFromSampleIfMissing() const
{
    if (samplePath.empty() || g_file_test(iniPath.c_str(), G_FILE_TEST_EXISTS) || !isFile(samplePath))
        return;
    g_autofree gchar* contents = nullptr;
    gsize length = 0;
    g_autoptr(GError) error = nullptr;
    const std::string folder = folderOf(iniPath);
    // A name that only the program makes, so that no file of the user's is taken for it.
    std::string partial = folder + "/." + iniPath.substr(folder.size() + 1) + ".wltmp-XXXXXX";
    int fd = -1;
    // Each step runs only if the one before it succeeded, and a short write counts as a failure.
    // The fsync comes before the link, so that the contents are on disk before the settings file's
    // name appears.
    bool done = g_file_get_contents(samplePath.c_str(), &contents, &length, &error)
        && g_mkdir_with_parents(folder.c_str(), 0700) == 0 && (fd = g_mkstemp(partial.data())) >= 0
        && ::write(fd, contents, length) == static_cast<ssize_t>(length) && ::fsync(fd) == 0;
    if (fd >= 0)
        done = ::close(fd) == 0 && done;
    // A link, unlike a rename, never replaces a settings file that another start made meanwhile.
    done = done && (::link(partial.c_str(), iniPath.c_str()) == 0 || g_file_test(iniPath.c_str(), G_FILE_TEST_EXISTS));
    // Takes away only the temporary name; once linked, the contents stay under iniPath.
    if (fd >= 0)
        g_unlink(partial.c_str());
    if (!done)
        std::fprintf(stderr, "%s を %s から作れません: %s\n", iniPath.c_str(), samplePath.c_str(),
            error ? error->message : g_strerror(errno));
}
