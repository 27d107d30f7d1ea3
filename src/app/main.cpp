// keelwright: a modder's tool for the game's ship models.
// Without arguments it is the menu; with arguments, the command line.
#include "app/app.h"
#include "cli/cli.h"
#include "fileio/fileio.h"
#include "fileio/platform.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        std::vector<std::string> args = kw::platform::Arguments(argc, argv);
        return kw::cli::Run({args.begin() + 1, args.end()});
    }
    kw::EndProgram(kw::KeelwrightMenu());
}
