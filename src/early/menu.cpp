// The menu of keelwright-early.
#include "app/app.h"
#include "app/console.h"
#include "early/early.h"

#include "fileio/platform.h"

#include <cstdio>
#include <utility>

namespace kw::early {

int EarlyMenu(std::function<int()> source) {
    static const char* const kMenu[] = {
        "Choose one: \n",     "1. keelwright?\n",
        "2. MOD to LWO?\n",   "3. Import modified model into MOD file?\n",
        "4. Exit Program?\n",
    };
    platform::PrepareConsole();
    MenuListener listener;
    Report report(&listener, Words::Menu);
    Console console(report, std::move(source));
    Session session; // kept from one job to the next
    EarlySession early;
    try {
        for (;;) {
            switch (ReadMenuChoice(console, kMenu, 5)) {
            case 1:
                GenerateFromLwoJob(console, session, early);
                break;
            case 2:
                ModToLwoJob(console, session, Edition::Early);
                break;
            case 3:
                ImportJob(console, session, Edition::Early);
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

} // namespace kw::early
