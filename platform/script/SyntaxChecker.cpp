#include "platform/script/SyntaxChecker.h"

#include <jsc/jsc.h>

namespace {
constexpr const char* sourceName = "wordlark-site-script";
// Scripts run as strict code; on a line of its own, so that the script's own lines keep their positions.
constexpr const char* strictLine = "'use strict';\n";
}

SyntaxChecker::SyntaxChecker(std::string acornFile) : acornFile_(std::move(acornFile)) {}

std::optional<ScriptPosition> SyntaxChecker::firstError(const std::string& script)
{
    if (!context_)
        context_ = GObjectRef<JSCContext>::adopt(jsc_context_new());
    const std::string strict = strictLine + script;
    g_autoptr(JSCException) exception = nullptr;
    const JSCCheckSyntaxResult result = jsc_context_check_syntax(
        context_.get(), strict.data(), gssize(strict.size()), JSC_CHECK_SYNTAX_MODE_SCRIPT, sourceName, 1, &exception);
    if (result == JSC_CHECK_SYNTAX_RESULT_SUCCESS)
        return std::nullopt;
    const guint line = exception ? jsc_exception_get_line_number(exception) : 1;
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
        g_autofree gchar* source = nullptr;
        gsize length = 0;
        if (g_file_get_contents(acornFile_.c_str(), &source, &length, nullptr)) {
            g_autoptr(JSCValue) loaded =
                jsc_context_evaluate_with_source_uri(context_.get(), source, gssize(length), acornFile_.c_str(), 1);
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
            acornParse_ = GObjectRef<JSCValue>::adopt(jsc_context_evaluate(context_.get(), parseFunction, -1));
            jsc_context_clear_exception(context_.get());
            if (!jsc_value_is_function(acornParse_.get()))
                acornParse_ = {};
        }
    }
    if (!acornParse_)
        return std::nullopt;

    g_autoptr(JSCValue) found = jsc_value_function_call(acornParse_.get(), G_TYPE_STRING, script.c_str(), G_TYPE_NONE);
    jsc_context_clear_exception(context_.get());
    if (!found || !jsc_value_is_object(found))
        return std::nullopt;
    g_autoptr(JSCValue) line = jsc_value_object_get_property(found, "line");
    g_autoptr(JSCValue) column = jsc_value_object_get_property(found, "column");
    // Counted from 1, on a text that starts with the strict line.
    if (jsc_value_is_number(line) && jsc_value_is_number(column) && jsc_value_to_int32(line) >= 2)
        return ScriptPosition{std::uint32_t(jsc_value_to_int32(line) - 2), jsc_value_to_int32(column)};
    return std::nullopt;
}
