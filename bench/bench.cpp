// Benchmarks of every job on the largest models the formats hold, against the floors that
// no converter can beat: copying the same bytes with cp, and the best floor (kwfloor, beside
// this program: the inputs mapped, each output built in memory, one write, fsync, rename).
//   kwbench KEELWRIGHT KEELWRIGHT_EARLY [RUNS]
//
// Each job runs RUNS times after a warm-up, in turn with its floors; the table gives the
// median wall time with the spread of the runs (fastest to slowest), the copy floor measured
// the same way, their ratio, the largest resident set of any run, the bytes of the files the
// job reads and writes, and the memory ratio: the peak less the cost of an idle process,
// over those bytes. A second floor also syncs the copies of the files that the job writes, as the
// programs sync each file they write before it takes its name: cp hands the bytes over
// inside the system and leaves them unwritten.
//
// Two ships are measured: the builders' band, whose coordinates are small whole numbers, and
// one of random coordinates within a ship's bounds at a float's full precision, as a
// modeller writes them, whose OBJ numbers and picture paths are as long as a real ship's.
#include "support/builders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kwtest;

namespace {

std::string folder;

void writeFile(const std::string& name, const Bytes& b) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

long long fileSize(const std::string& name) {
    struct stat st {};
    return stat((folder + "/" + name).c_str(), &st) == 0 ? st.st_size : 0;
}

struct Sample {
    double seconds;
    long peakKb;
};

// Runs argv in the folder with input on standard input and output discarded.
Sample run(const std::vector<std::string>& args, const std::string& input) {
    std::string inPath = folder + "/.stdin";
    std::ofstream(inPath, std::ios::binary) << input;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The menus end with status 1 (Exit); a command ends with 0.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 1 && WEXITSTATUS(status) != 0)) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

struct Measure {
    double median, fastest, slowest;
    long peakKb;
};

int runs = 5;

// Runs each step runs times after a warm-up, the steps taking turns run by run: a job and its
// floors meet a change in the machine's pace alike, so that their ratio holds through it.
std::vector<Measure> measureInTurn(const std::vector<std::function<Sample()>>& steps) {
    for (const auto& step : steps)
        step(); // warm-up
    std::vector<std::vector<double>> times(steps.size());
    std::vector<long> peaks(steps.size(), 0);
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < steps.size(); ++k) {
            Sample s = steps[k]();
            times[k].push_back(s.seconds);
            peaks[k] = std::max(peaks[k], s.peakKb);
        }
    }
    std::vector<Measure> measures;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        std::sort(times[k].begin(), times[k].end());
        measures.push_back(
            {times[k][times[k].size() / 2], times[k].front(), times[k].back(), peaks[k]});
    }
    return measures;
}

Measure measure(const std::function<Sample()>& once) {
    return measureInTurn({once})[0];
}

// Copies each named file to a new name: the bytes a job reads and writes, moved by cp.
// With synced, the copies of the files from the reads-th on are synced too, by one sync.
Sample copyFloor(const std::vector<std::string>& files, std::size_t reads, bool synced) {
    Sample total{0, 0};
    std::vector<std::string> sync = {"sync"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        Sample s = run({"cp", files[i], files[i] + ".copy"}, "");
        total.seconds += s.seconds;
        total.peakKb = std::max(total.peakKb, s.peakKb);
        if (i >= reads) sync.push_back(files[i] + ".copy");
    }
    if (synced && sync.size() > 1) total.seconds += run(sync, "").seconds;
    return total;
}

// A job: its command line and console answers, and the files it reads and writes (the
// files of the copy floor): the first reads of them it only reads.
struct Job {
    std::string name, model;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> files;
    std::size_t reads = 1;
};

Measure idle;
std::string floorProgram; // kwfloor

// The best floor of the job's files: the first reads of them read, the others written.
Sample bestFloor(const std::vector<std::string>& files, std::size_t reads) {
    std::vector<std::string> args = {floorProgram, std::to_string(reads)};
    args.insert(args.end(), files.begin(), files.end());
    return run(args, "");
}

std::string ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds * 1e3);
    return text;
}

