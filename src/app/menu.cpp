// The menu of keelwright.
#include "app/app.h"
#include "fileio/console.h"

#include "fileio/platform.h"

#include <cstdio>

namespace kw {

int KeelwrightMenu() {
    static const char* const kMenu[] = {
        "Choose one: \n",         "1. MOD to LWO?\n",   "2. Import modified model into MOD file?\n",
        "3. Create New Model?\n", "4. Exit Program?\n",
    };
    platform::PrepareConsole();
    Session session; // kept from one job to the next
    try {
        for (;;) {
            switch (ReadMenuChoice(kMenu, 5)) {
            case 1:
                ModToLwoJob(session, Edition::Current);
                break;
            case 2:
                ImportJob(session, Edition::Current);
                break;
            case 3:
                CreateNewModelJob(session);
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

} // namespace kw
