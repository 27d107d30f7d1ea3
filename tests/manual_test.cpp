// The manual page against the program: every command and every option that --help lists
// has its entry in docs/keelwright.1, and the page documents nothing that --help lacks; and
// the page and --help name every format of the table of formats wherever they list formats.
#include "formats/formats.h"
#include "support/run.h"
#include "texture/texture.h"

#include <gtest/gtest.h>

#include <cctype>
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

// The page's text by section (NAME, FILES, ...) and, under COMMANDS, by command (export,
// create, ...), as written: a name such as .gltf stands in it as it is.
std::map<std::string, std::string> ManualText(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::map<std::string, std::string> text;
    std::string part;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            part = line.substr(4);
        } else if (line.rfind(".SS ", 0) == 0) {
            part = line.substr(4);
        }
        text[part] += line + "\n";
    }
    return text;
}

// Whether text names the extension (".gltf"), not only a longer word that begins with it.
bool Mentions(const std::string& text, const std::string& extension) {
    for (std::size_t at = text.find(extension); at != std::string::npos;
         at = text.find(extension, at + 1)) {
        const std::size_t end = at + extension.size();
        if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) return true;
    }
    return false;
}

// The words of the first line that begins with start, blanks aside: the choices of --format
// in the page's tag line (".BR \-\-format ...") and in the help ("--format lwo|obj...").
Names WordsOfLine(const std::string& text, const std::string& start) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(' ') == std::string::npos ||
            line.compare(line.find_first_not_of(' '), start.size(), start) != 0)
            continue;
        Names words;
        std::string word;
        for (char c : line + " ") {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                word += c;
            } else if (!word.empty()) {
                words.insert(word);
                word.clear();
            }
        }
        return words;
    }
    return {};
}

std::vector<std::string> TextureExtensions() {
    std::vector<std::string> extensions;
    for (kw::texture::ImageFormat f : kw::texture::SearchOrder())
        extensions.push_back(kw::texture::FormatExtension(f));
    return extensions;
}

// Every row of the table of formats, and every kind of texture file, is named where the page
// and the help list formats, so that one added to the code cannot be left out of them.
TEST(Manual, NamesEveryFormatOfTheTable) {
    const std::map<std::string, std::string> page = ManualText(KW_MANUAL);
    auto part = [&page](const std::string& name) {
        auto at = page.find(name);
        EXPECT_NE(at, page.end()) << "the page has no part " << name;
        return at == page.end() ? std::string() : at->second;
    };
    TempDir dir;
    auto help = [&dir](const std::vector<std::string>& args) {
        const RunResult r = RunCommand(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return std::pair(args.back(), r.out);
    };
    using Help = std::pair<std::string, std::string>; // the command, its help
    const Help top = help({"--help"});
    const Help exportHelp = help({"help", "export"});
    const Help createHelp = help({"help", "create"});
    const std::vector<Help> sourceHelps = {createHelp, help({"help", "import"})};
    const std::vector<Help> examineHelps = {help({"help", "info"}), help({"help", "check"}),
                                            help({"help", "render"})};
    const Names pageChoices = WordsOfLine(part("export"), ".BR \\-\\-format");
    const Names helpChoices = WordsOfLine(exportHelp.second, "--format");

    // A format's files, and where each of them must be named.
    struct Wanted {
        std::string file;
        std::vector<std::string> parts;
        std::vector<Help> helps;
    };
    std::vector<Wanted> wanted;
    for (const kw::formats::Format& f : kw::formats::All()) {
        Wanted w{
            f.extension, {"DESCRIPTION", "FORMATS", "FILES", "info", "check", "render"}, {top}};
        w.helps.insert(w.helps.end(), examineHelps.begin(), examineHelps.end());
        if (f.exportMesh) {
            w.parts.push_back("export");
            w.helps.push_back(exportHelp);
            EXPECT_TRUE(pageChoices.count(f.name)) << "the page's --format lacks " << f.name;
            EXPECT_TRUE(helpChoices.count(f.name)) << "help export's --format lacks " << f.name;
        }
        if (f.load) {
            w.parts.insert(w.parts.end(), {"SYNOPSIS", "import", "create"});
            w.helps.insert(w.helps.end(), sourceHelps.begin(), sourceHelps.end());
        }
        wanted.push_back(w);
        // The file beside it is named where the formats are told, if not in each command's
        // list of what it reads.
        if (f.companion) {
            std::vector<std::string> companionParts = {"DESCRIPTION", "FORMATS", "FILES"};
            std::vector<Help> companionHelps = {top};
            if (f.exportMesh) {
                companionParts.push_back("export");
                companionHelps.push_back(exportHelp);
            }
            if (f.load) {
                companionParts.push_back("create");
                companionHelps.push_back(createHelp);
            }
            wanted.push_back({f.companion, companionParts, companionHelps});
        }
    }
    for (const std::string& file : TextureExtensions())
        wanted.push_back({file,
                          {"DESCRIPTION", "FORMATS", "FILES", "export", "info", "render"},
                          {top, exportHelp}});

    for (const Wanted& w : wanted) {
        for (const std::string& name : w.parts)
            EXPECT_TRUE(Mentions(part(name), w.file))
                << "the page's " << name << " lacks " << w.file;
        for (const auto& [command, text] : w.helps)
            EXPECT_TRUE(Mentions(text, w.file)) << "help " << command << " lacks " << w.file;
    }
}

} // namespace
