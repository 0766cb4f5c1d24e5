#include "platform/script/SyntaxChecker.h"

#include <jsc/jsc.h>

namespace {
constexpr const char* sourceName = "wordlark-site-script";
// Scripts run as strict code; on a line of its own, so that the script's own lines keep their positions.
constexpr const char* strictLine = "'use strict';\n";
}

SyntaxChecker::SyntaxChecker(std::string acornFile) : acornFile_(std::move(acornFile)) {}

SyntaxChecker::~SyntaxChecker()
{
    if (acornParse_)
        g_object_unref(acornParse_);
    if (context_)
        g_object_unref(context_);
}

std::optional<ScriptPosition> SyntaxChecker::firstError(const std::string& script)
{
    if (!context_)
        context_ = jsc_context_new();
    const std::string strict = strictLine + script;
    JSCException* exception = nullptr;
    const JSCCheckSyntaxResult result = jsc_context_check_syntax(
        context_, strict.data(), gssize(strict.size()), JSC_CHECK_SYNTAX_MODE_SCRIPT, sourceName, 1, &exception);
    if (result == JSC_CHECK_SYNTAX_RESULT_SUCCESS) {
        if (exception)
            g_object_unref(exception);
        return std::nullopt;
    }
    const guint line = exception ? jsc_exception_get_line_number(exception) : 1;
    if (exception)
        g_object_unref(exception);
    // Counted from 1, on a text that starts with the strict line.
    const ScriptPosition lineOnly{line > 1 ? line - 2 : 0, 0};
    // acorn may know less (or more) of the language than JavaScriptCore: its position counts only on the same line.
    if (const auto exact = acornPosition(strict); exact && exact->line == lineOnly.line)
        return exact;
    return lineOnly;
}

std::optional<ScriptPosition> SyntaxChecker::acornPosition(const std::string& script)
{
    if (!acornLoadTried_) {
        acornLoadTried_ = true;
        gchar* source = nullptr;
        gsize length = 0;
        if (g_file_get_contents(acornFile_.c_str(), &source, &length, nullptr)) {
            JSCValue* loaded = jsc_context_evaluate_with_source_uri(context_, source, gssize(length), acornFile_.c_str(), 1);
            g_object_unref(loaded);
            g_free(source);
            static constexpr const char* parseFunction = R"js(
(function (script) {
    if (typeof acorn !== 'object' || typeof acorn.parse !== 'function')
        return null;
    try {
        acorn.parse(script, {ecmaVersion: 'latest'});
        return null;
    } catch (error) {
        return error.loc ? {line: error.loc.line, column: error.loc.column} : null;
    }
}))js";
            acornParse_ = jsc_context_evaluate(context_, parseFunction, -1);
            jsc_context_clear_exception(context_);
            if (!jsc_value_is_function(acornParse_)) {
                g_object_unref(acornParse_);
                acornParse_ = nullptr;
            }
        }
    }
    if (!acornParse_)
        return std::nullopt;

    JSCValue* found = jsc_value_function_call(acornParse_, G_TYPE_STRING, script.c_str(), G_TYPE_NONE);
    jsc_context_clear_exception(context_);
    std::optional<ScriptPosition> position;
    if (found && jsc_value_is_object(found)) {
        JSCValue* line = jsc_value_object_get_property(found, "line");
        JSCValue* column = jsc_value_object_get_property(found, "column");
        // Counted from 1, on a text that starts with the strict line.
        if (jsc_value_is_number(line) && jsc_value_is_number(column) && jsc_value_to_int32(line) >= 2)
            position = ScriptPosition{std::uint32_t(jsc_value_to_int32(line) - 2), jsc_value_to_int32(column)};
        g_object_unref(column);
        g_object_unref(line);
    }
    if (found)
        g_object_unref(found);
    return position;
}
