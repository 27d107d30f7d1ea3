// The report that readings, writings and jobs add to.
#include "keelwright/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Everything : public kw::Listener {
  public:
    void Heard(const kw::Diagnostic& d) override { all.push_back(d); }
    std::vector<kw::Diagnostic> all;
};

} // namespace

// Every diagnostic reaches the listener in order; the report counts the warnings and errors
// and keeps them, up to its limit, and progress not at all.
TEST(Report, HearsAllCountsAndKeepsUpToItsLimit) {
    Everything heard;
    kw::Report report(&heard);
    report.Say("Reading %s . . .", "ship.lwo");
    report.Warning("%d surfaces", 3);
    const std::string longName(2000, 'x'); // past the short buffer of the formatting
    report.Error("Error: Could not open %s.\n", longName.c_str());
    for (std::size_t k = 0; k < kw::Report::kMaxKept; ++k)
        report.Text("again\n", kw::Severity::Error);
    ASSERT_EQ(heard.all.size(), 3 + kw::Report::kMaxKept);
    EXPECT_EQ(heard.all[0].severity, kw::Severity::Progress);
    EXPECT_EQ(heard.all[0].message, "Reading ship.lwo . . .");
    EXPECT_EQ(heard.all[1].message, "3 surfaces");
    EXPECT_EQ(heard.all[2].message, "Error: Could not open " + longName + ".\n");
    EXPECT_EQ(report.Warnings(), 1u);
    EXPECT_EQ(report.Errors(), 1 + kw::Report::kMaxKept);
    ASSERT_EQ(report.Kept().size(), kw::Report::kMaxKept);
    EXPECT_EQ(report.Kept()[0].message, "3 surfaces");
    EXPECT_EQ(report.Kept()[1].message, heard.all[2].message);
}

// The first ending stays: a later one does not change the status the menus end with.
TEST(Report, KeepsTheFirstEnding) {
    kw::Report report;
    EXPECT_FALSE(report.MustEnd());
    report.End(1);
    report.End(3);
    EXPECT_TRUE(report.MustEnd());
    EXPECT_EQ(report.Ending(), 1);
    EXPECT_EQ(report.Errors(), 0u); // an ending is said by the diagnostic before it
}