// Runs the job and its floor and prints the row; returns the job's median.
double bench(const Job& job) {
    // A child's peak memory starts from what the harness holds when it forks: give the
    // builders' memory back first.
    malloc_trim(0);
    const std::vector<Measure> measured =
        measureInTurn({[&] { return run(job.args, job.input); },
                       [&] { return copyFloor(job.files, job.reads, false); },
                       [&] { return copyFloor(job.files, job.reads, true); },
                       [&] { return bestFloor(job.files, job.reads); }});
    const Measure &m = measured[0], &floor = measured[1], &synced = measured[2],
                  &best = measured[3];
    long long touched = 0;
    for (const auto& f : job.files)
        touched += fileSize(f);
    double peakMb = m.peakKb / 1024.0, idleMb = idle.peakKb / 1024.0,
           touchedMb = double(touched) / 1048576.0;
    std::printf(
        "| %s | %s | %s ms | %s to %s ms | %s ms | %.2f | %s ms | %.2f | %s ms | %.2f | %.1f MB | "
        "%.1f MB | %.2f |\n",
        job.name.c_str(), job.model.c_str(), ms(m.median).c_str(), ms(m.fastest).c_str(),
        ms(m.slowest).c_str(), ms(floor.median).c_str(), m.median / floor.median,
        ms(synced.median).c_str(), m.median / synced.median, ms(best.median).c_str(),
        m.median / best.median, peakMb, touchedMb, (peakMb - idleMb) / touchedMb);
    std::fflush(stdout);
    return m.median;
}

// OBJ files made to be slow for a reader that is not linear in them: one library named on
// every line, and many materials in the library and in the file.
void writeCraftedObj(const std::string& name, int mtllibLines, int newmtl, int usemtl,
                     std::size_t libraryBytes) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n", mtl;
    for (int i = 0; i < mtllibLines; ++i)
        obj += "mtllib " + name + ".mtl\n";
    for (int i = 0; i < usemtl; ++i)
        obj += "usemtl m" + std::to_string(i * 3) + "\nf 1 2 3\n";
    for (int i = 0; i < newmtl || mtl.size() < libraryBytes; ++i)
        mtl += "newmtl m" + std::to_string(i) + "\nKd 0.5 0.5 0.5\n";
    writeFile(name + ".obj", Bytes(obj.begin(), obj.end()));
    writeFile(name + ".mtl", Bytes(mtl.begin(), mtl.end()));
}

// n points at random within a ship's bounds (40 wide, 16 high, 90 long, inside the radius
// of 50 that the jobs give), each coordinate at a float's full precision, and n triangles over
// them as BandLwo has, each corner's texture coordinates following its point.
Bytes RandomLwo(int n) {
    std::mt19937 random(39);
    std::uniform_real_distribution<float> x(-20.0f, 20.0f), y(-8.0f, 8.0f), z(-45.0f, 45.0f);
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) {
        const float px = x(random), py = y(random);
        pts.push_back({px, py, z(random)});
    }
    return TrianglesLwo(pts, [](const Point& p) {
        return std::pair<float, float>{(p[0] + 20.0f) / 40.0f, (p[2] + 45.0f) / 90.0f};
    });
}

