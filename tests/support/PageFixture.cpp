#include "support/PageFixture.h"

#include "settings/Preferences.h"
#include "support/Loop.h"
#include "support/PageScript.h"

#include <webkit2/webkit2.h>

void PageFixture::start(const std::vector<std::pair<std::string, std::string>>& sites, const std::string& behaviour,
    const std::string& siteKeys)
{
    std::vector<std::pair<std::string, std::string>> served;
    for (const auto& [name, path] : sites)
        served.push_back({name, server_.url(path)});
    startOn(served, behaviour, siteKeys);
}

void PageFixture::startOn(const std::vector<std::pair<std::string, std::string>>& sites, const std::string& behaviour,
    const std::string& siteKeys)
{
    settings_.reset(new SettingsFile("[Behavior]\nReadClipboard=0\nSearchOnFocus=0\nCallScript=0\nWindowWidth=640\n"
                                     "WindowHeight=520\n"
        + behaviour + sitesSection(sites) + siteKeys));
    form_.reset(TMainFormUI::create());
    MainFormUI = form_.get();
    form_->move(300, 100);
    showActive(*form_);
}

void PageFixture::TearDown()
{
    Preferences::destroyInstance();
    MainFormUI = nullptr;
    form_.reset();
    settings_.reset();
}

void PageFixture::lookUpAndWait(const std::string& word)
{
    form_->WordEdit->get_entry()->set_text(word);
    form_->search();
    ASSERT_TRUE(waitForPage(word)) << pageUri();
}

bool PageFixture::waitForPage(const std::string& part, int timeoutMs)
{
    return runUntil([&] { return !webkit_web_view_is_loading(view()) && pageUri().find(part) != std::string::npos; },
        timeoutMs);
}

std::string PageFixture::pageUri() const
{
    const char* uri = webkit_web_view_get_uri(view());
    return uri ? uri : "";
}

std::string PageFixture::word() const { return form_->WordEdit->get_entry_text(); }

ScreenPoint PageFixture::pagePoint(int x, int y) const { return screenPointOf(GTK_WIDGET(view()), x, y); }

ScreenPoint PageFixture::elementPoint(const std::string& id) const
{
    const std::string box = "(() => { const r = document.getElementById('" + id
        + "').getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2); })()";
    const std::string answer = evaluateInPage(view(), box);
    const auto comma = answer.find(',');
    EXPECT_NE(comma, std::string::npos) << answer;
    if (comma == std::string::npos)
        return pagePoint(0, 0);
    // The page's CSS pixels are the view's pixels only at 100 %.
    const double zoom = webkit_web_view_get_zoom_level(view());
    return pagePoint(static_cast<int>(std::stoi(answer.substr(0, comma)) * zoom),
        static_cast<int>(std::stoi(answer.substr(comma + 1)) * zoom));
}

void PageFixture::clickAt(ScreenPoint point, int button, const std::string& heldKeys)
{
    std::vector<std::string> command{"xdotool", "mousemove", std::to_string(point.x), std::to_string(point.y)};
    if (!heldKeys.empty())
        command.insert(command.end(), {"keydown", heldKeys});
    command.insert(command.end(), {"click", std::to_string(button)});
    if (!heldKeys.empty())
        command.insert(command.end(), {"keyup", heldKeys});
    runCommand(command);
}
