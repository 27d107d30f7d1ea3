// The byte-level file operations, tested on files in memory and on disk.
#include "app/app.h"
#include "fileio/fileio.h"
#include "support/report.h"
#include "support/builders.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using namespace kwtest;
using kw::File;

namespace {

// Builds a File straight from bytes without opening anything, so a test can set pos and inspect
// bytes directly. Tests that write ask for the Created kind, while the searching and swapping ones
// keep Input. The caller owns the result.
std::unique_ptr<File> mem(const Bytes& b, kw::FileKind kind = kw::FileKind::Input) {
    auto f = std::make_unique<File>();
    hold(f->bytes, b);
    f->name = "mem";
    f->kind = kind;
    return f;
}

// One search: data is held in memory, the position is set to startPos, and FindSection looks for
// the given occurrence of tag. found is the result it must return and endPos the position it must
// leave, which after a hit is just behind the tag.
struct FindCase {
    const char* name;
    std::string data;
    // 1 searches from the end and 2 from the current position. 7 is a value FindSection does not
    // know, and the search then goes on from startPos.
    int origin;
    std::uint32_t startPos;
    // Counted from 1. Occurrence 0 is never found, even when the data holds the tag twice.
    int occurrence;
    const char* tag;
    int found;
    std::uint32_t endPos; // ~0u: the end of the file
};

// GoogleTest finds this function through the namespace of FindCase, so the two must stay together.
// Without it a failure would show the raw bytes of the struct instead of the case's name.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class FindSectionTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindSectionTest, FindsTheOccurrenceAndLeavesThePosition) {
    kwtest::PrintedReport report;
    const FindCase& c = GetParam();
    auto f = mem(text(c.data));
    f->pos = c.startPos;
    // The report's text goes to standard output. The capture starts right before the call and ends
    // right after it, so out holds the text of this search alone.
    testing::internal::CaptureStdout();
    int found = kw::FindSection(report, c.origin, c.occurrence, *f, c.tag);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(found, c.found);
    // The sentinel is turned into the size of the data: a failed search in "abcMO" must end at 5.
    // A miss therefore runs to the end of the file and does not go back to startPos.
    EXPECT_EQ(f->pos, c.endPos == ~0u ? f->bytes.size() : c.endPos);
    // A miss is told twice, by the result 0 and by this line of text. A hit prints nothing.
    EXPECT_EQ(out, found ? "" : "Section Not found.\n");
}

// In "STRSTRS" the S at index 3 ends the first tag and also starts the second, which ends at 7. In
// "POPOLY" the P at index 2 breaks the match "PO" and starts a new one, which ends at 6. From
// position 1 "POLY...." offers only "OLY....", so nothing is found. After 100 times 'x', the tag
// in "MMOD0" starts at 101 and ends at 105.
const FindCase kFindCases[] = {
    {"AfterRepeatedFirstByte", std::string(100, 'x') + "MMOD0", 0, 50, 1, "MOD0", 1, 105},
    {"OverlappingTagsCountTwice", "STRSTRS", 0, 0, 2, "STRS", 1, 7},
    {"SecondOccurrenceMissing", "..MOD0..", 0, 0, 2, "MOD0", 0, ~0u},
    {"OccurrenceZeroNeverFound", "MOD0MOD0", 0, 0, 0, "MOD0", 0, ~0u},
    {"PartialMatchAtEnd", "abcMO", 0, 0, 1, "MOD0", 0, ~0u},
    {"BreakingByteStartsNewMatch", "POPOLY", 0, 0, 1, "POLY", 1, 6},
    {"MatchedBytesNotReexamined", "PPOLY", 0, 0, 1, "POLY", 1, 5},
    {"FromCurrentSkipsEarlierTag", "POLY..POLY", 2, 1, 1, "POLY", 1, 10},
    {"FromCurrentMissesTagStartedBefore", "POLY....", 2, 1, 1, "POLY", 0, ~0u},
    {"FromCurrentAtTag", "..POLY", 2, 2, 1, "POLY", 1, 6},
    {"FromEndFindsNothing", "POLY", 1, 0, 1, "POLY", 0, ~0u},
    {"UnknownOriginKeepsPosition", "POLY..POLY", 7, 3, 1, "POLY", 1, 10},
    {"EmptyFile", "", 0, 0, 1, "MOD0", 0, ~0u},
    {"CaseMatters", "mod0", 0, 0, 1, "MOD0", 0, ~0u},
};

