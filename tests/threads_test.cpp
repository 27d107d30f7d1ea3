// Readings on several threads at once. Each reading keeps to the working model and the report
// its caller gives it, so that files read together give what each gives alone, and each
// report hears only its own reading. A program of its own, so that CI builds it alone under
// ThreadSanitizer.
#include "fileio/fileio.h"
#include "keelwright/keelwright.h"
#include "lwofile/lwofile.h"
#include "objfile/objfile.h"
#include "support/builders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace kwtest;

namespace {

// Every diagnostic a report hears, its severity before its message.
class Transcript : public kw::Listener {
  public:
    void Heard(const kw::Diagnostic& d) override {
        lines.push_back(std::to_string(static_cast<int>(d.severity)) + " " + d.message);
    }
    std::vector<std::string> lines;
};

// What one reading gave.
struct Reading {
    bool read = false;
    std::uint32_t points = 0, polygons = 0, surfaces = 0;
    std::vector<float> coordinates; // x, y, z of each point
    std::vector<int> corners;       // each polygon's corner count, corners and surface
    std::vector<std::string> said;
    bool operator==(const Reading&) const = default;
};

enum class Kind { Lwo, Obj };

// Reads the file through the file layer and the reading the jobs use.
Reading readFile(const std::string& path, Kind kind) {
    Transcript heard;
    kw::Report report(&heard);
    kw::WorkingModel wm;
    kw::ModelInfo info;
    Reading r;
    kw::FilePtr f =
        kw::OpenInputFile(report, path, kw::Share::Read,
                          kind == Kind::Lwo ? kw::InputAccess::AsIfWritten : kw::InputAccess::Read);
    if (f) {
        if (kind == Kind::Lwo) {
            r.read = kw::ReadLWO(report, wm, *f, info);
        } else {
            const kw::OBJReading reading = kw::ReadOBJ(report, *f, {kw::Keep::Model});
            kw::TellOBJ(report, reading, *f);
            r.read = !reading.refused() && kw::LoadOBJModel(report, wm, reading, *f, info);
        }
        kw::CommitFiles(report, {f.get()});
    }
    r.points = info.nVertices;
    r.polygons = info.nPolys;
    r.surfaces = info.nSurfaces;
    for (const kw::Vertex& v : wm.pvertices)
        r.coordinates.insert(r.coordinates.end(), {v.x, v.y, v.z});
    for (std::size_t p = 0; p < wm.ppolys.size(); ++p) {
        const kw::PolyRecord poly = wm.ppolys[p];
        r.corners.push_back(poly.cornerCount());
        for (int k = 1; k <= poly.cornerCount(); ++k)
            r.corners.push_back(poly.corner(k));
        r.corners.push_back(poly.surface());
    }
    r.said = heard.lines;
    return r;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

TEST(Threads, ReadingsAtOnceGiveWhatEachGivesAlone) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("kw-threads-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    std::filesystem::create_directories(dir);
    writeFile(dir / "band.lwo", BandLwo(3000));
    writeFile(dir / "cube.lwo", EveryChunkLwo());
    // An OBJ's reading opens its material library itself, on the reading's thread.
    writeFile(dir / "ship.obj", text("mtllib ship.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                                     "usemtl hull\nf 1 2 3\nusemtl deck\nf 1 3 4\n"));
    writeFile(dir / "ship.mtl", text("newmtl hull\nKd 0.2 0.4 0.6\nnewmtl deck\nKd 1 0 0\n"));
    const std::vector<std::pair<std::string, Kind>> files = {
        {(dir / "band.lwo").string(), Kind::Lwo},
        {(dir / "cube.lwo").string(), Kind::Lwo},
        {(dir / "ship.obj").string(), Kind::Obj},
    };

    std::vector<Reading> alone;
    for (const auto& [path, kind] : files) {
        alone.push_back(readFile(path, kind));
        EXPECT_TRUE(alone.back().read) << path;
        EXPECT_FALSE(alone.back().said.empty()) << path; // its progress at least
    }
    EXPECT_EQ(alone[0].points, 3000u);
    EXPECT_EQ(alone[1].points, 9u);
    EXPECT_EQ(alone[2].points, 4u);
    EXPECT_EQ(alone[2].surfaces, 2u);

    constexpr int kRounds = 25;
    std::vector<std::vector<Reading>> together(files.size());
    std::latch start(static_cast<std::ptrdiff_t>(files.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < files.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int k = 0; k < kRounds; ++k)
                together[i].push_back(readFile(files[i].first, files[i].second));
        });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < files.size(); ++i)
        for (int k = 0; k < kRounds; ++k)
            EXPECT_TRUE(together[i][std::size_t(k)] == alone[i])
                << files[i].first << " round " << k;
    std::filesystem::remove_all(dir);
}

// Two conversions at once through the library's calls: each new model, exported and read back,
// is what the same conversion makes alone.
TEST(Threads, ConversionsAtOnceMakeWhatEachMakesAlone) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("kw-convert-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    std::filesystem::create_directories(dir);
    writeFile(dir / "band.lwo", BandLwo(2000));
    writeFile(dir / "ship.obj", text("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n"));
    const std::vector<std::string> sources = {(dir / "band.lwo").string(),
                                              (dir / "ship.obj").string()};

    // Creates a model of source named out, exports it as glTF and reads the export back.
    auto convert = [&](const std::string& source, const std::string& out) {
        Transcript heard;
        kw::Report report(&heard);
        kw::CreateOptions create;
        create.radius = 20;
        create.out = out + ".mod";
        const kw::JobResult made = kw::CreateMod(report, source, create);
        kw::ExportOptions options;
        options.format = "glb";
        const kw::JobResult exported = kw::ExportMeshes(report, out + ".mod", options);
        // out ends in a digit: the mesh number comes after a '_'.
        std::optional<kw::Model> back = kw::ReadModel(report, out + "_1.glb");
        std::vector<float> coordinates;
        if (back)
            for (const kw::Vertex& v : back->meshes.at(0).points)
                coordinates.insert(coordinates.end(), {v.x, v.y, v.z});
        EXPECT_TRUE(made.completed && exported.completed && back) << source;
        EXPECT_EQ(report.Errors(), 0u) << source;
        return coordinates;
    };
    std::vector<std::vector<float>> alone;
    for (std::size_t i = 0; i < sources.size(); ++i)
        alone.push_back(convert(sources[i], (dir / ("alone" + std::to_string(i))).string()));
    EXPECT_EQ(alone[0].size(), 3u * 2000u);

    constexpr int kRounds = 6;
    std::vector<std::vector<std::vector<float>>> together(sources.size());
    std::latch start(static_cast<std::ptrdiff_t>(sources.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sources.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int k = 0; k < kRounds; ++k)
                together[i].push_back(
                    convert(sources[i],
                            (dir / ("t" + std::to_string(i) + "-" + std::to_string(k))).string()));
        });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < sources.size(); ++i)
        for (int k = 0; k < kRounds; ++k)
            EXPECT_EQ(together[i][std::size_t(k)], alone[i]) << sources[i] << " round " << k;
    std::filesystem::remove_all(dir);
}
