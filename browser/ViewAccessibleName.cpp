/*
 * Sets the web view's accessible name through ATK, from a look-up or a kept copy.
 */
#include "browser/ViewAccessibleName.h"

#include <gtk/gtk.h>

void ViewAccessibleName::searched(const SiteList& sites, const SearchRequest& request)
{
    // Negative ids are refused before the cast, which would make them huge.
    if (request.siteId < 0 || std::size_t(request.siteId) >= sites.size())
        return;
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(view_)), nameOf(sites[request.siteId], request.word).c_str());
}

void ViewAccessibleName::shownOffline(const std::string& siteName, const std::string& word)
{
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(view_)), (siteName + ": " + word + "（オフライン）").c_str());
}
