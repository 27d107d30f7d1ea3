// Damaged input: every job over every truncation of its fixture, and over single-byte
// changes, must end without a crash or a hang and leave the files it only reads as they were.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kwtest;

namespace {

Bytes threeMeshMod() {
    ModSpec layout;
    layout.materials = {{3, {1, 2, 3, 0}, 1}, {5, {4, 5, 6, 0}, 1}};
    layout.meshes = {FanMesh(4, 0.0f, 0), FanMesh(4, 1.0f, 1), FanMesh(5, 2.0f, 1)};
    return BuildMod(layout);
}

struct Outcome {
    bool ok = true;
    std::string why;
};

// Runs one job over damaged bytes written as name; the file must stay as it was.
Outcome runOver(Program program, const std::string& name, const Bytes& damaged, const std::string& input) {
    TempDir dir;
    dir.write(name, damaged);
    RunResult r = RunProgram(program, dir, input, 30);
    Outcome o;
    if (r.hung) o = {false, "hung"};
    else if (r.crashed) o = {false, "crashed"};
    else if (r.status != 1) o = {false, "exit status " + std::to_string(r.status)};
    else if (dir.read(name) != damaged) o = {false, "changed the file it reads"};
    if (!o.ok) o.why += "\n" + r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    return o;
}

// Every length and every byte by default; KW_ROBUSTNESS_STRIDE=n takes every n-th, for
// runs where each program start is slow (under an emulator).
std::size_t stride() {
    const char* env = std::getenv("KW_ROBUSTNESS_STRIDE");
    long n = env ? std::strtol(env, nullptr, 10) : 1;
    return n > 1 ? std::size_t(n) : 1;
}

std::string answers() {
    std::string s = "50\n";
    for (int i = 0; i < 20; ++i) s += "1\n2\n1\n";
    return s;
}

TEST(Robustness, ModToLwoOverEveryTruncation) {
    const Bytes mod = threeMeshMod();
    for (std::size_t len = 0; len < mod.size(); len += stride()) {
        Outcome o = runOver(Program::Keelwright, "ship.mod", slice(mod, 0, len), "1\nship\n0\n4\n");
        ASSERT_TRUE(o.ok) << "length " << len << ": " << o.why;
    }
}

TEST(Robustness, ReadingOverEveryTruncationAndByteChange) {
    const Bytes lwo = EveryChunkLwo();
    const std::string create = "3\nship\n" + answers() + "4\n";
    const std::string early = "1\nship\n" + answers() + "4\n";
    for (std::size_t len = 0; len < lwo.size(); len += stride()) {
        Bytes cut = slice(lwo, 0, len);
        Outcome o = runOver(Program::Keelwright, "ship.lwo", cut, create);
        ASSERT_TRUE(o.ok) << "create, length " << len << ": " << o.why;
        o = runOver(Program::Early, "ship.lwo", cut, early);
        ASSERT_TRUE(o.ok) << "generate, length " << len << ": " << o.why;
    }
    for (std::size_t at = 12; at < lwo.size(); at += stride()) {
        for (std::uint8_t value : {std::uint8_t(lwo[at] ^ 0xFF), std::uint8_t(lwo[at] + 1)}) {
            Bytes flipped = lwo;
            flipped[at] = value;
            Outcome o = runOver(Program::Keelwright, "ship.lwo", flipped, create);
            ASSERT_TRUE(o.ok) << "create, byte " << at << " = " << int(value) << ": " << o.why;
        }
    }
}

TEST(Robustness, ImportIntoEveryTruncationLeavesTheModWhole) {
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    const Bytes mod = BuildMod(layout);
    LwoBuilder b;
    b.points(CubePoints(2.0f)).surfaces({"1", "2"}).polygons(CubeQuads());
    b.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    const Bytes lwo = b.finish();
    for (std::size_t len = 0; len < mod.size(); len += stride()) {
        TempDir dir;
        Bytes cut = slice(mod, 0, len);
        dir.write("edit.lwo", lwo);
        dir.write("cube.mod", cut);
        for (Program program : {Program::Keelwright, Program::Early}) {
            RunResult r = RunProgram(program, dir, program == Program::Keelwright ? "2\nedit\ncube\n4\n" : "3\nedit\ncube\n4\n", 30);
            ASSERT_FALSE(r.hung || r.crashed) << "length " << len;
            ASSERT_EQ(dir.read("cube.mod"), cut) << "length " << len << "\n" << r.out;
            ASSERT_EQ(dir.read("edit.lwo"), lwo);
        }
    }
}

// check over every cut of a model and of an object: each cut is reported, one line or
// more naming the file, and the walk neither crashes nor hangs.
TEST(Robustness, CheckReportsEveryTruncation) {
    const std::pair<std::string, Bytes> fixtures[] = {{"ship.mod", threeMeshMod()}, {"ship.lwo", EveryChunkLwo()}};
    for (const auto& [name, whole] : fixtures) {
        for (std::size_t len = 0; len < whole.size(); len += stride()) {
            TempDir dir;
            Bytes cut = slice(whole, 0, len);
            dir.write(name, cut);
            RunResult r = RunCommand(dir, {"check", name}, "", 30);
            ASSERT_FALSE(r.hung || r.crashed) << name << " length " << len;
            ASSERT_EQ(r.status, 1) << name << " length " << len;
            ASSERT_TRUE(r.out.starts_with(name + ": byte ") && r.out.ends_with("\n")) << name << " length " << len << "\n" << r.out;
            ASSERT_EQ(r.err, "");
            ASSERT_EQ(dir.read(name), cut);
        }
    }
}

} // namespace