// Every job but Create New Model on one ship of 65535 points and triangles: the ship's .lwo
// is STEM.lwo, and the model Create New Model made of it STEM.mod. said follows each row's
// model.
void benchShip(const std::string& keelwright, const std::string& early, const std::string& stem,
               const std::string& said) {
    const std::string s = stem, s1 = stem + "1", triangles = "65535 triangles" + said,
                      points = "one mesh of 65535 points" + said;
    // Import its points back into the model that Create New Model made, write it out again, and
    // make the earlier edition's model of it.
    bench({"Import",
           triangles,
           {keelwright},
           "2\n" + s + "\n" + s + "\n4\n",
           {s + ".lwo", s + ".mod"}});
    bench({"MOD to LWO", points, {keelwright}, "1\n" + s + "\n0\n4\n", {s + ".mod", s1 + ".lwo"}});
    // The same jobs as commands, and the OBJ way with the same model: out, in again as a new
    // model, and imported.
    bench({"create (command)",
           triangles,
           {keelwright, "create", "--radius", "50", s + ".lwo"},
           "",
           {s + ".lwo", s + ".mod"}});
    bench({"import (command)",
           triangles,
           {keelwright, "import", s + ".lwo", s + ".mod"},
           "",
           {s + ".lwo", s + ".mod"}});
    bench({"export (command)",
           points,
           {keelwright, "export", s + ".mod"},
           "",
           {s + ".mod", s1 + ".lwo"}});
    bench({"export --format obj",
           points,
           {keelwright, "export", "--format", "obj", s + ".mod"},
           "",
           {s + ".mod", s1 + ".obj", s1 + ".mtl"}});
    bench({"create from OBJ",
           triangles,
           {keelwright, "create", "--radius", "50", "-o", s + "-fromobj.mod", s1 + ".obj"},
           "",
           {s1 + ".obj", s1 + ".mtl", s + "-fromobj.mod"},
           2});
    bench({"import from OBJ",
           triangles,
           {keelwright, "import", s1 + ".obj", s + ".mod"},
           "",
           {s1 + ".obj", s1 + ".mtl", s + ".mod"},
           2});
    // The glTF way with the same model: both forms out, each in again as a new model, and
    // the binary one imported.
    bench({"export --format gltf",
           points,
           {keelwright, "export", "--format", "gltf", s + ".mod"},
           "",
           {s + ".mod", s1 + ".gltf", s1 + ".bin"}});
    bench({"export --format glb",
           points,
           {keelwright, "export", "--format", "glb", s + ".mod"},
           "",
           {s + ".mod", s1 + ".glb"}});
    bench({"create from .gltf",
           triangles,
           {keelwright, "create", "--radius", "50", "-o", s + "-fromgltf.mod", s1 + ".gltf"},
           "",
           {s1 + ".gltf", s1 + ".bin", s + "-fromgltf.mod"},
           2});
    bench({"create from .glb",
           triangles,
           {keelwright, "create", "--radius", "50", "-o", s + "-fromglb.mod", s1 + ".glb"},
           "",
           {s1 + ".glb", s + "-fromglb.mod"}});
    bench({"import from .glb",
           triangles,
           {keelwright, "import", s1 + ".glb", s + ".mod"},
           "",
           {s1 + ".glb", s + ".mod"}});
    // What info and check read of each kind of file: the whole of it, and for an OBJ its MTL.
    const struct {
        const char* kind;
        std::vector<std::string> files;
    } examined[] = {{".mod", {s + ".mod"}},
                    {".lwo", {s + ".lwo"}},
                    {".obj", {s1 + ".obj", s1 + ".mtl"}},
                    {".glb", {s1 + ".glb"}}};
    for (const char* command : {"info", "check"}) {
        for (const auto& e : examined)
            bench({std::string(command) + " " + e.kind,
                   e.kind == std::string(".mod") ? points : triangles,
                   {keelwright, command, e.files[0]},
                   "",
                   e.files,
                   e.files.size()});
    }
    // The picture of each kind: the whole file read, three views of every polygon written.
    bench(
        {"render .mod", points, {keelwright, "render", s + ".mod"}, "", {s + ".mod", s + ".svg"}});
    bench({"render .lwo",
           triangles,
           {keelwright, "render", "-o", s + "-lwo.svg", s + ".lwo"},
           "",
           {s + ".lwo", s + "-lwo.svg"}});
    bench({"render .obj",
           triangles,
           {keelwright, "render", s1 + ".obj"},
           "",
           {s1 + ".obj", s1 + ".mtl", s1 + ".svg"},
           2});
    bench({"render .glb",
           triangles,
           {keelwright, "render", "-o", s1 + "-glb.svg", s1 + ".glb"},
           "",
           {s1 + ".glb", s1 + "-glb.svg"}});
    bench({"Generate from LWO",
           triangles,
           {early},
           "1\n" + s + "\n50\n4\n",
           {s + ".lwo", s + ".mod"}});
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kwbench KEELWRIGHT KEELWRIGHT_EARLY [RUNS]\n");
        return 2;
    }
    auto absolute = [](const char* path) {
        char* full = realpath(path, nullptr);
        std::string result = full ? full : path;
        std::free(full);
        return result;
    };
    const std::string keelwright = absolute(argv[1]), early = absolute(argv[2]);
    const std::string self = absolute("/proc/self/exe");
    floorProgram = self.substr(0, self.rfind('/') + 1) + "kwfloor";
    runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    char pattern[] = "/tmp/kwbench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;

    idle = measure([&] { return run({"true"}, ""); });
    Measure idleKeelwright = measure([&] { return run({keelwright}, "4\n"); });
    std::printf("A process that does nothing, started the same way: %s ms, %.1f MB "
                "(keelwright started and ended at its menu: %s ms, %.1f MB).\n\n",
                ms(idle.median).c_str(), idle.peakKb / 1024.0, ms(idleKeelwright.median).c_str(),
                idleKeelwright.peakKb / 1024.0);
    std::printf(
        "| job | model | median | spread | copy floor | ratio | floor with sync | ratio | best floor | "
        "ratio | peak memory | files touched | memory ratio |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");

    // Create New Model at each size of both ships, then every job on the full ones.
    const int full = kMaxModelItems;
    const int fractions[4] = {16, 4, 2, 1};
    const struct {
        const char* stem;
        std::string said;
        Bytes (*make)(int);
    } ships[] = {{"big", "", [](int n) { return BandLwo(n); }},
                 {"rnd", ", random floats", RandomLwo}};
    double createTime[2][4] = {};
    for (int ship = 0; ship < 2; ++ship) {
        const std::string s = ships[ship].stem;
        for (int k = 0; k < 4; ++k) {
            int n = full / fractions[k];
            std::string model =
                (fractions[k] == 1 ? "65535 triangles" : "1/" + std::to_string(fractions[k])) +
                ships[ship].said;
            writeFile(s + ".lwo", ships[ship].make(n));
            createTime[ship][k] = bench({"Create New Model",
                                         model,
                                         {keelwright},
                                         "3\n" + s + "\n50\n4\n",
                                         {s + ".lwo", s + ".mod"}});
        }
    }
    for (const auto& ship : ships)
        benchShip(keelwright, early, ship.stem, ship.said);

    // Crafted OBJ files: each is read in time linear in its bytes, as a plain file is.
    const struct {
        const char* model;
        int mtllibLines, newmtl, usemtl;
        std::size_t libraryBytes;
    } crafted[] = {{"20,000 mtllib lines, a 1 MB library", 20000, 0, 1, std::size_t{1} << 20},
                   {"40,000 newmtl, 10,000 usemtl", 1, 40000, 10000, 0},
                   {"200,000 newmtl, 60,000 usemtl", 1, 200000, 60000, 0}};
    for (const auto& c : crafted) {
        writeCraftedObj("crafted", c.mtllibLines, c.newmtl, c.usemtl, c.libraryBytes);
        bench({"check crafted .obj",
               c.model,
               {keelwright, "check", "crafted.obj"},
               "",
               {"crafted.obj", "crafted.mtl"},
               2});
    }
    {
        ModSpec layout;
        layout.meshes = {FanMesh(5461, 0.0f), FanMesh(5461, 1.0f), FanMesh(5461, 2.0f)};
        writeFile("three.mod", BuildMod(layout));
    }
    bench({"MOD to LWO",
           "three meshes of 5461 points",
           {keelwright},
           "1\nthree\n0\n4\n",
           {"three.mod", "three1.lwo", "three2.lwo", "three3.lwo"}});

    for (int ship = 0; ship < 2; ++ship) {
        const double* t = createTime[ship];
        std::printf("\nCreate New Model%s, growth with size: 1/16 %s ms, 1/4 %s ms, 1/2 %s ms, "
                    "full %s ms; 16x the polygons cost %.1fx the time.\n",
                    ships[ship].said.c_str(), ms(t[0]).c_str(), ms(t[1]).c_str(), ms(t[2]).c_str(),
                    ms(t[3]).c_str(), t[3] / t[0]);
    }
    // KW_BENCH_KEEP keeps the inputs and outputs, for a profiler to run the jobs on.
    if (std::getenv("KW_BENCH_KEEP")) {
        std::fprintf(stderr, "kwbench: the files are in %s\n", folder.c_str());
        return 0;
    }
    std::string cleanup = "rm -rf " + folder;
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
