// Both menus, as a user meets them.
#include "support/run.h"

#include <gtest/gtest.h>

using namespace kwtest;

namespace {

// Each TEST_P below runs once for each Program that the instantiation at the end lists, with
// GetParam() telling which.
class Menus : public ::testing::TestWithParam<Program> {};

TEST_P(Menus, InvalidChoiceShowsTheMenuAgainAndExitEndsWithStatusOne) {
    TempDir dir;
    const std::string menu = Menu(GetParam());
    // 7 is on neither menu, so it brings the error and the menu again; 4 then leaves.
    RunResult r = RunProgram(GetParam(), dir, "7\n4\n");
    EXPECT_EQ(r.out, menu + "Error:  Invalid Selection\n" + menu + "Exiting Program.");
    EXPECT_EQ(r.status, 1);
}

TEST_P(Menus, TextThatIsNotANumberIsAnInvalidChoice) {
    TempDir dir;
    const std::string menu = Menu(GetParam());
    // The whole line "abc def" counts as one invalid choice, hence a single error, while "4x" is
    // taken as 4.
    RunResult r = RunProgram(GetParam(), dir, "abc def\n4x\n");
    EXPECT_EQ(r.out, menu + "Error:  Invalid Selection\n" + menu + "Exiting Program.");
    EXPECT_EQ(r.status, 1);
}

TEST_P(Menus, EndOfInputEndsTheProgram) {
    const std::string menu = Menu(GetParam());
    const std::string ending = "\nError:  End of input reached.  Exiting program.\n";
    // No input at all, an invalid choice, blank lines and plain text: what comes before varies, so
    // only the end of the output is compared.
    for (const std::string input : {"", "7", "\n\n  \n", "x\ny\n"}) {
        TempDir dir;
        RunResult r = RunProgram(GetParam(), dir, input, 20);
        EXPECT_FALSE(r.hung) << input;
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_TRUE(r.out.ends_with(menu + ending)) << r.out;
    }
}

TEST_P(Menus, EndOfInputInsideAJobEndsTheProgramAndCreatesNothing) {
    TempDir dir;
    // The job has a different number on each menu; input ends right after the choice, before any
    // question is answered.
    RunResult r =
        RunProgram(GetParam(), dir, GetParam() == Program::Keelwright ? "1\n" : "2\n", 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(dir.files().empty());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Menus,
                         ::testing::Values(Program::Keelwright, Program::Early), [](const auto& p) {
                             return p.param == Program::Keelwright ? "Keelwright" : "Early";
                         });

} // namespace
