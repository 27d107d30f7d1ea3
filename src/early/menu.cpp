// The menu of keelwright-early.
#include "app/app.h"
#include "app/console.h"
#include "early/early.h"

#include "fileio/platform.h"

#include <cstdio>
#include <utility>

namespace kw::early {

// The jobs return true and choice 4, like any other number that gets here, returns false. Both
// session objects are captured by reference, so they must be declared outside the lambda to keep
// their state between choices.
int EarlyMenu(std::function<int()> source) {
    static const char* const kMenu[] = {
        "Choose one: \n",     "1. keelwright?\n",
        "2. MOD to LWO?\n",   "3. Import modified model into MOD file?\n",
        "4. Exit Program?\n",
    };
    Session session; // kept from one job to the next
    EarlySession early;
    // The 5 counts the heading and the four choices; a line added to kMenu needs it raised.
    return RunMenu(std::move(source), kMenu, 5, [&](Console& console, std::int32_t choice) {
        switch (choice) {
        case 1:
            GenerateFromLwoJob(console, session, early);
            return true;
        case 2:
            ModToLwoJob(console, session, Edition::Early);
            return true;
        case 3:
            ImportJob(console, session, Edition::Early);
            return true;
        default:
            return false;
        }
    });
}

} // namespace kw::early
