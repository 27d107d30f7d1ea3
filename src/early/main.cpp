// keelwright-early: the earlier edition, with its own simpler generator.
#include "app/jobs.h"
#include "early/early.h"

#include <cstdio>

int main() {
    static const char* const kMenu[] = {
        "Choose one: \n", "1. keelwright?\n", "2. MOD to LWO?\n",
        "3. Import modified model into MOD file?\n", "4. Exit Program?\n",
    };
    static kw::Session session; // kept from one job to the next
    static kw::early::EarlySession early;
    for (;;) {
        switch (kw::ReadMenuChoice(kMenu, 5)) {
        case 1: kw::early::GenerateFromLwoJob(session, early); break;
        case 2: kw::ModToLwoJob(session, kw::Edition::Early); break;
        case 3: kw::ImportJob(session, kw::Edition::Early); break;
        case 4: kw::ExitProgram();
        default: std::printf("Error:  Invalid Selection\n"); break;
        }
    }
}
