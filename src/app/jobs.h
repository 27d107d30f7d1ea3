// The jobs of the menus. Each asks for its file names, runs its steps in order, and
// returns to the menu; a job that fails leaves every earlier file as it was.
#pragma once

#include "model/model.h"
#include "modfile/modfile.h"

#include <cstdint>

namespace kw {

// What the main routine keeps from one job to the next.
struct Session {
    std::int32_t meshCount = 1;
    std::int32_t oneSurface = 0;
    ModelInfo info;
    TagPoints tags;
};

// Which program runs a job that both menus offer.
enum class Edition { Current, Early };

void ModToLwoJob(Session& session, Edition edition);
void ImportJob(Session& session, Edition edition);
void CreateNewModelJob(Session& session);

// Prints the menu lines and reads a choice; text that is not a number reads as 0.
std::int32_t ReadMenuChoice(const char* const lines[], int count);

[[noreturn]] void ExitProgram();

// The menu loop of keelwright; it ends the program through Exit or a fatal ending.
[[noreturn]] void KeelwrightMenu();

} // namespace kw
