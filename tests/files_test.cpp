// What a job does to the files around it when the disk, the system or the user's own
// arrangement gets in the way: a full disk at any file of a job, a file size limit, owners
// and modes, links, the longest names, and inputs that are pipes or devices. Each failure
// leaves every earlier file whole, ends with a message naming the file and the reason, and
// exits 1.
#include "support/builders.h"
#include "support/images.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace kwtest;

namespace {

// Exporting this model gives ship1, ship2 and ship3, one for each mesh. The first fan is built
// with 300 against 5 for the second, which makes ship1 the file that breaks a small size limit.
// The string "hull" names the texture that the tests store as hull.bmp.
Bytes threeMeshMod() {
    ModSpec layout;
    layout.strings = {"hull"};
    layout.materials = {{3, {1, 2, 3, 0}, 1}, {5, {4, 5, 6, 0}, 1}};
    layout.meshes = {FanMesh(300, 0.0f, 0), FanMesh(5, 1.0f, 1), CubeMesh(1)};
    return BuildMod(layout);
}

// The model that import and create replace. Tests call it again afterwards to get the earlier
// bytes for comparison.
Bytes cubeMod() {
    ModSpec layout;
    layout.meshes = {CubeMesh(0)};
    return BuildMod(layout);
}

// The object that goes into cubeMod's model. Importing it must change the model's bytes, which is
// how tests tell that a replacement really took place.
Bytes editedCube() {
    LwoBuilder b;
    b.points(CubePoints(2.0f)).surfaces({"1", "2"}).polygons(CubeQuads());
    b.surf("1", {1, 2, 3, 0}, 4).surf("2", {4, 5, 6, 0}, 0);
    return b.finish();
}

// True when the program under test is a POSIX one and runs directly, without a command set in
// KW_RUN_PREFIX. The tests below rely on modes, links, mounts and the system's own error texts,
// and skip otherwise.
bool posixPrograms() {
    return !WindowsPrograms() && std::getenv("KW_RUN_PREFIX") == nullptr;
}

// A small file system of its own mounted over dir's folder (root only), unmounted first.
class SmallDisk {
  public:
    // The mount hides whatever the folder held, so files have to be written after it. A failed
    // mount is only noted, and the test must ask mounted() before it relies on the small size.
    SmallDisk(const TempDir& dir, const char* size) : path_(dir.path()) {
        std::string options = std::string("size=") + size;
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the file system out of the folder at once, even if something still has
        // a file open on it.
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Fills the disk until exactly `room` bytes (whole pages) are left.
    void leaveRoom(const TempDir& dir, std::uint64_t room) const {
        // Free space is the number of blocks available times the block size. The filler takes all
        // of it but room, and a second measurement confirms the result, since the file system may
        // use space of its own for a new file.
        struct statvfs fs {};
        ASSERT_EQ(statvfs(path_.c_str(), &fs), 0);
        std::uint64_t free = std::uint64_t{fs.f_bavail} * fs.f_bsize;
        ASSERT_GE(free, room);
        dir.write("filler", Bytes(free - room, 0));
        ASSERT_EQ(statvfs(path_.c_str(), &fs), 0);
        ASSERT_EQ(std::uint64_t{fs.f_bavail} * fs.f_bsize, room);
    }

  private:
    std::string path_;
    bool mounted_ = false;
};

// Rounds up to whole pages of 4096 bytes, the unit in which tmpfs hands out space: 1 gives 4096,
// 4096 stays 4096, and 4097 gives 8192.
std::uint64_t pagesOf(std::size_t bytes) {
    return (bytes + 4095) / 4096 * 4096;
}

// The texture of threeMeshMod's materials, beside it.
const Bytes kHullTexture = Bmp(Picture{}, 24);

// The files of an export in the order the job completes them: a .gltf's PNG comes last.
std::vector<std::string> exportOutputs(const std::string& format) {
    std::vector<std::string> names;
    // An obj has its .mtl and a gltf its .bin right after it, while lwo stands alone. This gives 3
    // names for lwo, 6 for obj and 7 for gltf with the PNG. The full-disk test adds up sizes in
    // this order, so it must match the order in which the program writes.
    const char* companion = format == "obj" ? ".mtl" : format == "gltf" ? ".bin" : nullptr;
    for (const char* n : {"1", "2", "3"}) {
        names.push_back(std::string("ship") + n + "." + format);
        if (companion) names.push_back(std::string("ship") + n + companion);
    }
    if (format == "gltf") names.push_back("hull.png");
    return names;
}

} // namespace

// ---- a full disk, and a file size limit, at each file of an export --------------------------

TEST(Faults, FullDiskAtEachFileOfAnExportKeepsEveryEarlierFile) {
    // Mounting needs root, and the expected message is the text of a POSIX system.
    if (!RunningAsRoot() || !posixPrograms()) GTEST_SKIP() << "mounting a small disk needs root";
    const Bytes mod = threeMeshMod();
    for (const std::string format : {"lwo", "obj", "gltf"}) {
        const std::vector<std::string> outputs = exportOutputs(format);
        const std::vector<std::string> args = {"export", "--format", format, "ship.mod"};
        std::vector<std::size_t> sizes;
        {
            // A first run in an ordinary folder must succeed. It gives the size of each output,
            // from which the room on the small disk is worked out.
            TempDir sizing;
            sizing.write("ship.mod", mod);
            sizing.write("hull.bmp", kHullTexture);
            ASSERT_EQ(RunCommand(sizing, args).status, 0);
            for (const std::string& name : outputs)
                sizes.push_back(sizing.read(name).size());
        }
        // One run for each output, with the disk full exactly when that file's turn comes.
        for (std::size_t full = 0; full < outputs.size(); ++full) {
            const std::string what = outputs[full];
            TempDir dir;
            // Declared after dir, so it is destroyed first: the folder is unmounted before TempDir
            // clears it away.
            SmallDisk disk(dir, "4m");
            if (!disk.mounted()) GTEST_SKIP() << "this machine mounts no tmpfs";
            dir.write("ship.mod", mod);
            std::map<std::string, Bytes> before = {{"ship.mod", mod}, {"hull.bmp", kHullTexture}};
            // Every output already exists with a text of its own, so a replaced, shortened or
            // missing file shows in the comparison.
            for (const std::string& name : outputs)
                before[name] = text("earlier " + name);
            for (const auto& [name, bytes] : before)
                dir.write(name, bytes);
            // Room for the outputs before this one and no page more. With full = 2 and sizes 5000
            // and 100 that is 8192 + 4096 = 12288 bytes. With full = 0 the disk has no room at
            // all.
            std::uint64_t room = 0;
            for (std::size_t i = 0; i < full; ++i)
                room += pagesOf(sizes[i]);
            // Called after the earlier files are in place, because they take up space too and stay
            // on the disk while the new ones are written.
            disk.leaveRoom(dir, room);
            // The filler belongs to the expected state, but its size is known only once leaveRoom
            // has run.
            before["filler"] = dir.read("filler");

            RunResult r = RunCommand(dir, args);
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.out, "") << what;
            EXPECT_EQ(r.err,
                      "keelwright: error: Could not write " + what + ": No space left on device.\n")
                << what;
            // Outputs that did fit must not appear either: an export replaces all of its files or
            // none.
            EXPECT_EQ(dir.files(), before) << what; // every earlier file whole, nothing beside them
        }
    }
}

