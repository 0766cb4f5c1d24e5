/*
 * Writes the look-ups into one string in the order the store hands them over, cleaning the text
 * fields on the way.
 */
#include "memory/HistoryExport.h"

#include <glib.h>

namespace {
std::string field(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return result;
}
}

std::string historyAsTsv(HistoryStore& history)
{
    std::string tsv;
    history.forEach([&](const LookUp& lookUp) {
        const LookUpRecord& r = lookUp.record;
        tsv += field(r.word) + '\t' + field(r.site) + '\t' + field(r.address) + '\t' + historyDateText(r.time) + '\n';
    });
    return tsv;
}

std::string historyDateText(std::int64_t time)
{
    g_autoptr(GDateTime) date = g_date_time_new_from_unix_local(time);
    // A time GLib cannot turn into a date gives an empty text, and the exported line still has its
    // four fields.
    g_autofree gchar* text = date ? g_date_time_format(date, "%Y-%m-%d %H:%M") : nullptr;
    return text ? text : "";
}
