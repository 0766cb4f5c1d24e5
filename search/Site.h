#pragma once
#include "platform/core/BrowserControl.h"
#include "search/WordEncoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Narrow text (UTF-8 here) to 16-bit code units: ASCII unchanged, other characters decoded, an invalid byte U+FFFD.
URLString widen(const std::string& narrow);

// How a site's words are sent and its pages shown, from its keys beside the name and URL.
struct SitePageKeys {
    WordEncoding encoding;
    std::optional<std::int32_t> zoom; // percent; none: the zoom of every site
    std::string styleName;            // the style sheet's file, found as the script's is; empty for none
    bool forcedDark = false;          // shown dark by the program's own style sheet while the window is dark
    std::string userAgent;            // empty: the web view's own
};

// One configured site; a value that never changes after construction.
class Site {
public:
    // Loads the script file named scriptName (empty for none), relative to the first of scriptFolders that
    // holds it; without folders, relative to the executable's folder. The style sheet is found the same way;
    // a missing one is one line on standard error.
    Site(std::int32_t id, const std::string& name, const URLString& urlTemplate, const std::string& scriptName,
        const std::vector<std::string>& scriptFolders = {}, const SitePageKeys& keys = {});

    std::int32_t id() const { return id_; }
    const std::string& name() const { return name_; }
    const URLString& urlTemplate() const { return urlTemplate_; }
    const std::u16string& script() const { return script_; }
    const WordEncoding& encoding() const { return keys_.encoding; }
    const std::optional<std::int32_t>& zoom() const { return keys_.zoom; }
    // The style sheet's text (UTF-8 as the file holds it); empty without one.
    const std::string& style() const { return style_; }
    bool forcedDark() const { return keys_.forcedDark; }
    const std::string& userAgent() const { return keys_.userAgent; }
    // The same site with its own zoom (none: the zoom of every site).
    Site withZoom(std::optional<std::int32_t> percent) const;
    // The template with its first "*" replaced by the word. In the path, query or fragment, the word's characters
    // that would change the address's structure there are percent-encoded, and CR, LF and tab become spaces; in a
    // site's own character set its bytes outside ASCII are percent-encoded too. Before the host (or in a template
    // that is "*" alone) the word stands as it is. Nullopt when the site's character set cannot hold the word.
    std::optional<URLString> queryURL(const std::string& word) const;
    // Whether queryURL gives an address for the word.
    bool holds(const std::string& word) const { return queryURL(word).has_value(); }

private:
    void loadScript(const std::string& scriptName, const std::vector<std::string>& scriptFolders);
    void loadStyle(const std::vector<std::string>& folders);

    std::int32_t id_;
    std::string name_;
    URLString urlTemplate_;
    std::u16string script_;
    SitePageKeys keys_;
    std::string style_;
};

// The catalogue in file order; at() tests the bound.
using SiteList = std::vector<Site>;
