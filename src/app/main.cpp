// keelwright: moves ship models between the game's .mod files and LightWave objects.
#include "app/jobs.h"

#include <cstdio>

int main() {
    static const char* const kMenu[] = {
        "Choose one: \n", "1. MOD to LWO?\n", "2. Import modified model into MOD file?\n",
        "3. Create New Model?\n", "4. Exit Program?\n",
    };
    static kw::Session session; // kept from one job to the next
    for (;;) {
        switch (kw::ReadMenuChoice(kMenu, 5)) {
        case 1: kw::ModToLwoJob(session, kw::Edition::Current); break;
        case 2: kw::ImportJob(session, kw::Edition::Current); break;
        case 3: kw::CreateNewModelJob(session); break;
        case 4: kw::ExitProgram();
        default: std::printf("Error:  Invalid Selection\n"); break;
        }
    }
}
