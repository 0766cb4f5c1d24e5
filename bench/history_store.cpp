// The history store at scale: a file of N look-ups (100 000 unless given) with page texts of a dictionary page's
// size in English and Japanese, then the time of searches for fragments of one to six characters, the file's
// size per 1000 look-ups, and the time to open the file again.
//
//   build/history_store [COUNT] [FOLDER]
#include "memory/HistoryStore.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time out of the result, and the double keeps
// fractions of a millisecond.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::vector<std::string> englishWords = {"the", "of", "a", "small", "animal", "that", "is", "kept", "as", "pet",
    "noun", "verb", "meaning", "used", "to", "describe", "something", "which", "has", "been", "domesticated",
    "origin", "from", "Latin", "word", "example", "sentence", "plural", "adjective", "form", "related", "terms"};
const std::vector<std::string> japaneseWords = {"名詞", "動詞", "意味", "使う", "動物", "家で", "飼われる", "小さな",
    "ことば", "例文", "語源", "漢字", "読み方", "ひらがな", "カタカナ", "表現", "辞書", "説明", "関連語", "用法"};

// The size is counted in UTF-8 bytes and is a minimum: the last word and its separator may run
// past it. A Japanese character here takes three bytes, so a Japanese page of 3000 bytes has about
// 1000 characters.
std::string pageText(std::mt19937& random, bool japanese, std::size_t bytes)
{
    const std::vector<std::string>& words = japanese ? japaneseWords : englishWords;
    std::string text;
    while (text.size() < bytes) {
        text += words[random() % words.size()];
        // Japanese words run together, with a full stop after about one in eight, so a fragment
        // such as 語源説明 can match across two neighbouring words. English words always get a space,
        // after a full stop about one time in ten.
        text += japanese ? (random() % 8 == 0 ? "。" : "") : (random() % 10 == 0 ? ". " : " ");
    }
    return text;
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; of seven values it
// takes index 3, the middle one, and of an even number the upper of the middle two.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 100000;
    const std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path() / "wordlark-bench-history";
    // The folder is deleted with all it holds, here and again at the end, so a FOLDER given must
    // hold nothing worth keeping.
    std::filesystem::remove_all(folder);
    const std::string path = folder + "/history.sqlite";
    // The fixed seed gives the same texts on every run, so timings of two runs compare like with
    // like.
    std::mt19937 random(42);
    {
        // This store lives only in the inner block: it is destroyed before the file is measured
        // and opened again below.
        HistoryStore store(path);
        const auto start = Clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            // Even numbers are English and odd ones Japanese, so the search for word99998 has its
            // look-up only when COUNT is at least 99999.
            const bool japanese = i % 2 == 1;
            const std::string word = (japanese ? "語" : "word") + std::to_string(i);
            // Dictionary result pages' visible text: a few KiB.
            const std::string text = pageText(random, japanese, 1500 + random() % 3000);
            store.record({word, japanese ? "国語" : "English", "https://example.org/?q=" + word,
                             1798279200 + std::int64_t(i)}, text);
        }
        std::printf("recorded %zu look-ups in %.0f ms (%.2f ms each)\n", count, msSince(start), msSince(start) / double(count));
    }
    // Adds up every file in the folder, so anything the store leaves beside the database counts
    // too.
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        bytes += entry.file_size();
    std::printf("file size: %.1f MiB, %.0f KiB per 1000 look-ups\n", double(bytes) / (1 << 20),
        double(bytes) / 1024.0 / (double(count) / 1000.0));

    const auto opening = Clock::now();
    HistoryStore store(path);
    std::printf("open again: %.1f ms\n", msSince(opening));
    const struct {
        const char* fragment;
        const char* what;
    } searches[] = {
        {"dom", "3 characters, common"},
        {"Latin word", "10 characters"},
        {"word99998", "a word"},
        {"xyz", "3 characters, in no page"},
        {"飼われ", "3 characters, Japanese"},
        {"語源説明", "4 characters, Japanese"},
        {"漢", "1 character, Japanese"},
        {"pe", "2 characters"},
        {"zq", "2 characters, in no page"},
        {"", "all (newest)"},
    };
    std::printf("\nsearch (the newest 1000 listed), median of 7 runs:\n");
    for (const auto& search : searches) {
        // One slow run, such as a first one on cold caches, does not move the median of seven.
        std::vector<double> times;
        std::size_t found = 0;
        for (int run = 0; run < 7; ++run) {
            const auto start = Clock::now();
            found = store.search(search.fragment, 1001).size();
            times.push_back(msSince(start));
        }
        std::printf("  %-26s %-14s %8.1f ms  (%zu rows)\n", search.what, search.fragment, median(times), found);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
