#include "app/launcher/GraphicsPath.h"

#include <glib.h>

namespace {
bool hasGpuRenderNode()
{
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    if (!dir)
        return false;
    bool found = false;
    while (const char* name = g_dir_read_name(dir))
        found = found || g_str_has_prefix(name, "renderD");
    g_dir_close(dir);
    return found;
}
}

void chooseGraphicsPath()
{
    // Without a GPU, WebKit's DMA-BUF renderer sets up Mesa's software GL in the UI and the web process: about
    // 130 ms of start-up and 35 MiB for nothing, as its plain software path draws the same pages. WebKit has no
    // call for this, only the variable; a value the user has set wins.
    if (!hasGpuRenderNode()) {
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
        // Without these, WebKit (asking EGL for a render node) and GTK (probing GLX) load Mesa and LLVM into this
        // process, about 25 MiB, to draw nothing. Any device name stops WebKit asking; without DMA-BUF none is opened.
        g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", FALSE);
        g_setenv("GDK_GL", "disable", FALSE);
    }
}