TEST(Faults, FileSizeLimitIsAnErrorOfTheWriteNotTheEndOfTheProgram) {
    if (!posixPrograms() || FindTool("prlimit").empty())
        GTEST_SKIP() << "prlimit runs a POSIX program under a limit";
    // RunTool starts prlimit, which in turn starts the program, so the program's full path has to
    // be among the arguments.
    const std::string program = ProgramPath(Program::Keelwright);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string failing; // the file the message names
    } cases[] = {
        {"export of three meshes, the first too large",
         {"export", "--format", "obj", "ship.mod"},
         "ship1.obj"},
        {"create", {"create", "--radius", "5", "-o", "new.mod", "cube.lwo"}, "new.mod"},
        {"import", {"import", "cube.lwo", "cube.mod"}, "cube.mod"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The test process writes these files itself, outside the limit, so they may be larger
        // than 200 bytes.
        dir.write("ship.mod", threeMeshMod());
        dir.write("hull.bmp", kHullTexture);
        dir.write("cube.mod", cubeMod());
        dir.write("cube.lwo", editedCube());
        // Names that the jobs would replace. Their earlier text must still be there after the
        // failure.
        for (const char* name : {"ship1.obj", "ship1.mtl", "new.mod"})
            dir.write(name, text("earlier"));
        const auto before = dir.files();
        // The limit is in bytes and holds for each file. Writing past it raises SIGXFSZ, which by
        // default ends the process. Only a program that keeps that signal from ending it gets the
        // error "File too large" from the write.
        std::vector<std::string> args = {"prlimit", "--fsize=200", program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunTool(dir, args);
        // An ordinary exit with 1, not an end by the signal.
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "keelwright: error: Could not write " + c.failing + ": File too large.\n")
            << c.what;
        EXPECT_EQ(dir.files(), before) << c.what;
    }
}

