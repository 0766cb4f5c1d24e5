#pragma once
// Where a site script's text fails to compile, before any of it runs.
#include "platform/gobject/GObjectRef.h"

#include <boost/noncopyable.hpp>

#include <cstdint>
#include <optional>
#include <string>

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;

// Zero-based line, and zero-based position within that line in UTF-16 code units.
struct ScriptPosition {
    std::uint32_t line;
    std::int32_t position;
    friend bool operator==(const ScriptPosition&, const ScriptPosition&) = default;
};

constexpr const char* defaultAcornFile = "/usr/share/nodejs/acorn/dist/acorn.js";

// Finds where a script text fails to compile. JavaScriptCore decides whether it compiles but names only the
// line; the position comes from the acorn parser, loaded from acornFile on the first error. Without acorn
// the position is 0.
class SyntaxChecker : boost::noncopyable {
public:
    explicit SyntaxChecker(std::string acornFile = defaultAcornFile);

    // The first syntax error of a UTF-8 script text, or nothing when the text compiles as strict code.
    std::optional<ScriptPosition> firstError(const std::string& script);

private:
    std::optional<ScriptPosition> acornPosition(const std::string& script);

    std::string acornFile_;
    GObjectRef<JSCContext> context_;
    GObjectRef<JSCValue> acornParse_; // null until acorn is loaded
    bool acornLoadTried_ = false;
};
