// The menu programs' dialogues: the menu jobs ask for their file names on the console and
// run the job bodies; the tagging dialogue names a new model's unused points.
#pragma once

#include "app/console.h"
#include "jobs/jobs.h"
#include "modfile/modfile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kw {

// The questions of the jobs, asked on the menus' console.
class ConsoleQuestions : public Questioner {
  public:
    explicit ConsoleQuestions(Console& console) : console_(console) {}
    void OneSurface(std::int32_t& answer) override;
    std::string ModName() override;
    float Radius() override;

  private:
    Console& console_;
};

// The tagging dialogue: each unused point is shown and the user names it (or not).
class ConsoleNamer : public PointNamer {
  public:
    explicit ConsoleNamer(Console& console) : console_(console) {}
    std::optional<std::string> Name(Report& report, std::uint32_t index,
                                    const Vertex& point) override;

  private:
    std::optional<std::string> damagePoint(Report& report); // empty when the point is skipped
    std::int32_t askNumber();
    std::string hardpoint(Report& report);
    std::string pivot(Report& report);
    Console& console_;
    DamageCounters counters_;
};

// The menu jobs: each says what it does to the console's report.
void ModToLwoJob(Console& console, Session& session, Edition edition);
void ImportJob(Console& console, Session& session, Edition edition);
void CreateNewModelJob(Console& console, Session& session);

// Prints the menu lines and reads a choice; text that is not a number reads as 0.
std::int32_t ReadMenuChoice(Console& console, const char* const lines[], int count);

// Ends the menu program with the given status after abandoning every file still open.
[[noreturn]] void EndProgram(int status);

// Says goodbye and ends the menu with status 1, as every ending of the menus does.
[[noreturn]] void ExitProgram(Console& console);

// Runs a menu of count lines (its heading, its jobs, Exit Program last) on the console until
// Exit Program, the end of input or an ending: job runs the job of a choice, false for a
// choice that is none. Gives the status the program ends with.
int RunMenu(ConsoleSource source, const char* const lines[], int count,
            const std::function<bool(Console& console, std::int32_t choice)>& job);

// The menu loop of keelwright on a console reading source (standard input when empty),
// until Exit or a fatal ending: returns the status the program ends with, the files of the
// job that was running already dropped.
int KeelwrightMenu(ConsoleSource source = {});

} // namespace kw
