// glTF whose JSON nests arrays and objects deeper than keelwright reads: every command that
// reads the file refuses it with the JSON path where the limit is passed, exit status 1,
// and never crashes, however deep; brackets inside strings do not count.
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kwtest;

namespace {

constexpr int kLimit = 64; // arrays and objects within each other, the document counted

std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * std::size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// n arrays within each other around an empty middle.
std::string arrays(int n) {
    return repeat("[", n) + repeat("]", n);
}
// n objects within each other, each one member named key.
std::string objects(int n, const std::string& key) {
    return repeat("{\"" + key + "\":", n) + "1" + repeat("}", n);
}

// One triangle under node 0; member text is put into node 0 and into the document as given.
std::string scene(const std::string& nodeMember, const std::string& topMember, bool glb) {
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0)" +
           (nodeMember.empty() ? "" : "," + nodeMember) +
           R"(}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36)" +
           (glb ? "" : R"(,"uri":"deep.bin")") + "}]" + (topMember.empty() ? "" : "," + topMember) +
           "}";
}

Bytes triangle() {
    ByteWriter w;
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
        w.f32le(f);
    return w.b;
}

// Writes deep.gltf and deep.bin, or deep.glb; returns the file's name.
std::string writeScene(const TempDir& dir, const std::string& nodeMember,
                       const std::string& topMember, bool glb) {
    std::string json = scene(nodeMember, topMember, glb);
    const Bytes bin = triangle();
    if (!glb) {
        dir.write("deep.gltf", text(json));
        dir.write("deep.bin", bin);
        return "deep.gltf";
    }
    while (json.size() % 4)
        json += ' ';
    ByteWriter w;
    w.tag("glTF").u32le(2).u32le(std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    w.u32le(std::uint32_t(json.size())).tag("JSON").str(json);
    w.u32le(std::uint32_t(bin.size())).raw("BIN\0", 4).raw(bin);
    dir.write("deep.glb", w.b);
    return "deep.glb";
}

struct Case {
    const char* name;
    std::string nodeMember, topMember;
    const char* path; // where the limit is passed, or null when the file is read
};

std::vector<Case> cases() {
    const std::string quotes = "\"" + repeat("[{", 50000) + "\\\"" + repeat("[", 1000) + "\"";
    return {
        {"arrays one past the limit under extras", "", "\"extras\":" + arrays(kLimit),
         "extras[0][0][0] ... [0][0]"},
        {"arrays at the limit", "", "\"extras\":" + arrays(kLimit - 1), nullptr},
        {"arrays 20,000 deep", "", "\"extras\":" + arrays(20000), "extras[0][0][0] ... [0][0]"},
        {"arrays one past the limit in a known key's extension", "",
         "\"extensions\":{\"KW_x\":" + arrays(kLimit - 1) + "}",
         "extensions.KW_x[0][0] ... [0][0]"},
        {"objects 100,000 deep under an unknown key", "", "\"odd key\":" + objects(100000, "k"),
         "[\"odd key\"].k.k.k ... .k.k"},
        {"objects at the limit in a node", "\"extras\":" + objects(kLimit - 3, "k"), "", nullptr},
        {"mixed, one past the limit in a node",
         "\"extras\":" + repeat("{\"a\":[1,", 31) + "2" + repeat("]}", 31), "",
         "nodes[0].extras.a ... [1].a"},
        {"brackets in strings do not count", "\"name\":" + quotes,
         "\"extras\":[" + quotes + "," + quotes + "]", nullptr},
        {"an escaped backslash ends its string", "",
         "\"extras\":[\"\\\\\"," + arrays(kLimit - 1) + "]", "extras[1][0][0] ... [0][0]"},
    };
}

TEST(JsonDepth, EveryCommandRefusesTooDeepAndReadsUpToTheLimit) {
    for (const Case& c : cases()) {
        for (bool glb : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (glb ? " (.glb)" : " (.gltf)"));
            TempDir dir;
            const std::string file = writeScene(dir, c.nodeMember, c.topMember, glb);
            dir.write("ship.mod", BuildMod([] {
                          ModSpec layout;
                          layout.meshes = {FanMesh(3)};
                          return layout;
                      }()));
            const std::vector<std::vector<std::string>> commands = {
                {"check", file},
                {"info", file},
                {"info", "--json", file},
                {"render", "-o", "deep.svg", file},
                {"create", "--radius", "5", "-o", "new.mod", file},
                {"import", file, "ship.mod"},
            };
            const Bytes mod = dir.read("ship.mod");
            for (const std::vector<std::string>& args : commands) {
                SCOPED_TRACE(args[0] + " " + args[1]);
                RunResult r = RunCommand(dir, args);
                ASSERT_FALSE(r.crashed || r.hung) << r.err;
                const std::string said = r.out + r.err;
                const bool deep = said.find("nests deeper than 64 levels") != std::string::npos;
                if (c.path) {
                    EXPECT_EQ(r.status, 1);
                    EXPECT_TRUE(deep) << said;
                    // check's listing, or an error line on standard error
                    EXPECT_TRUE(said.find(file + ": byte ") != std::string::npos ||
                                said.find(file + ": error: byte ") != std::string::npos)
                        << said;
                    EXPECT_NE(said.find(std::string(c.path) + ": nests deeper"), std::string::npos)
                        << said;
                } else {
                    EXPECT_FALSE(deep) << said;
                }
            }
            EXPECT_EQ(dir.read("ship.mod"),
                      mod); // the import refused, or refused for want of _POINT_ID
            if (c.path) {
                EXPECT_FALSE(dir.exists("new.mod"));
                EXPECT_FALSE(dir.exists("deep.svg"));
            } else {
                EXPECT_EQ(RunCommand(dir, {"check", "new.mod"}).status, 0);
            }
        }
    }
}

} // namespace
