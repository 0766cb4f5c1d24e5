#pragma once
// Marks on the way to the first page, printed to standard error as "timeline NAME MICROSECONDS" (the monotonic
// clock, as a benchmark's clock reads it before exec) when WORDLARK_TIMELINE is set; each name once, so a mark on
// a path that repeats (a window shown again, a second page) keeps its first time. Costs one branch otherwise.
void markStart(const char* name);
