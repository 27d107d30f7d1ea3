// The menu of keelwright.
#include "app/app.h"
#include "app/console.h"

#include "fileio/platform.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kw {

void EndProgram(int status) {
    AbandonOpenFiles();
    std::fflush(stdout);
    std::exit(status);
}

int KeelwrightMenu(ConsoleSource source) {
    static const char* const kMenu[] = {
        "Choose one: \n",         "1. MOD to LWO?\n",   "2. Import modified model into MOD file?\n",
        "3. Create New Model?\n", "4. Exit Program?\n",
    };
    platform::PrepareConsole();
    MenuListener listener;
    Report report(&listener, Words::Menu);
    Console console(report, std::move(source));
    Session session; // kept from one job to the next
    try {
        for (;;) {
            switch (ReadMenuChoice(console, kMenu, 5)) {
            case 1:
                ModToLwoJob(console, session, Edition::Current);
                break;
            case 2:
                ImportJob(console, session, Edition::Current);
                break;
            case 3:
                CreateNewModelJob(console, session);
                break;
            case 4:
                ExitProgram(console);
            default:
                report.Error("Error:  Invalid Selection\n");
                break;
            }
            // A job that found what the menus end on has returned, its files dropped.
            if (report.MustEnd()) return *report.Ending();
        }
    } catch (const ProgramMustEnd& end) {
        return end.status; // the job's files were dropped on the way out
    }
}

} // namespace kw
