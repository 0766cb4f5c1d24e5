/*
 * Turns the arguments into a CommandLine value and supplies the help and version texts. One pass
 * collects flags and words; only then are they weighed against each other, so the order of known
 * options does not matter. A fault comes back as a value with the Fail action, not as an
 * exception.
 */
#include "app/launcher/CommandLine.h"

namespace {
CommandLine failure(const std::string& message)
{
    CommandLine line;
    line.action = CommandLine::Action::Fail;
    line.error = message;
    return line;
}
}

CommandLine CommandLine::parse(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool help = false;
    bool version = false;
    bool selection = false;
    bool clipboard = false;
    bool optionsEnded = false;
    std::vector<std::string> words;
    for (const std::string& argument : arguments) {
        // An empty argument and a lone "-" are words too. After "--" even "--help" is one.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            words.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true; // what follows are words, even when they start with "-"
        } else if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--selection") {
            selection = true;
        } else if (argument == "--clipboard") {
            clipboard = true;
        } else {
            // Returns at once, so an unknown option wins even over a --help before it.
            return failure("不明なオプションです: " + argument + "（--help で使い方を表示します）");
        }
    }
    if (help) {
        line.action = Action::ShowHelp;
        return line;
    }
    if (version) {
        line.action = Action::ShowVersion;
        return line;
    }
    // Counts kinds, not arguments: a repeated --selection or three words still make 1, while
    // --selection with a word makes 2 and fails.
    if (int(selection) + int(clipboard) + int(!words.empty()) > 1)
        return failure("--selection、--clipboard と語はどれか一つだけ指定できます");
    if (selection) {
        line.source = Source::PrimarySelection;
    } else if (clipboard) {
        line.source = Source::Clipboard;
    } else if (!words.empty()) {
        line.source = Source::Words;
        // The words "look" and "up" become "look up": the space goes before each word but the
        // first.
        for (std::size_t i = 0; i < words.size(); ++i)
            line.words += (i ? " " : "") + words[i];
    }
    return line;
}

CommandLine CommandLine::parse(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    // Skips the program's name; with nothing after it, parse yields LookUp with no source.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return parse(arguments);
}

std::string helpText(const std::string& programName)
{
    return "使い方: " + programName + " [オプション] [語 …]\n"
        "\n"
        "語を選択中のタブのサイトで調べます。Wordlark がもう動いていれば、その窓で調べて窓を前に出します。\n"
        "語を指定しなければ、窓を開くか前に出すだけです。\n"
        "\n"
        "オプション:\n"
        "  --selection   選択したテキスト（マウスで最後に選択したテキスト）を調べる\n"
        "  --clipboard   クリップボードのテキストを調べる\n"
        "  --help        この説明を表示して終了する\n"
        "  --version     バージョンを表示して終了する\n"
        "  --            これより後は「-」で始まっていても語として扱う\n";
}

std::string versionText() { return std::string("Wordlark ") + WORDLARK_VERSION + "\n"; }