// ---- what a replaced file keeps ---------------------------------------------------------------

TEST(Faults, ReplacedFilesKeepOwnerGroupAndModeWithoutSetId) {
    if (!RunningAsRoot() || !posixPrograms())
        GTEST_SKIP() << "giving a file to another owner needs root";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // The mode before the job, and below it the mode expected afterwards. 06640 has the
        // set-user-id and set-group-id bits and must come out as 0640, while 0604 has neither and
        // stays as it is.
        mode_t mode;
        mode_t kept;
    } cases[] = {
        {"import", {"import", "cube.lwo", "cube.mod"}, 06640, 0640},
        {"create over an earlier model",
         {"create", "--radius", "5", "-o", "cube.mod", "cube.lwo"},
         0604,
         0604},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("cube.mod", cubeMod());
        dir.write("cube.lwo", editedCube());
        // The owner is changed before the mode because chown can clear the set-id bits.
        ASSERT_EQ(chown(dir.file("cube.mod").c_str(), 1234, 2345), 0);
        ASSERT_EQ(chmod(dir.file("cube.mod").c_str(), c.mode), 0);
        RunResult r = RunCommand(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        struct stat st {};
        ASSERT_EQ(stat(dir.file("cube.mod").c_str(), &st), 0);
        // The program runs as root, so a new file would belong to root unless the owner were
        // carried over from the earlier one.
        EXPECT_EQ(st.st_uid, 1234u) << c.what;
        EXPECT_EQ(st.st_gid, 2345u) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.kept) << c.what;
        // Shows that the file was really replaced. Otherwise the kept owner and mode would prove
        // nothing.
        EXPECT_NE(dir.read("cube.mod"), cubeMod()) << c.what;
    }
}

