// The menu of keelwright-early.
#include "app/app.h"
#include "fileio/console.h"
#include "early/early.h"

#include "fileio/platform.h"

#include <cstdio>

namespace kw::early {

int EarlyMenu() {
    static const char* const kMenu[] = {
        "Choose one: \n",     "1. keelwright?\n",
        "2. MOD to LWO?\n",   "3. Import modified model into MOD file?\n",
        "4. Exit Program?\n",
    };
    platform::PrepareConsole();
    Session session; // kept from one job to the next
    EarlySession early;
    try {
        for (;;) {
            switch (ReadMenuChoice(kMenu, 5)) {
            case 1:
                GenerateFromLwoJob(session, early);
                break;
            case 2:
                ModToLwoJob(session, Edition::Early);
                break;
            case 3:
                ImportJob(session, Edition::Early);
                break;
            case 4:
                ExitProgram();
            default:
                SayError("Error:  Invalid Selection\n");
                break;
            }
        }
    } catch (const ProgramMustEnd& end) {
        return end.status; // the job's files were dropped on the way out
    }
}

} // namespace kw::early