// The lambda's result becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once, so a new row must follow both rules.
INSTANTIATE_TEST_SUITE_P(Cases, FindSectionTest, ::testing::ValuesIn(kFindCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Swap, read as little-endian, swap back: this is how a big-endian field is read in place. The
// first swap is given the start of the field at 1. The read moves the position to 5, so the second
// swap must name the end of the field to reach the same four bytes.
TEST(SwapInPlace, PairReadsBigEndianAndRestores) {
    auto f = mem(bytesOf({0xAA, 1, 2, 3, 4, 0xBB}));
    f->pos = 1;
    kw::SwapInPlace(kw::kFieldStartsHere, *f, 4);
    EXPECT_EQ(copyOf(f->bytes), bytesOf({0xAA, 4, 3, 2, 1, 0xBB}));
    EXPECT_EQ(f->pos, 1u);
    std::uint32_t v = 0;
    kw::ReadU32LE(*f, v);
    // After the swap the bytes lie as 4, 3, 2, 1. The little-endian read takes the first as the
    // lowest, which gives 0x01020304.
    EXPECT_EQ(v, 0x01020304u);
    kw::SwapInPlace(kw::kFieldEndsHere, *f, 4);
    EXPECT_EQ(copyOf(f->bytes), bytesOf({0xAA, 1, 2, 3, 4, 0xBB}));
    EXPECT_EQ(f->pos, 5u);

    f->pos = 0;
    std::uint32_t w = 0;
    // The same work in one call: bytes 0xAA and 0x01 give 0xAA01, the position moves on by two,
    // and the upper half of the 32-bit variable is zero.
    EXPECT_TRUE(kw::ReadFieldBE16(*f, w));
    EXPECT_EQ(w, 0xAA01u);
    EXPECT_EQ(f->pos, 2u);
}

TEST(SwapInPlace, OtherWidthsAndFieldsOutsideTheFileChangeNothing) {
    const Bytes original = bytesOf({1, 2, 3, 4});
    // Direction 0 takes the field that starts at pos, direction 1 the one that ends there. Width 3
    // is left alone even where the field fits. {0, 3, 2} would need bytes 3 and 4 of a four-byte
    // file, and {1, 1, 2} would begin at -1.
    struct Case {
        int direction;
        std::uint32_t pos;
        int width;
    } cases[] = {
        {0, 0, 3}, {1, 4, 3}, {0, 2, 4}, {0, 3, 2}, {0, 9, 2}, {1, 1, 2}, {1, 3, 4},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh file, so a change made by one row cannot be undone or hidden by
        // the next.
        auto f = mem(original);
        f->pos = c.pos;
        kw::SwapInPlace(c.direction, *f, c.width);
        EXPECT_EQ(copyOf(f->bytes), original) << c.direction << " " << c.pos << " " << c.width;
        EXPECT_EQ(f->pos, c.pos);
    }
    auto f = mem(original);
    f->pos = 2;
    // Starts at 7 so that the 0 expected below shows that a failed read clears the variable. The
    // position stays at 2, so a failed read uses up nothing.
    std::uint32_t v = 7;
    EXPECT_FALSE(kw::ReadFieldBE32(*f, v)); // only two bytes left
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(f->pos, 2u);
}

TEST(WriteZeros, WritesCountBytesAndNothingForZeroOrLess) {
    auto f = mem(bytesOf({9, 9, 9}), kw::FileKind::Created);
    f->pos = 1;
    kw::WriteZeros(0, *f);
    kw::WriteZeros(-5, *f);
    EXPECT_EQ(copyOf(f->bytes), bytesOf({9, 9, 9}));
    // From position 1 the 100 zeros cover bytes 1 to 100. They overwrite the last two 9s and make
    // the file 101 bytes long, while byte 0 keeps its value.
    kw::WriteZeros(100, *f);
    EXPECT_EQ(f->pos, 101u);
    EXPECT_EQ(f->bytes.size(), 101u);
    EXPECT_EQ(f->bytes[0], 9);
    EXPECT_EQ(f->bytes[1], 0);
    EXPECT_EQ(f->bytes[100], 0);
}

// Each step starts from the position the step before it left, so the calls cannot be reordered or
// one taken out without changing the numbers that follow.
TEST(FileLayer, PositionsStayExactAcrossMixedOperations) {
    kwtest::PrintedReport report;
    auto f = mem({}, kw::FileKind::Created);
    kw::WriteZeros(4, *f);      // gap for a size
    kw::WriteTag(*f, "POLY");   // 4..8
    kw::WriteU16BE(*f, 0x1234); // 8..10
    // 10 - 6 = 4, the first byte of the tag.
    EXPECT_TRUE(kw::SeekFile(*f, -6, kw::kSeekCurrent));
    EXPECT_EQ(f->pos, 4u);
    EXPECT_FALSE(kw::SeekFile(*f, -5, kw::kSeekCurrent)); // before the start: refused
    EXPECT_EQ(f->pos, 4u);
    // The end is at 10, so this seek goes to 14. The byte written there makes the size 15, and
    // bytes 10 to 13 are the gap.
    EXPECT_TRUE(kw::SeekFile(*f, 4, kw::kSeekEnd)); // past the end: allowed
    kw::WriteU8(*f, 0xEE);
    EXPECT_EQ(f->bytes.size(), 15u);
    EXPECT_EQ(f->bytes[12], 0); // the gap reads as zeros
    kw::SeekFile(*f, 0, kw::kSeekBegin);
    testing::internal::CaptureStdout();
    // The search starts at 0 because of the seek above. The hit leaves the position at 8, right
    // where the 16-bit value lies, so the next read needs no seek.
    EXPECT_EQ(kw::FindSection(report, kw::kFromCurrent, 1, *f, "POLY"), 1);
    testing::internal::GetCapturedStdout();
    std::uint32_t v;
    EXPECT_TRUE(kw::ReadFieldBE16(*f, v));
    EXPECT_EQ(v, 0x1234u);
    EXPECT_EQ(f->pos, 10u);
    std::uint8_t byte = 1;
    kw::SeekFile(*f, 0, kw::kSeekEnd);
    EXPECT_FALSE(kw::ReadU8(*f, byte)); // a read at the end delivers nothing
    EXPECT_EQ(f->pos, 15u);
}

// ---- what reaches the disk -----------------------------------------------------------

// Files in room reserved right after a freed block of its size full of other bytes (room
// that is not filled with zeros when had): what a file holds is what was written, and a gap
// left by a write past the end reads as zeros.
TEST(FileLayer, LargeBlocksHoldWhatWasWrittenAndGapsReadAsZeros) {
    // Allocators commonly serve large blocks in another way than small ones, so the sizes run from
    // 5000 bytes to just over 1 MiB.
    const std::size_t sizes[] = {5000, std::size_t{512} << 10, (std::size_t{1} << 20) + 4097};
    for (std::size_t size : sizes) {
        // For 5000 this is 7501: 5000 bytes written, 2500 skipped by the seek, and one more byte
        // at index 7500.
        const std::size_t total = size + size / 2 + 1;
        {
            // The inner braces free this block before the file reserves its own. The allocator may
            // then hand out the same memory, still full of 0xAB, and a gap that nobody cleared
            // would show.
            kw::ByteBlock dirty(total);
            std::memset(dirty.data(), 0xAB, dirty.size());
        }
        auto f = mem({}, kw::FileKind::Created);
        kw::ReserveFile(*f, total);
        Bytes written(size);
        // 7 is odd, so the pattern runs through all 256 byte values before it repeats, and bytes
        // that landed in the wrong place rarely compare equal.
        for (std::size_t i = 0; i < size; ++i)
            written[i] = static_cast<std::uint8_t>(i * 7 + 1);
        kw::WriteBytes(*f, written.data(), static_cast<std::uint32_t>(size));
        ASSERT_TRUE(kw::SeekFile(*f, static_cast<std::int64_t>(size / 2), kw::kSeekCurrent));
        kw::WriteU8(*f, 0xEE);
        kw::ByteBlock held = std::move(f->bytes);
        ASSERT_EQ(held.size(), total) << size;
        EXPECT_TRUE(std::equal(written.begin(), written.end(), held.begin())) << size;
        // Checks the gap alone: from the end of the written bytes up to, but not including, the
        // final 0xEE.
        EXPECT_TRUE(std::all_of(held.begin() + static_cast<std::ptrdiff_t>(size), held.end() - 1,
                                [](std::uint8_t b) { return b == 0; }))
            << size;
        EXPECT_EQ(held.back(), 0xEE) << size;
    }
}

TEST(FileLayer, InputReadThroughSwapPairsStaysUntouchedOnDisk) {
    kwtest::PrintedReport report;
    TempDir dir;
    // Two big-endian fields: the integer 1, then 0x40490FDB, which is pi as a float.
    dir.write("ship.lwo", bytesOf({0, 0, 0, 1, 0x40, 0x49, 0x0F, 0xDB}));
    FileStamp before = Stamp(dir.file("ship.lwo"));
    auto f = kw::OpenInputFile(report, dir.file("ship.lwo"), kw::Share::Read,
                               kw::InputAccess::AsIfWritten);
    ASSERT_TRUE(f);
    kw::SwapInPlace(kw::kFieldStartsHere, *f, 4); // the pair opened but not yet closed
    EXPECT_EQ(Stamp(dir.file("ship.lwo")), before);
    std::uint32_t count;
    // This read sits between the two swaps and moves the position to 4, which is why the closing
    // swap names the end of the field.
    kw::ReadU32LE(*f, count);
    kw::SwapInPlace(kw::kFieldEndsHere, *f, 4);
    EXPECT_EQ(count, 1u);
    float value;
    EXPECT_TRUE(kw::ReadFieldBEF32(*f, value));
    EXPECT_FLOAT_EQ(value, 3.14159265f);
    // Committing an input succeeds but writes nothing, even though its bytes were swapped twice in
    // memory.
    EXPECT_TRUE(kw::CommitFiles(report, {f.get()}));
    EXPECT_EQ(Stamp(dir.file("ship.lwo")), before);
}

TEST(FileLayer, ReleasedInputReadsNothingAndOnlyInputsAreReleased) {
    kwtest::PrintedReport report;
    TempDir dir;
    dir.write("ship.obj", bytesOf({'v', ' ', '1', '\n'}));
    dir.write("ship.mod", bytesOf({1, 2, 3}));
    FileStamp before = Stamp(dir.file("ship.obj"));
    auto input = kw::OpenInputFile(report, dir.file("ship.obj"), kw::Share::Read);
    auto created = kw::CreateNewFile(report, dir.file("ship.mod"), kw::Share::Read);
    ASSERT_TRUE(input && created);
    kw::WriteTag(*created, "MDLS");
    // Released before the commit, the input has size 0 and reads deliver nothing. The commit below
    // must not carry that emptiness over to ship.obj.
    kw::ReleaseInput(*input);
    kw::ReleaseInput(*created); // not an input: kept whole
    std::uint8_t byte = 0;
    EXPECT_EQ(kw::ReadBytes(*input, &byte, 1), 0u);
    EXPECT_EQ(kw::GetFileSize(*input), 0u);
    EXPECT_TRUE(kw::CommitFiles(report, {created.get(), input.get()}));
    EXPECT_EQ(Stamp(dir.file("ship.obj")), before);
    EXPECT_EQ(dir.read("ship.mod"), text("MDLS"));
}

TEST(FileLayer, ReadOnlyInputCanBeRead) {
    kwtest::PrintedReport report;
    // Root may open files whatever their mode, so the refused update at the end of this test would
    // not happen.
    if (RunningAsRoot()) GTEST_SKIP() << "running as root: permission bits stop nothing";
    TempDir dir;
    dir.write("ro.lwo", bytesOf({0, 2}));
    chmod(dir.file("ro.lwo").c_str(), 0444);
    // AsIfWritten needs no write permission on the file itself: mode 0444 is enough.
    auto f = kw::OpenInputFile(report, dir.file("ro.lwo"), kw::Share::Read,
                               kw::InputAccess::AsIfWritten);
    ASSERT_TRUE(f);
    std::uint32_t v;
    EXPECT_TRUE(kw::ReadFieldBE16(*f, v));
    EXPECT_EQ(v, 2u);
    // A file to update must be writable: the job could not complete otherwise.
    EXPECT_FALSE(kw::OpenUpdateFile(report, dir.file("ro.lwo"), kw::Share::Read));
}

TEST(FileLayer, NamedPipeWithoutAWriterReadsEmptyAndIsNeverUpdated) {
    kwtest::PrintedReport report;
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.mtl").c_str(), 0644), 0);
    for (auto access : {kw::InputAccess::Read, kw::InputAccess::AsIfWritten}) {
        // Opening a pipe for reading normally waits until a writer comes. There is none here, so
        // an open that waited would stop the test at this line.
        auto f = kw::OpenInputFile(report, dir.file("pipe.mtl"), kw::Share::Read, access);
        ASSERT_TRUE(f);
        EXPECT_EQ(kw::GetFileSize(*f), 0u);
    }
    // Replacing it would put a file where the pipe was.
    EXPECT_FALSE(kw::OpenUpdateFile(report, dir.file("pipe.mtl"), kw::Share::Read));
}

TEST(FileLayer, CreatedFileReplacesTheEarlierOneOnlyWhenClosed) {
    kwtest::PrintedReport report;
    TempDir dir;
    dir.write("ship.mod", bytesOf({1, 2, 3}));
    chmod(dir.file("ship.mod").c_str(), 0640);
    auto f = kw::CreateNewFile(report, dir.file("ship.mod"), kw::Share::Read);
    ASSERT_TRUE(f);
    kw::WriteTag(*f, "MDLS");
    // Read by name between writing and committing, the file still gives the three earlier bytes.
    EXPECT_EQ(dir.read("ship.mod"), bytesOf({1, 2, 3}));
    EXPECT_EQ(dir.files().size(), 1u); // the new file has no name until it replaces the earlier one
    EXPECT_TRUE(kw::CommitFiles(report, {f.get()}));
    EXPECT_EQ(dir.read("ship.mod"), text("MDLS"));
    EXPECT_EQ(dir.files().size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("ship.mod").c_str(), &st), 0);
    // The mask 07777 drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u); // the earlier file's permissions

    // A new name gets what any new file gets.
    const mode_t mask = umask(022);
    // Creation and commit both run under the mask 022, so the usual 0666 becomes 0644. The mask
    // belongs to the whole process and is put back after the commit.
    auto fresh = kw::CreateNewFile(report, dir.file("new.mod"), kw::Share::Read);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(kw::CommitFiles(report, {fresh.get()}));
    umask(mask);
    ASSERT_EQ(stat(dir.file("new.mod").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(FileLayer, AbandonedFilesLeaveTheDiskAsItWas) {
    kwtest::PrintedReport report;
    TempDir dir;
    dir.write("ship.mod", bytesOf({1, 2, 3}));
    dir.write("old.mod", bytesOf({4, 5, 6}));
    {
        // The braces end the life of both files before the folder is compared. One is given up by
        // AbandonFile, the other simply by its destruction, and neither may reach the disk.
        auto created = kw::CreateNewFile(report, dir.file("ship.mod"), kw::Share::Read);
        auto updated = kw::OpenUpdateFile(report, dir.file("old.mod"), kw::Share::Read);
        ASSERT_TRUE(created && updated);
        kw::WriteTag(*created, "MDLS");
        kw::WriteTag(*updated, "XXXX");
        kw::AbandonFile(created.get());
    } // updated goes without CommitFiles
    EXPECT_EQ(dir.files(), (std::map<std::string, Bytes>{{"old.mod", bytesOf({4, 5, 6})},
                                                         {"ship.mod", bytesOf({1, 2, 3})}}));
}

TEST(FileLayer, UpdatedFileReachesTheDiskAtClose) {
    kwtest::PrintedReport report;
    TempDir dir;
    dir.write("old.mod", bytesOf({4, 5, 6}));
    auto f = kw::OpenUpdateFile(report, dir.file("old.mod"), kw::Share::Read);
    ASSERT_TRUE(f);
    // Only the byte at position 1 is changed, so the bytes on both sides of it must come through
    // the commit as they were.
    kw::SeekFile(*f, 1, kw::kSeekBegin);
    kw::WriteU8(*f, 9);
    EXPECT_EQ(dir.read("old.mod"), bytesOf({4, 5, 6}));
    EXPECT_TRUE(kw::CommitFiles(report, {f.get()}));
    EXPECT_EQ(dir.read("old.mod"), bytesOf({4, 9, 6}));
}

TEST(FileLayer, EndingTheProgramDropsCreatedAndUpdatedFiles) {
    kwtest::PrintedReport report;
    TempDir dir;
    dir.write("ship.mod", bytesOf({1, 2, 3}));
    dir.write("old.mod", bytesOf({4, 5, 6}));
    // GoogleTest runs the block in a child process, and the parent compares the folder afterwards.
    // The child ends inside EndProgram, so the destructors of created and updated do not run and
    // cannot do the cleaning up. The empty pattern accepts any text on standard error.
    EXPECT_EXIT(
        {
            auto created = kw::CreateNewFile(report, dir.file("ship.mod"), kw::Share::Read);
            auto updated = kw::OpenUpdateFile(report, dir.file("old.mod"), kw::Share::Read);
            kw::WriteTag(*created, "MDLS");
            kw::WriteTag(*updated, "XXXX");
            kw::EndProgram(1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(dir.files(), (std::map<std::string, Bytes>{{"old.mod", bytesOf({4, 5, 6})},
                                                         {"ship.mod", bytesOf({1, 2, 3})}}));
}

// A named temporary file (where the file system gives no unnamed ones, or between naming a
// finished file and moving it over its target) is recorded for the interrupt handler, which
// removes it and ends the program by the signal. A signal that comes while a step is held
// waits for the step to finish.
TEST(Interrupts, RemoveRecordedTemporaryFilesAndEndByTheSignal) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        TempDir dir;
        // Writes a one-byte file and returns its full path. Which of these files are left shows
        // how far the child got and what the handler removed.
        auto make = [&](const char* name) {
            dir.write(name, bytesOf({1}));
            return dir.file(name);
        };
        // The first name is recorded in a finished step. The signal is raised inside the second
        // one, so held.txt and the second temporary file are still made and recorded.
        // ReleaseInterrupts then lets the signal act, before not-reached.txt. Were the signal
        // lost, exit(0) would end the child and the check for death by signal would fail.
        EXPECT_EXIT(
            {
                kw::platform::HoldInterrupts();
                kw::platform::tempFiles.add(make("ship.mod.kw-AAAAAA"));
                kw::platform::ReleaseInterrupts();
                kw::platform::HoldInterrupts();
                std::raise(signal);
                make("held.txt"); // the signal waits
                kw::platform::tempFiles.add(make("ship1.lwo.kw-BBBBBB"));
                kw::platform::ReleaseInterrupts();
                make("not-reached.txt");
                std::exit(0);
            },
            ::testing::KilledBySignal(signal), "");
        // Both recorded files are gone. held.txt stays because it was never recorded.
        EXPECT_EQ(dir.files(), (std::map<std::string, Bytes>{{"held.txt", bytesOf({1})}}));
    }
}

// The storage is fixed: a name that does not fit, or one more than it holds, is refused.
TEST(Interrupts, TemporaryNamesBeyondTheStorageAreRefused) {
    // A separate instance, so filling it does not touch the tempFiles that the interrupt handler
    // uses.
    kw::platform::TempFileNames names;
    // A name of kMaxTempPath characters is one too long, and the longest that fits has one less.
    EXPECT_FALSE(names.add(std::string(kw::platform::kMaxTempPath, 'x')));
    const std::string longest(kw::platform::kMaxTempPath - 1, 'y');
    for (std::size_t i = 0; i < kw::platform::kMaxTempFiles; ++i)
        EXPECT_TRUE(names.add(longest));
    EXPECT_FALSE(names.add("one.more"));
    // The same name was added kMaxTempFiles times and took a place each time. One remove clears
    // all of them, so forEach then visits nothing.
    names.remove(longest);
    int left = 0;
    names.forEach([&](const char*) { ++left; });
    EXPECT_EQ(left, 0);
}

TEST(FileLayer, CreationRefusedWhereTheTargetCannotBeWritten) {
    kwtest::PrintedReport report;
    TempDir dir;
    mkdir(dir.file("ship.mod").c_str(), 0755); // a folder of that name
    // The refusal comes at creation, before a job could do work whose result has nowhere to go.
    EXPECT_FALSE(kw::CreateNewFile(report, dir.file("ship.mod"), kw::Share::Read));
    EXPECT_FALSE(kw::OpenInputFile(report, dir.file("missing.lwo"), kw::Share::Read));
    EXPECT_EQ(dir.files().size(), 0u);
}

TEST(FileLayer, ReportLastErrorPrintsTheSystemText) {
    kwtest::PrintedReport report;
    TempDir dir;
    EXPECT_FALSE(kw::OpenInputFile(report, dir.file("missing.lwo"), kw::Share::Read));
    testing::internal::CaptureStdout();
    // The reason of the failed open is kept until it is asked for; here it has to outlast the
    // start of the capture.
    kw::ReportLastError(report);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No such file or directory\n");
}

} // namespace
