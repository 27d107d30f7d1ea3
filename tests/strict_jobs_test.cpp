// The job bodies as the command line runs them, in one process over every length of a
// small model and object: a job either writes nothing and fails, or completes with files
// that check passes.
#include "jobs/jobs.h"
#include "examine/examine.h"
#include "fileio/console.h"
#include "fileio/fileio.h"
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

using namespace kwtest;

namespace {

void quiet(kw::Severity, const char*, std::size_t) {}

// Messages go nowhere and an ending of the program ends only the job, as on the command line.
class CommandLineScope {
  public:
    CommandLineScope() { kw::SetMessageSink(quiet); }
    ~CommandLineScope() { kw::SetMessageSink(nullptr); }
};

template <class Job> kw::JobResult run(Job job) {
    try {
        return job();
    } catch (const kw::ProgramMustEnd&) {
        return {};
    }
}

bool checkPasses(const std::string& path) {
    kw::FilePtr f = kw::OpenInputFile(path, kw::Share::Read);
    if (!f) return false;
    kw::examine::Findings found = kw::examine::Examine(kw::examine::Format::Mod, *f);
    for (const auto& p : found.problems)
        ADD_FAILURE() << kw::examine::ProblemLine(path, p);
    return found.problems.empty();
}

} // namespace

TEST(StrictJobs, ExportOfEveryCutWritesNothing) {
    ModSpec layout;
    layout.materials = {{3, {1, 2, 3, 0}, 1}};
    layout.strings = {"hull"};
    layout.meshes = {FanMesh(5)};
    const Bytes mod = BuildMod(layout);
    CommandLineScope scope;
    for (kw::SourceFormat format : {kw::formats::Named("lwo"), kw::formats::Named("obj")}) {
        for (std::size_t n = 0; n <= mod.size(); ++n) {
            TempDir dir;
            dir.write("m.mod", Bytes(mod.begin(), mod.begin() + std::ptrdiff_t(n)));
            kw::ModToLwoParams params{dir.file("m.mod"), dir.file("m"), format, 0, {true, false}};
            kw::Session session;
            kw::JobResult r =
                run([&] { return kw::ModToLwo(session, kw::Edition::Current, params); });
            if (n < mod.size()) {
                EXPECT_FALSE(r.completed) << n;
                EXPECT_TRUE(r.written.empty()) << n;
                EXPECT_EQ(dir.files().size(), 1u) << n;
            } else {
                EXPECT_TRUE(r.completed);
                EXPECT_EQ(r.written.size(), format->companion != nullptr ? 2u : 1u);
            }
        }
    }
}

TEST(StrictJobs, CreateFromEveryCutObjectWritesNothing) {
    const Bytes lwo = TriangleWithUnused(2, 1.0f);
    CommandLineScope scope;
    for (std::size_t n = 0; n <= lwo.size(); ++n) {
        TempDir dir;
        dir.write("s.lwo", Bytes(lwo.begin(), lwo.begin() + std::ptrdiff_t(n)));
        kw::CreateParams params{dir.file("s.lwo"), kw::formats::LightWave(),
                                dir.file("s.mod"), 5.0f,
                                nullptr,           {true, false}};
        kw::Session session;
        kw::JobResult r = run([&] { return kw::CreateNewModel(session, params); });
        if (n < lwo.size()) {
            EXPECT_FALSE(r.completed) << n;
            EXPECT_FALSE(dir.exists("s.mod")) << n;
        } else {
            ASSERT_TRUE(r.completed);
            EXPECT_TRUE(checkPasses(dir.file("s.mod")));
        }
    }
}