TEST(Faults, AnotherUserKeepsTheModeOfTheirFileAndLosesSetId) {
    if (!RunningAsRoot() || !posixPrograms() || FindTool("setpriv").empty())
        GTEST_SKIP() << "running as another user needs root and setpriv";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // Putting a new file in place of an old one needs write permission on the folder, not just on
    // the file, so the folder is given to user 1234 as well.
    ASSERT_EQ(chown(dir.path().c_str(), 1234, 1234), 0);
    dir.write("cube.mod", cubeMod());
    dir.write("cube.lwo", editedCube());
    for (const char* name : {"cube.mod", "cube.lwo"})
        ASSERT_EQ(chown(dir.file(name).c_str(), 1234, 1234), 0);
    // Set after chown, which can clear the set-user-id bit. 04620 must come out as 0620.
    ASSERT_EQ(chmod(dir.file("cube.mod").c_str(), 04620), 0);
    // setpriv drops root's user, group and extra groups before the program starts, so the program
    // has to work with the rights of user 1234 alone.
    RunResult r =
        RunTool(dir, {"setpriv", "--reuid=1234", "--regid=1234", "--clear-groups",
                      ProgramPath(Program::Keelwright), "import", "cube.lwo", "cube.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(dir.file("cube.mod").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_mode & 07777, 0620u);
    EXPECT_NE(dir.read("cube.mod"), cubeMod());
}

// ---- links and names ----------------------------------------------------------------------------

TEST(Faults, SymlinkIsFollowedAndHardLinkIsReplacedAsANewFile) {
    if (!posixPrograms()) GTEST_SKIP() << "links of a POSIX file system";
    TempDir dir;
    dir.makeFolder("models");
    dir.write("models/cube.mod", cubeMod());
    dir.write("cube.lwo", editedCube());
    // The target is relative, and the system resolves it from the folder that holds the link.
    ASSERT_EQ(symlink("models/cube.mod", dir.file("link.mod").c_str()), 0);
    RunResult r = RunCommand(dir, {"import", "cube.lwo", "link.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The output names the file as the user gave it, not as the link resolves.
    EXPECT_EQ(r.out, "link.mod\n");
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report the model.
    ASSERT_EQ(lstat(dir.file("link.mod").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    const Bytes imported = dir.read("models/cube.mod");
    EXPECT_NE(imported, cubeMod());
    // The three are cube.lwo, link.mod and models/cube.mod.
    EXPECT_EQ(dir.tree().size(), 3u)
        << "nothing left beside either name (the link reads as its file)";

    // The other name of a hard-linked model keeps the bytes it had.
    ASSERT_EQ(link(dir.file("models/cube.mod").c_str(), dir.file("other.mod").c_str()), 0);
    dir.write("cube.lwo", editedCube());
    // Writing into the existing file would change the bytes under both names. A new file put in
    // its place takes over only the name other.mod, and the model in the folder keeps what the
    // import wrote.
    ASSERT_EQ(RunCommand(dir, {"create", "--radius", "5", "-o", "other.mod", "cube.lwo"}).status,
              0);
    EXPECT_EQ(dir.read("models/cube.mod"), imported);
    EXPECT_NE(dir.read("other.mod"), imported);
}

TEST(Faults, NamesOfTheLongestLengthAreWritten) {
    if (!posixPrograms()) GTEST_SKIP() << "a POSIX file system's name limit";
    TempDir dir;
    dir.write("cube.lwo", editedCube());
    // 251 + 4 = 255 bytes, the usual limit for a name. Nothing can be added to it, so a temporary
    // name made from it has to be cut first.
    const std::string name = std::string(251, 's') + ".mod"; // 255 bytes
    RunResult r = RunCommand(dir, {"create", "--radius", "5", "-o", name, "cube.lwo"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first run made the file and this one replaces it, so both ways of writing meet the long
    // name.
    r = RunCommand(dir, {"import", "cube.lwo", name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, name + "\n");
    // cube.lwo and the model: no temporary file is left behind.
    EXPECT_EQ(dir.files().size(), 2u);
    // Two-byte letters cut short stay whole letters in the temporary name, and the name works.
    std::string umlauts = "x";
    // One byte for the x and 125 letters of two bytes make exactly 251, and 255 with ".mod".
    // Because of the x each letter starts at an odd offset, so a cut at an even one would split a
    // letter.
    while (umlauts.size() + 2 <= 251)
        umlauts += "\xC3\xBC";
    r = RunCommand(dir, {"create", "--radius", "5", "-o", umlauts + ".mod", "cube.lwo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists(umlauts + ".mod"));
}

// ---- inputs that are not files ---------------------------------------------------------------

TEST(Faults, PipesAreReadAndDevicesRefusedWithoutWaiting) {
    if (!posixPrograms()) GTEST_SKIP() << "POSIX pipes and devices";
    TempDir dir;
    dir.write("cube.lwo", editedCube());
    ASSERT_EQ(mkfifo(dir.file("nowriter.mtl").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.lwo").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("null.tags").c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/status", dir.file("status.lwo").c_str()), 0);
    dir.makeFolder("folder.lwo");
    // The smallest useful object, one face on three points. The three .obj files below differ only
    // in the library they name, so any difference in the outcome comes from the library.
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    dir.write("kmsg.obj", text("mtllib /proc/kmsg\n" + triangle));
    dir.write("fifo.obj", text("mtllib nowriter.mtl\n" + triangle));
    dir.write("zero.obj", text("mtllib /dev/zero\n" + triangle));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Given to the program as its standard input. Only the first case uses it, through
        // /dev/stdin.
        std::string input;
        int status;
        std::string err; // what standard error starts with
    } cases[] = {
        {"tags from standard input",
         {"create", "--radius", "5", "--tags", "/dev/stdin", "-o", "a.mod", "cube.lwo"},
         "# none\n",
         0,
         ""},
        {"a character device",
         {"info", "zero.lwo"},
         "",
         1,
         "keelwright: error: Could not open zero.lwo: a character device, not a file\n"},
        {"a tags file that is a device",
         {"create", "--radius", "5", "--tags", "null.tags", "-o", "b.mod", "cube.lwo"},
         "",
         1,
         "keelwright: error: Could not open the tags file null.tags: a character device, not a file\n"},
        {"a kernel file",
         {"info", "status.lwo"},
         "",
         1,
         "keelwright: error: Could not open status.lwo: a file of the kernel's own file system, not a stored file\n"},
        {"a folder",
         {"info", "folder.lwo"},
         "",
         1,
         "keelwright: error: Could not open folder.lwo: Is a directory\n"},
        {"a library that is a kernel log", {"check", "kmsg.obj"}, "", 0, ""},
        {"a library that is a pipe without a writer",
         {"create", "--radius", "5", "-o", "c.mod", "fifo.obj"},
         "",
         0,
         ""},
        {"a library that is a device",
         {"create", "--radius", "5", "-o", "d.mod", "zero.obj"},
         "",
         0,
         ""},
    };
    for (const Case& c : cases) {
        // /dev/zero never ends and a pipe without a writer can block an open, so a run that hangs
        // is told apart from one that ends with the wrong status.
        RunResult r = RunCommand(dir, c.args, c.input, 20);
        EXPECT_FALSE(r.hung) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        // Only the start is compared. Where the expected text is empty, as in the library cases
        // that succeed, the program may print anything here.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.what;
    }
    // An object given through a pipe is read once, to its end.
    ASSERT_EQ(symlink("/dev/stdin", dir.file("stdin.lwo").c_str()), 0);
    // The shell gets the program's path as $0, so the path needs no quoting inside the script. A
    // pipe cannot be rewound, so the whole object has to come from a single pass.
    RunResult r = RunTool(dir, {"sh", "-c", "cat cube.lwo | \"$0\" info stdin.lwo",
                                ProgramPath(Program::Keelwright)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The cube has 8 corners, so this count shows that the data arrived in full.
    EXPECT_NE(r.out.find("Points: 8"), std::string::npos) << r.out;
}

// ---- outputs that are not files ------------------------------------------------------------

// A name that stands for a device, a pipe or a folder is refused before anything is written,
// with what it is as the reason; it stays what it was and nothing waits on it.
TEST(Faults, OutputsThatAreNotFilesAreRefusedWithWhatTheyAre) {
    if (!posixPrograms()) GTEST_SKIP() << "POSIX pipes and devices";
    TempDir dir;
    dir.write("cube.lwo", editedCube());
    dir.write("ship.mod", threeMeshMod());
    // /dev/full fails each write for lack of space. The message expected below speaks of a device
    // instead, which shows that the refusal came before any write.
    ASSERT_EQ(symlink("/dev/full", dir.file("full.mod").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.svg").c_str(), 0644), 0);
    // This pipe stands where the second of three exported meshes would go. ship1.lwo must not
    // appear, although nothing is in its way.
    ASSERT_EQ(mkfifo(dir.file("ship2.lwo").c_str(), 0644), 0);
    dir.makeFolder("folder.mod");
    const std::map<std::string, Bytes> before = dir.tree();
    const std::string device = "a character device, not a file\n";
    const std::string pipe = "a pipe, which can be read but not replaced\n";
    // The export case gives no format and expects ship2.lwo, so it also relies on lwo being the
    // default.
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"create into a link to /dev/full",
         {"create", "--radius", "5", "-o", "full.mod", "cube.lwo"},
         "keelwright: error: Could not create full.mod: " + device},
        {"render into a pipe",
         {"render", "-o", "pipe.svg", "cube.lwo"},
         "keelwright: error: Could not create pipe.svg: " + pipe},
        {"an export whose second mesh is a pipe",
         {"export", "ship.mod"},
         "keelwright: error: Could not create ship2.lwo: " + pipe},
        {"create into a folder",
         {"create", "--radius", "5", "-o", "folder.mod", "cube.lwo"},
         "keelwright: error: Could not create folder.mod: Is a directory\n"},
    };
    for (const Case& c : cases) {
        RunResult r = RunCommand(dir, c.args, "", 20);
        EXPECT_FALSE(r.hung) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        // The whole of standard error is compared here, so one message and nothing more may be
        // printed.
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(dir.tree(), before) << c.what;
    }
    // The comparison above covers names and bytes only, so what kind of file each name stands for
    // is checked separately. lstat is needed for the link, because stat would report the device
    // behind it.
    struct stat st {};
    EXPECT_TRUE(lstat(dir.file("full.mod").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_TRUE(stat(dir.file("pipe.svg").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(stat(dir.file("ship2.lwo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}
