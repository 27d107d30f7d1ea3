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

[[noreturn]] void ExitProgram();

// The menu loop of keelwright; it ends the program through Exit or a fatal ending.
[[noreturn]] void KeelwrightMenu();

} // namespace kw
