#pragma once
// The history as a tab-separated file that flashcard programs import: one look-up a line, oldest first, with its
// word, site, address and date (local time, "2026-12-26 10:15"). A tab or line break inside a field becomes a
// space, so that every line keeps its four fields.
#include "memory/HistoryStore.h"

#include <string>

std::string historyAsTsv(HistoryStore& history);
// A look-up's time (seconds since the epoch) as the history shows it: "2026-12-26 10:15", local time.
std::string historyDateText(std::int64_t time);
