#include "app/launcher/WindowPart.h"

#include "app/launcher/WindowPartEntry.h"
#include "platform/core/ExePath.h"
#include "platform/core/StartTimeline.h"

#include <gmodule.h>

std::string WindowPart::findPath()
{
    for (const std::string& folder : programPartFolders())
        if (const std::string path = folder + "/" + fileName; g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
            return path;
    return std::string();
}

bool WindowPart::load()
{
    const std::string path = findPath();
    if (path.empty()) {
        const std::vector<std::string> folders = programPartFolders();
        error_ = std::string("画面部品 ") + fileName + " が見つかりません（" + folders[0] + "/" + fileName + " と "
            + folders[1] + "/" + fileName + " を探しました）。プログラムを入れ直してください。";
        return false;
    }
    // Lazy, as a linked library binds: resolving all of the web engine's symbols now would slow the start.
    // Local: its copy of the toolkit-free core stays its own. Resident: a web engine is never unloaded.
    GModule* module = g_module_open(path.c_str(), GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    gpointer symbol = nullptr;
    if (!module || !g_module_symbol(module, WORDLARK_WINDOW_PART_ENTRY, &symbol)) {
        error_ = std::string("画面部品 ") + path + " を読み込めません: " + g_module_error();
        if (module)
            g_module_close(module);
        return false;
    }
    g_module_make_resident(module);
    markStart("module loaded");
    entry_ = reinterpret_cast<decltype(&wordlark_window_part_entry)>(symbol)();
    return true;
}
