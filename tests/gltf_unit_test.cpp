// The glTF colour conversion and tag names, checked directly.
#include "gltffile/gltffile.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

namespace {

// Every sRGB byte comes back from its linear factor, also through the double that a JSON
// number holds and the shortest text of the float that an MTL's Kd holds.
TEST(GltfColour, EveryByteSurvivesTheLinearFactor) {
    for (int b = 0; b < 256; ++b) {
        const float linear = kw::SRGBByteToLinear(static_cast<std::uint8_t>(b));
        EXPECT_EQ(kw::LinearToSRGBByte(static_cast<double>(linear)), b);
        char buf[32];
        const char* end = std::to_chars(buf, buf + sizeof buf, linear).ptr;
        float read = -1.0f;
        std::from_chars(buf, end, read);
        EXPECT_EQ(kw::LinearToSRGBByte(static_cast<double>(read)), b)
            << std::string(buf, static_cast<std::size_t>(end - buf));
    }
    EXPECT_EQ(kw::LinearToSRGBByte(-1.0), 0);
    EXPECT_EQ(kw::LinearToSRGBByte(7.0), 255);
    EXPECT_EQ(kw::LinearToSRGBByte(0.0 / 0.0), 0);
}

TEST(GltfTagNames, NodeNamesAndModNames) {
    const std::string shortPivot("AB\0_1_3pivot", 12);
    EXPECT_EQ(kw::TagNodeName(shortPivot), "AB_1_3pivot");
    EXPECT_EQ(kw::TagNameOfNode("AB_1_3pivot"), shortPivot);
    EXPECT_EQ(kw::TagNameOfNode("_1_3pivot"), std::string("\0\0\0_1_3pivot", 12));
    EXPECT_EQ(kw::TagNameOfNode("KWX_1_9pivot"), "KWX_1_9pivot");
    for (const char* name : {"HardPoint1", "HardPoint25", "a1", "f3"})
        EXPECT_EQ(kw::TagNameOfNode(name), name);
    for (const char* name : {"HardPoint0", "HardPoint26", "HardPoint05", "g1", "a4", "a0",
                             "ABCD_1_1pivot", "AB_1_0pivot", "Empty", "", "hardpoint1"})
        EXPECT_EQ(kw::TagNameOfNode(name), "") << name;
    // A name shaped as a pivot's whose designation a tags file refuses is no tag name, and
    // says why; every other name has no fault.
    EXPECT_EQ(kw::TagNameOfNode("K\x01W_1_1pivot"), "");
    EXPECT_EQ(kw::TagNodeFault("K\x01W_1_1pivot"), "holds a control character");
    EXPECT_EQ(kw::TagNodeFault(std::string("A\0_1_1pivot", 11)), "holds a control character");
    EXPECT_EQ(kw::TagNodeFault("ABCD_1_1pivot"), "is longer than three letters");
    for (const char* name : {"KWX_1_9pivot", "_1_3pivot", "AB_1_0pivot", "HardPoint1", "Empty", ""})
        EXPECT_EQ(kw::TagNodeFault(name), "") << name;
}

} // namespace
