// The job bodies as the command line runs them, in one process over every length of a
// small model and object: a job either writes nothing and fails, or completes with files
// that check passes.
#include "jobs/jobs.h"
#include "examine/examine.h"
#include "fileio/fileio.h"
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kwtest;

namespace {

// A job with a report of its own, heard by no one; an ending of the program fails only the
// job, as on the command line.
template <class Job> kw::JobResult run(Job job) {
    kw::Report report;
    kw::JobResult result = job(report);
    // The report is asked only once the job has returned. If the program would have ended there,
    // whatever the job returned is dropped for a default JobResult, and that is what the callers'
    // checks on completed and written then see.
    return report.MustEnd() ? kw::JobResult{} : result;
}

// Gives false both for a file that can't be opened and for one with problems. Each problem is also
// recorded as a non-fatal failure, so one run lists them all; a failed opening records none here
// and shows only through the caller's EXPECT_TRUE.
bool checkPasses(const std::string& path) {
    kw::Report report;
    kw::FilePtr f = kw::OpenInputFile(report, path, kw::Share::Read);
    if (!f) return false;
    kw::examine::Findings found = kw::formats::Named("mod")->examine(report, *f);
    for (const auto& p : found.problems)
        ADD_FAILURE() << kw::examine::ProblemLine(path, p);
    return found.problems.empty();
}

} // namespace

// The fixture comes to 524 bytes, so for each format lengths 0 to 523 are cuts that must fail.
// Length 524 is the whole model, which must succeed and so shows that the failures come from the
// cutting and not from the fixture or the parameters.
TEST(StrictJobs, ExportOfEveryCutWritesNothing) {
    ModSpec layout;
    layout.materials = {{3, {1, 2, 3, 0}, 1}};
    layout.strings = {"hull"};
    layout.meshes = {FanMesh(5)};
    const Bytes mod = BuildMod(layout);
    for (kw::SourceFormat format : {kw::formats::Named("lwo"), kw::formats::Named("obj")}) {
        for (std::size_t n = 0; n <= mod.size(); ++n) {
            // A new directory for each length, so that a file left by one run can't be counted in
            // the next.
            TempDir dir;
            dir.write("m.mod", Bytes(mod.begin(), mod.begin() + std::ptrdiff_t(n)));
            kw::ModToLwoParams params{dir.file("m.mod"), dir.file("m"), format, 0, {true, false}};
            kw::Session session;
            kw::JobResult r = run([&](kw::Report& report) {
                return kw::ModToLwo(report, session, kw::Edition::Current, params);
            });
            if (n < mod.size()) {
                EXPECT_FALSE(r.completed) << n;
                EXPECT_TRUE(r.written.empty()) << n;
                // The one file is the m.mod written above.
                EXPECT_EQ(dir.files().size(), 1u) << n;
            } else {
                EXPECT_TRUE(r.completed);
                // A format with a companion writes that file beside the object, hence two names.
                EXPECT_EQ(r.written.size(), format->companion != nullptr ? 2u : 1u);
            }
        }
    }
}

// Same scheme as the export above: the object is 162 bytes, of which lengths 0 to 161 must fail.
// The radius is given, so no run fails for want of that answer.
TEST(StrictJobs, CreateFromEveryCutObjectWritesNothing) {
    const Bytes lwo = TriangleWithUnused(2, 1.0f);
    for (std::size_t n = 0; n <= lwo.size(); ++n) {
        TempDir dir;
        dir.write("s.lwo", Bytes(lwo.begin(), lwo.begin() + std::ptrdiff_t(n)));
        kw::CreateParams params{dir.file("s.lwo"), kw::formats::LightWave(),
                                dir.file("s.mod"), 5.0f,
                                nullptr,           {true, false}};
        kw::Session session;
        kw::JobResult r =
            run([&](kw::Report& report) { return kw::CreateNewModel(report, session, params); });
        if (n < lwo.size()) {
            EXPECT_FALSE(r.completed) << n;
            EXPECT_FALSE(dir.exists("s.mod")) << n;
        } else {
            // Fatal, so that checkPasses runs only when the job says it has made the model.
            ASSERT_TRUE(r.completed);
            EXPECT_TRUE(checkPasses(dir.file("s.mod")));
        }
    }
}

// Without a questioner (the command line gives none) a job whose answer is absent fails with
// an error before it writes anything, where the menus would ask on the console.
TEST(StrictJobs, AnAbsentAnswerWithNoOneToAskFailsTheJob) {
    ModSpec layout;
    layout.materials = {{3, {1, 2, 3, 0}, 1}};
    layout.strings = {"hull"};
    layout.meshes = {FanMesh(5)};
    const Bytes mod = BuildMod(layout);
    const Bytes lwo = TriangleWithUnused(0, 1.0f);
    struct Case {
        // Used twice: as the trace label and as text that the job's error message must contain.
        // Rewording a question in the jobs means changing it here too.
        const char* what;
        std::function<kw::JobResult(kw::Report&, const TempDir&)> job;
    };
    // Each case stops its parameter list at the answer left as nullopt, so any members after it
    // keep their defaults. The input files are whole, which leaves the absent answer as the reason
    // to fail.
    const Case cases[] = {
        {"whether each mesh is one surface",
         [](kw::Report& report, const TempDir& dir) {
             kw::ModToLwoParams params{dir.file("m.mod"), dir.file("m"), kw::formats::LightWave(),
                                       std::nullopt};
             kw::Session session;
             return kw::ModToLwo(report, session, kw::Edition::Current, params);
         }},
        {"the .mod to import into",
         [](kw::Report& report, const TempDir& dir) {
             kw::ImportParams params{dir.file("s.lwo"), kw::formats::LightWave(), std::nullopt};
             kw::Session session;
             return kw::Import(report, session, kw::Edition::Current, params);
         }},
        {"the radius of the model",
         [](kw::Report& report, const TempDir& dir) {
             kw::CreateParams params{dir.file("s.lwo"), kw::formats::LightWave(),
                                     dir.file("new.mod"), std::nullopt};
             kw::Session session;
             return kw::CreateNewModel(report, session, params);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("m.mod", mod);
        dir.write("s.lwo", lwo);
        const auto before = dir.files();
        // The job is called directly and not through run(), which keeps its report to itself; the
        // checks below need to read it.
        kw::Report report;
        kw::JobResult r = c.job(report, dir);
        EXPECT_FALSE(r.completed);
        EXPECT_TRUE(r.written.empty());
        EXPECT_EQ(dir.files(), before);
        ASSERT_EQ(report.Errors(), 1u);
        EXPECT_NE(report.Kept().back().message.find(c.what), std::string::npos)
            << report.Kept().back().message;
        // The error must fail the job alone, without asking for the program to end.
        EXPECT_FALSE(report.MustEnd());
    }
}
