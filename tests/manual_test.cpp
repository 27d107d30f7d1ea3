// The manual page against the program: every command and every option that --help lists
// has its entry in docs/keelwright.1, and the page documents nothing that --help lacks.
#include "support/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace kwtest;

namespace {

using Names = std::set<std::string>;

// What one --help lists: a heading line such as "Options:" starts a list, whose entries are
// indented by two blanks and begin with their names ("-h,--help", "--format lwo|obj",
// "export"); anything else ends the list.
struct HelpLists {
    Names options, commands;
};

HelpLists ParseHelp(const std::string& text) {
    HelpLists lists;
    Names* into = nullptr;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back(); // text mode on Windows
        const bool entry = line.starts_with("  ") && line.size() > 2 && line[2] != ' ';
        if (line == "Options:") {
            into = &lists.options;
        } else if (line == "Subcommands:") {
            into = &lists.commands;
        } else if (into && entry) {
            std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
            for (std::string name; std::getline(names, name, ',');)
                into->insert(name);
        } else {
            into = nullptr;
        }
    }
    return lists;
}

// The page's lists: the tagged paragraphs under OPTIONS, and under COMMANDS one subsection
// per command with a tagged paragraph per option. The options are the words of a tag line
// that begin with a dash ("\-" in the page).
struct ManualLists {
    Names general;
    std::map<std::string, Names> commands;
};

Names OptionsOfTag(std::string line) {
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;)
        line.erase(at, 1);
    // An option is a dash or two and a lowercase word, at the start or after a blank, a quote
    // or a comma.
    Names names;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '-' ||
            (at > 0 && std::string_view(" \",").find(line[at - 1]) == std::string_view::npos))
            continue;
        std::size_t word = at + 1 + (at + 1 < line.size() && line[at + 1] == '-');
        if (word >= line.size() || line[word] < 'a' || line[word] > 'z') continue;
        std::size_t end = word;
        while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || line[end] == '-'))
            ++end;
        names.insert(line.substr(at, end - at));
        at = end;
    }
    return names;
}

ManualLists ParseManual(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    ManualLists lists;
    std::string section, command;
    bool tagLine = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
            command.clear();
        } else if (line.rfind(".SS ", 0) == 0 && section == "COMMANDS") {
            command = line.substr(4);
            lists.commands[command];
        } else if (line == ".TP") {
            tagLine = true;
            continue;
        } else if (tagLine && section == "OPTIONS") {
            lists.general.merge(OptionsOfTag(line));
        } else if (tagLine && !command.empty()) {
            lists.commands[command].merge(OptionsOfTag(line));
        }
        tagLine = false;
    }
    return lists;
}

TEST(Manual, DocumentsEveryCommandAndOptionThatHelpLists) {
    TempDir dir;
    RunResult top = RunCommand(dir, {"--help"});
    ASSERT_EQ(top.status, 0) << top.err;
    HelpLists program = ParseHelp(top.out + top.err);
    ASSERT_FALSE(program.commands.empty()) << top.out << top.err;

    ManualLists manual = ParseManual(KW_MANUAL);
    EXPECT_EQ(manual.general, program.options) << "the page's OPTIONS";
    Names documented;
    for (const auto& [command, options] : manual.commands)
        documented.insert(command);
    EXPECT_EQ(documented, program.commands) << "the page's COMMANDS";

    for (const std::string& command : program.commands) {
        RunResult help = RunCommand(dir, {command, "--help"});
        EXPECT_EQ(help.status, 0) << command << ": " << help.err;
        Names options = ParseHelp(help.out + help.err).options;
        // Every command takes -h and --help, which OPTIONS documents once.
        for (const char* general : {"-h", "--help"})
            if (manual.general.count(general)) options.erase(general);
        EXPECT_EQ(manual.commands[command], options) << command;
    }
}

} // namespace
