// Benchmarks of every job on the largest models the formats hold, against the floor that
// no converter can beat: copying the same bytes with cp.
//   kwbench KEELWRIGHT KEELWRIGHT_EARLY [RUNS]
#include "support/builders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <functional>
#include <fstream>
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
    struct stat st{};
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
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 1 && WEXITSTATUS(status) != 0)) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

struct Measure {
    double median;
    long peakKb;
};

Measure measure(int runs, const std::function<Sample()>& once) {
    once(); // warm-up
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        Sample s = once();
        times.push_back(s.seconds);
        peak = std::max(peak, s.peakKb);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak};
}

// Copies each named file to a new name: the bytes a job reads and writes, moved by cp.
Sample copyFloor(const std::vector<std::string>& files) {
    Sample total{0, 0};
    for (const auto& f : files) {
        Sample s = run({"cp", f, f + ".copy"}, "");
        total.seconds += s.seconds;
        total.peakKb = std::max(total.peakKb, s.peakKb);
    }
    return total;
}

// n points on a band, n triangles over them, two textured surfaces, a UV record each whose
// coordinates follow the points, as a modeller's unwrap gives them.
Bytes bigLwo(int n) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) pts.push_back({float(i % 256), float(i / 256), float((i * 7) % 13)});
    std::vector<LwoPoly> polys;
    std::vector<UVRecord> uv;
    for (int i = 0; i < n; ++i) {
        polys.push_back({{std::uint16_t(i), std::uint16_t((i + 1) % n), std::uint16_t((i + 2) % n)},
                         std::uint16_t(1 + i % 2)});
        UVRecord r{std::uint16_t(i), {}};
        for (int k = 0; k < 3; ++k) r.uv.push_back({pts[std::size_t((i + k) % n)][0] / 255.0f, pts[std::size_t((i + k) % n)][1] / 255.0f});
        uv.push_back(r);
    }
    LwoBuilder b;
    b.points(pts).surfaces({"hull", "deck"}).polygons(polys);
    b.surf("hull", {1, 2, 3, 0}, 4).surf("deck", {4, 5, 6, 0}, 0);
    b.uvcv(uv).uvim({"C:\\maps\\hull.tga", "C:\\maps\\deck.tga"});
    return b.finish();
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
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    char pattern[] = "/tmp/kwbench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;

    Measure idle = measure(runs, [&] { return run({"true"}, ""); });
    std::printf("A process that does nothing, started the same way: %.1f ms, %.1f MB.\n\n", idle.median * 1e3,
                idle.peakKb / 1024.0);
    std::printf("| job | model | median | copy floor | ratio | peak memory | files touched | memory ratio |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    auto row = [](const char* job, const std::string& model, const Measure& m, const Measure& floor,
                  long long touched) {
        std::printf("| %s | %s | %.1f ms | %.1f ms | %.2f | %.1f MB | %.1f MB | %.2f |\n", job, model.c_str(),
                    m.median * 1e3, floor.median * 1e3, m.median / floor.median, m.peakKb / 1024.0,
                    double(touched) / 1048576.0, m.peakKb * 1024.0 / double(touched));
    };

    const int full = 65535;
    double createTime[4] = {};
    const int fractions[4] = {16, 4, 2, 1};
    for (int k = 0; k < 4; ++k) {
        int n = full / fractions[k];
        std::string model = fractions[k] == 1 ? "65535 triangles" : "1/" + std::to_string(fractions[k]);
        writeFile("big.lwo", bigLwo(n));
        // A child's peak memory starts from what the harness holds when it forks: give the
        // builders' memory back first.
        malloc_trim(0);
        Measure create = measure(runs, [&] { return run({keelwright}, "3\nbig\n50\n4\n"); });
        createTime[k] = create.median;
        long long lwoBytes = fileSize("big.lwo"), modBytes = fileSize("big.mod");
        Measure floor = measure(runs, [&] { return copyFloor({"big.lwo", "big.mod"}); });
        row("Create New Model", model, create, floor, lwoBytes + modBytes);
        if (fractions[k] != 1) continue;

        // Import the same points back into the model just made.
        Measure import = measure(runs, [&] { return run({keelwright}, "2\nbig\nbig\n4\n"); });
        row("Import", model, import, floor, lwoBytes + modBytes);

        Measure exportOne = measure(runs, [&] { return run({keelwright}, "1\nbig\n0\n4\n"); });
        Measure floorOne = measure(runs, [&] { return copyFloor({"big.mod", "big1.lwo"}); });
        row("MOD to LWO", "one mesh of 65535 points", exportOne, floorOne, modBytes + fileSize("big1.lwo"));

        // The OBJ way with the same model: out, in again as a new model, and imported.
        Measure toObj = measure(runs, [&] { return run({keelwright, "export", "--format", "obj", "big.mod"}, ""); });
        const long long objBytes = fileSize("big1.obj") + fileSize("big1.mtl");
        Measure floorToObj = measure(runs, [&] { return copyFloor({"big.mod", "big1.obj", "big1.mtl"}); });
        row("MOD to OBJ", "one mesh of 65535 points", toObj, floorToObj, modBytes + objBytes);
        Measure fromObj = measure(runs, [&] {
            return run({keelwright, "create", "--radius", "50", "-o", "fromobj.mod", "big1.obj"}, "");
        });
        Measure floorFromObj = measure(runs, [&] { return copyFloor({"big1.obj", "big1.mtl", "fromobj.mod"}); });
        row("Create from OBJ", model, fromObj, floorFromObj, objBytes + fileSize("fromobj.mod"));
        Measure importObj = measure(runs, [&] { return run({keelwright, "import", "big1.obj", "big.mod"}, ""); });
        Measure floorImportObj = measure(runs, [&] { return copyFloor({"big1.obj", "big1.mtl", "big.mod"}); });
        row("Import OBJ", model, importObj, floorImportObj, objBytes + modBytes);

        Measure generate = measure(runs, [&] { return run({early}, "1\nbig\n50\n4\n"); });
        row("Generate from LWO", model, generate, floor, lwoBytes + fileSize("big.mod"));
    }

    {
        ModSpec layout;
        layout.meshes = {FanMesh(5461, 0.0f), FanMesh(5461, 1.0f), FanMesh(5461, 2.0f)};
        writeFile("three.mod", BuildMod(layout));
    }
    malloc_trim(0);
    Measure exportThree = measure(runs, [&] { return run({keelwright}, "1\nthree\n0\n4\n"); });
    Measure floorThree = measure(runs, [&] { return copyFloor({"three.mod", "three1.lwo", "three2.lwo", "three3.lwo"}); });
    row("MOD to LWO", "three meshes of 5461 points", exportThree, floorThree,
        fileSize("three.mod") + fileSize("three1.lwo") + fileSize("three2.lwo") + fileSize("three3.lwo"));

    std::printf("\nCreate New Model, growth with size: 1/16 %.1f ms, 1/4 %.1f ms, 1/2 %.1f ms, full %.1f ms;"
                " 16x the polygons cost %.1fx the time.\n",
                createTime[0] * 1e3, createTime[1] * 1e3, createTime[2] * 1e3, createTime[3] * 1e3,
                createTime[3] / createTime[0]);
    std::string cleanup = "rm -rf " + folder;
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
