#include "app/FormResources.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

extern "C" void wordlark_register_resource(void);

namespace {
// Font sizes in points: GTK grows those with the desktop's text scale (pixels it keeps). At the default 96 dpi,
// 9pt and 8.25pt are the designed 12 and 11 pixels.
constexpr const char* formCss = R"css(
.main-form, .pref-form { font-family: "ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "Noto Sans CJK JP", sans-serif; font-size: 9pt; }
.tab-control { font-size: 8.25pt; }
.word-edit, .word-edit entry { font-family: "MS Sans Serif", "IPAPGothic", "Noto Sans CJK JP", sans-serif; font-size: 8.25pt; }
.pref-button { font-family: "MS UI Gothic", "IPAPGothic", "Noto Sans CJK JP", sans-serif; font-size: 8.25pt; }
.main-form statusbar { padding: 0; }
/* The theme's padding would make the bars twice their designed heights, which the form description asks for. */
.word-edit entry, .word-edit button, .pref-button { min-height: 0; padding-top: 0; padding-bottom: 0; }
.tab-strip > *, .tab-list { min-height: 0; padding-top: 2px; padding-bottom: 2px; }
/* The tabs are radio buttons drawn without their mark; the theme's mark would still load the SVG loader. */
.tab-strip radio { -gtk-icon-source: none; }
.nav-button { min-height: 0; min-width: 0; padding: 0 3px; font-size: 8.25pt; }
)css";
}

void loadFormResources()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    wordlark_register_resource();
    auto css = Gtk::CssProvider::create();
    css->load_from_data(formCss);
    Gtk::StyleContext::add_provider_for_screen(
        Gdk::Screen::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}
