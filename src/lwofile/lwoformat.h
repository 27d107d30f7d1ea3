// Layout of the LightWave object files (.lwo) that we write and read. All numbers
// big-endian.
#pragma once

#include <cstdint>

namespace kw::lwo {

inline constexpr char kTagFORM[4] = {'F', 'O', 'R', 'M'};
inline constexpr char kTagLWOB[4] = {'L', 'W', 'O', 'B'};
inline constexpr char kTagPNTS[4] = {'P', 'N', 'T', 'S'};
inline constexpr char kTagSRFS[4] = {'S', 'R', 'F', 'S'};
inline constexpr char kTagPOLS[4] = {'P', 'O', 'L', 'S'};
inline constexpr char kTagSURF[4] = {'S', 'U', 'R', 'F'};
inline constexpr char kTagCOLR[4] = {'C', 'O', 'L', 'R'};
inline constexpr char kTagFLAG[4] = {'F', 'L', 'A', 'G'};
inline constexpr char kTagUVCV[4] = {'U', 'V', 'C', 'V'};
inline constexpr char kTagUVIM[4] = {'U', 'V', 'I', 'M'};

constexpr std::uint32_t kHeaderSize = 12;
constexpr std::uint32_t kFormSizeExcludes = 8;
constexpr std::uint32_t kPointBytes = 12;
constexpr std::uint32_t kColrSize = 4;
constexpr std::uint32_t kFlagSize = 2;
constexpr std::uint32_t kColrChunkBytes = 10; // tag, U2 size, 4 colour bytes
constexpr std::uint32_t kFlagChunkBytes = 8;  // tag, U2 size, U2 flags
constexpr std::uint8_t kColrFourthByte = 0xFF;

// Surface flag values that the export writes for the .mod material types 1, 3 and 5.
constexpr std::uint32_t kFlagsType1 = 0;
constexpr std::uint32_t kFlagsType3 = 4;
constexpr std::uint32_t kFlagsType5 = 8;

// Surface names are the decimal surface numbers; four digits do not fit the export.
constexpr int kMaxExportSurfaces = 999;

// UVCV record: 2 bytes, polygon U2, 2 bytes, point count U2, then 12 bytes per point.
constexpr std::uint32_t kUVRecordHead = 8;
constexpr std::uint32_t kUVPointBytes = 12;
constexpr std::uint32_t kMaxUVPointsChecked = 30; // the classic check: more is an error

// The reading's buffer for one UVIM entry (characters, terminator excluded).
constexpr std::uint32_t kMaxImageEntry = 79;

} // namespace kw::lwo
