// The menu programs' dialogues: the menu jobs ask for their file names on the console and
// run the job bodies; the tagging dialogue names a new model's unused points.
#pragma once

#include "jobs/jobs.h"
#include "modfile/modfile.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kw {

// The tagging dialogue: each unused point is shown and the user names it (or not).
class ConsoleNamer : public PointNamer {
  public:
    std::optional<std::string> Name(std::uint32_t index, const Vertex& point) override;

  private:
    std::optional<std::string> damagePoint(); // empty when the point is skipped
    DamageCounters counters_;
};

void ModToLwoJob(Session& session, Edition edition);
void ImportJob(Session& session, Edition edition);
void CreateNewModelJob(Session& session);

// Prints the menu lines and reads a choice; text that is not a number reads as 0.
std::int32_t ReadMenuChoice(const char* const lines[], int count);

// Says goodbye and ends the menu with status 1, as every ending of the menus does.
[[noreturn]] void ExitProgram();

// The menu loop of keelwright, until Exit or a fatal ending: returns the status the program
// ends with, the files of the job that was running already dropped.
int KeelwrightMenu();

} // namespace kw
