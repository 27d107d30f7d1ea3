// What the menus ask: the file names of each job, the menu choice, and the names of a new
// model's unused points.
#include "app/app.h"

#include "fileio/console.h"
#include "fileio/platform.h"

namespace kw {

namespace {

constexpr int kSkipQuadrant = 9;

const char* const kQuadrantLines[kShieldQuadrants] = {
    "1: Forward Shield\n", "2: Forward Right Shield\n", "3: Rear Right Shield\n",
    "4: Rear Shield\n",    "5: Rear Left Shield\n",     "6: Forward Left Shield\n",
};

// Reads a number; an answer that is not a number counts as 0, which no question accepts.
std::int32_t askNumber() {
    std::int32_t answer = 0;
    if (!ReadInt(answer)) answer = 0;
    return answer;
}

std::string hardpoint() {
    Say("Assign a hardpoint number between 1-25\n");
    std::int32_t number = askNumber();
    while (number > kMaxHardpoint || number < 1) {
        Say("Hardpoint out of bounds.\n");
        number = askNumber();
    }
    return MakeTagName({TagKind::Hardpoint, number, 0, {}});
}

std::string pivot() {
    Say("Enter max THREE letter designation of ship.\n");
    std::string designation = ReadWord();
    Say("Enter pivot point number between 1-9.\n");
    std::int32_t number = askNumber();
    while (number > kMaxPivot || number < 1) {
        Say("Pivot number out of bounds.\n");
        number = askNumber();
    }
    return MakeTagName({TagKind::Pivot, number, 0, designation});
}

} // namespace

// ---- the tagging dialogue ----------------------------------------------------------------------

std::optional<std::string> ConsoleNamer::Name(std::uint32_t, const Vertex& point) {
    Say("The following point is unused: %f, %f, %f\n", static_cast<double>(point.x),
        static_cast<double>(point.y), static_cast<double>(point.z));
    Say("Do you wish to assign it a value?\n");
    if (askNumber() != 1) return std::nullopt;
    Say("Choose one.\n");
    Say("1.  Hardpoint\n");
    Say("2.  Damagepoint\n");
    Say("3.  Pivotpoint\n");
    switch (askNumber()) {
    case 1:
        return hardpoint();
    case 2:
        return damagePoint();
    case 3:
        return pivot();
    default:
        SayError("Error.\n");
        return std::nullopt;
    }
}

std::optional<std::string> ConsoleNamer::damagePoint() {
    for (;;) {
        Say("What shield quadrant is the damage point located in?\n");
        for (const char* line : kQuadrantLines)
            Say("%s", line);
        Say("9 - Skip Point\n");
        std::int32_t quadrant = askNumber();
        if (quadrant >= 1 && quadrant <= kShieldQuadrants) {
            if (auto name = NextDamagePointName(counters_, quadrant)) return name;
            Say("Shield quadrant already has three damagepoints assigned to it.\n");
            Say("Please select again.\n");
            continue;
        }
        if (quadrant == kSkipQuadrant) {
            Say("Skipping point.\n");
            return std::nullopt;
        }
        SayError("Error.\n"); // and the quadrant question again
    }
}

// ---- the menu jobs: the file names, then the job bodies ----------------------------------------

void ExitProgram() {
    Say("Exiting Program.");
    throw ProgramMustEnd{1};
}

std::int32_t ReadMenuChoice(const char* const lines[], int count) {
    for (int i = 0; i < count; ++i)
        Say("%s", lines[i]);
    std::int32_t choice = 0;
    if (!ReadInt(choice)) choice = 0; // a typo is an invalid selection, not the last job again
    return choice;
}

void ModToLwoJob(Session& session, Edition edition) {
    Say("Enter name of MOD file to be converted? (Do not include extension)\n");
    std::string base = ReadWord();
    ModToLwo(session, edition, {base + ".mod", base, formats::LightWave(), std::nullopt});
}

void ImportJob(Session& session, Edition edition) {
    Say("Enter name of LWO file to import into MOD file. (Do not include extension)\n");
    std::string lwoName = ReadWord() + ".lwo";
    Import(session, edition, {lwoName, formats::LightWave(), std::nullopt});
}

void CreateNewModelJob(Session& session) {
    Say("Enter name of LWO file to convert: (Do not include extension)\n");
    std::string base = ReadWord();
    ConsoleNamer dialogue;
    CreateNewModel(session,
                   {base + ".lwo", formats::LightWave(), base + ".mod", std::nullopt, &dialogue});
}

} // namespace kw
