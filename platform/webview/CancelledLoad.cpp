/*
 * Tells a load's interruptions from its real failures by matching the error's domain and code
 * together.
 */
#include "platform/webview/CancelledLoad.h"

#include <webkit2/webkit2.h>

bool isCancelledLoad(const GError* error)
{
    // A null error matches none of these and gives false.
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        || g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}
