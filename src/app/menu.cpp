// The menu of keelwright.
#include "app/app.h"
#include "app/console.h"

#include "fileio/platform.h"

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <utility>

namespace kw {

void EndProgram(int status) {
    AbandonOpenFiles();
    std::fflush(stdout);
    std::exit(status);
}

int RunMenu(ConsoleSource source, const char* const lines[], int count,
            const std::function<bool(Console& console, std::int32_t choice)>& job) {
    platform::PrepareConsole();
    MenuListener listener;
    Report report(&listener, Words::Menu);
    Console console(report, std::move(source));
    try {
        for (;;) {
            const std::int32_t choice = ReadMenuChoice(console, lines, count);
            if (choice == count - 1) ExitProgram(console);
            if (!job(console, choice)) report.Error("Error:  Invalid Selection\n");
            // A job that found what the menus end on has returned, its files dropped.
            if (report.MustEnd()) return *report.Ending();
        }
    } catch (const ProgramMustEnd& end) {
        return end.status; // the job's files were dropped on the way out
    }
}

int KeelwrightMenu(ConsoleSource source) {
    static const char* const kMenu[] = {
        "Choose one: \n",         "1. MOD to LWO?\n",   "2. Import modified model into MOD file?\n",
        "3. Create New Model?\n", "4. Exit Program?\n",
    };
    Session session; // kept from one job to the next
    return RunMenu(std::move(source), kMenu, 5, [&](Console& console, std::int32_t choice) {
        switch (choice) {
        case 1:
            ModToLwoJob(console, session, Edition::Current);
            return true;
        case 2:
            ImportJob(console, session, Edition::Current);
            return true;
        case 3:
            CreateNewModelJob(console, session);
            return true;
        default:
            return false;
        }
    });
}

} // namespace kw
