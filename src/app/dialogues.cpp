// What the menus ask: the file names of each job, the menu choice, and the names of a new
// model's unused points.
#include "app/app.h"

#include "fileio/platform.h"
#include "modfile/modformat.h"

namespace kw {

namespace {

// Lies outside the quadrants' own numbers, so the range test in damagePoint, which comes first,
// does not catch it.
constexpr int kSkipQuadrant = 9;

// The number in each text is its index plus one. damagePoint hands the typed number to
// NextDamagePointName unchanged, so a reordered list must keep texts and numbers matched.
const char* const kQuadrantLines[kShieldQuadrants] = {
    "1: Forward Shield\n", "2: Forward Right Shield\n", "3: Rear Right Shield\n",
    "4: Rear Shield\n",    "5: Rear Left Shield\n",     "6: Forward Left Shield\n",
};

} // namespace

// ---- the questions of the jobs -----------------------------------------------------------------

void ConsoleQuestions::OneSurface(std::int32_t& answer) {
    console_.report().Say("Enter '1' to extract model as one surface, '0' otherwise. (See "
                          "instructions for more details.)\n");
    console_.ReadInt(answer); // text that is not a number keeps the last answer
}

std::string ConsoleQuestions::ModName() {
    console_.report().Say("Enter name of MOD file to import to. (Do not include extension)\n");
    return console_.ReadWord();
}

float ConsoleQuestions::Radius() {
    Report& report = console_.report();
    float radius = 0.0f;
    // The loop is left only with a radius inside the bounds, both of them included, or by the
    // exception that ReadFloat lets through at the end of input.
    for (;;) {
        report.Say("Enter the radius surrounding the ship.(0-100)\n");
        if (!console_.ReadFloat(radius)) continue; // not a number: asked again, the line is gone
        // Every comparison with NaN is false: written as radius < kMinRadius, a typed "nan" would
        // pass both tests and be returned.
        if (!(radius >= mod::kMinRadius)) {        // NaN counts as too low
            report.Error("Error:  Zoom factor is to low.\n");
        } else if (radius > mod::kMaxRadius) {
            report.Error("Error: Zoom factor is to high.\n");
        } else {
            return radius;
        }
    }
}

// ---- the tagging dialogue ----------------------------------------------------------------------

// Reads a number; an answer that is not a number counts as 0, which no question accepts.
std::int32_t ConsoleNamer::askNumber() {
    std::int32_t answer = 0;
    if (!console_.ReadInt(answer)) answer = 0;
    return answer;
}

std::string ConsoleNamer::hardpoint(Report& report) {
    report.Say("Assign a hardpoint number between 1-25\n");
    std::int32_t number = askNumber();
    // A typo arrives as 0 and fails the same test as a number out of range. Answers of 26, "x" and
    // 5 print the out-of-bounds line twice and then give hardpoint 5.
    while (number > kMaxHardpoint || number < 1) {
        report.Say("Hardpoint out of bounds.\n");
        number = askNumber();
    }
    return MakeTagName({TagKind::Hardpoint, number, 0, {}});
}

std::string ConsoleNamer::pivot(Report& report) {
    report.Say("Enter max THREE letter designation of ship.\n");
    // The word ends at the first blank and the rest of the line stays buffered, so "ABC 3" answers
    // this question and the next one.
    std::string designation = console_.ReadWord();
    report.Say("Enter pivot point number between 1-9.\n");
    std::int32_t number = askNumber();
    while (number > kMaxPivot || number < 1) {
        report.Say("Pivot number out of bounds.\n");
        number = askNumber();
    }
    return MakeTagName({TagKind::Pivot, number, 0, designation});
}

// Gives a name only after a 1 here and a valid kind below; any other first answer, a typo
// included, leaves the point unnamed. The questions go to the report passed in, while the answers
// come from console_.
std::optional<std::string> ConsoleNamer::Name(Report& report, std::uint32_t, const Vertex& point) {
    report.Say("The following point is unused: %f, %f, %f\n", static_cast<double>(point.x),
               static_cast<double>(point.y), static_cast<double>(point.z));
    report.Say("Do you wish to assign it a value?\n");
    if (askNumber() != 1) return std::nullopt;
    report.Say("Choose one.\n");
    report.Say("1.  Hardpoint\n");
    report.Say("2.  Damagepoint\n");
    report.Say("3.  Pivotpoint\n");
    switch (askNumber()) {
    case 1:
        return hardpoint(report);
    case 2:
        return damagePoint(report);
    case 3:
        return pivot(report);
    default:
        // A wrong kind gives up on this point, whereas hardpoint, pivot and damagePoint ask again
        // after a wrong number.
        report.Error("Error.\n");
        return std::nullopt;
    }
}

std::optional<std::string> ConsoleNamer::damagePoint(Report& report) {
    for (;;) {
        report.Say("What shield quadrant is the damage point located in?\n");
        for (const char* line : kQuadrantLines)
            report.Say("%s", line);
        report.Say("9 - Skip Point\n");
        std::int32_t quadrant = askNumber();
        if (quadrant >= 1 && quadrant <= kShieldQuadrants) {
            // counters_ belongs to the namer, so the count of each quadrant carries over from one
            // point to the next. No name back means that the quadrant is full.
            if (auto name = NextDamagePointName(counters_, quadrant)) return name;
            report.Say("Shield quadrant already has three damagepoints assigned to it.\n");
            report.Say("Please select again.\n");
            // Without this, a full quadrant would run on into the error below, which is for
            // numbers that are no choice at all.
            continue;
        }
        if (quadrant == kSkipQuadrant) {
            report.Say("Skipping point.\n");
            return std::nullopt;
        }
        report.Error("Error.\n"); // and the quadrant question again
    }
}

// ---- the menu jobs: the file names, then the job bodies ----------------------------------------

void ExitProgram(Console& console) {
    console.report().Say("Exiting Program.");
    // Throwing instead of calling std::exit here lets the objects on the stack be destroyed.
    // RunMenu catches it and returns the status.
    throw ProgramMustEnd{1};
}

// The heading is lines[0], so a job's number is its index in lines and count - 1 is Exit Program.
// In RunMenu a 0 thus reaches the job callback, which refuses it as an invalid selection.
std::int32_t ReadMenuChoice(Console& console, const char* const lines[], int count) {
    Report& report = console.report();
    for (int i = 0; i < count; ++i)
        report.Say("%s", lines[i]);
    std::int32_t choice = 0;
    if (!console.ReadInt(choice))
        choice = 0; // a typo is an invalid selection, not the last job again
    return choice;
}

void ModToLwoJob(Console& console, Session& session, Edition edition) {
    console.report().Say("Enter name of MOD file to be converted? (Do not include extension)\n");
    std::string base = console.ReadWord();
    // params keeps only a pointer to ask, so ask must live until the job body returns.
    ConsoleQuestions ask(console);
    ModToLwoParams params{base + ".mod", base, formats::LightWave(), std::nullopt};
    params.ask = &ask;
    ModToLwo(console.report(), session, edition, params);
}

void ImportJob(Console& console, Session& session, Edition edition) {
    console.report().Say(
        "Enter name of LWO file to import into MOD file. (Do not include extension)\n");
    // The extension is added whatever was typed: "ship" gives ship.lwo, but "ship.lwo" gives
    // ship.lwo.lwo. The MOD file's name is not asked here; ModName can supply it through ask.
    std::string lwoName = console.ReadWord() + ".lwo";
    ConsoleQuestions ask(console);
    ImportParams params{lwoName, formats::LightWave(), std::nullopt};
    params.ask = &ask;
    Import(console.report(), session, edition, params);
}

void CreateNewModelJob(Console& console, Session& session) {
    console.report().Say("Enter name of LWO file to convert: (Do not include extension)\n");
    std::string base = console.ReadWord();
    // A new namer for each job starts the damage point counts afresh; one kept between jobs would
    // count the last model's points against this one.
    ConsoleNamer dialogue(console);
    ConsoleQuestions ask(console);
    // One answer gives both names: "ship" stands for ship.lwo and ship.mod. dialogue, like ask, is
    // held by pointer and must outlive the call.
    CreateParams params{base + ".lwo", formats::LightWave(), base + ".mod", std::nullopt,
                        &dialogue};
    params.ask = &ask;
    CreateNewModel(console.report(), session, params);
}

} // namespace kw
