// Layout of the game's model file (.mod). All numbers little-endian.
#pragma once

#include <cstdint>

namespace kw::mod {

inline constexpr char kTagMDLS[4] = {'M', 'D', 'L', 'S'};
inline constexpr char kTagSTRS[4] = {'S', 'T', 'R', 'S'};
inline constexpr char kTagMATS[4] = {'M', 'A', 'T', 'S'};
inline constexpr char kTagPNTS[4] = {'P', 'N', 'T', 'S'};
inline constexpr char kTagMOD0[4] = {'M', 'O', 'D', '0'};
inline constexpr char kTagVTXS[4] = {'V', 'T', 'X', 'S'};
inline constexpr char kTagPOLY[4] = {'P', 'O', 'L', 'Y'};

// MDLS header.
constexpr std::uint32_t kHeaderSize = 44;
constexpr std::uint32_t kTotalSizeOffset = 4;
constexpr std::uint32_t kTotalSizeExcludes = 8; // the tag and the size field itself
constexpr std::uint32_t kMeshCountOffset = 16;
constexpr std::uint32_t kMaxMeshes = 3; // the game's levels of detail, the nearest first
constexpr std::uint32_t kHeaderWord8 = 512;
constexpr float kHeaderFloat20 = 5.0f;
constexpr std::uint32_t kHeaderWord24 = 0;
constexpr float kHeaderFloats28[4] = {350.0f, 355.0f, 360.0f, 365.0f};
constexpr float kMinRadius = 0.0f;
constexpr float kMaxRadius = 100.0f;

// Every section and subsection: tag and 4-byte size.
constexpr std::uint32_t kSectionHead = 8;
// A count, index or reference: a 16-bit value in a 4-byte slot.
constexpr std::uint32_t kSlot = 4;
constexpr std::uint32_t kMaxSlotValue = 0xFFFF;

// STRS pads the pool with zero bytes to a multiple of this; its size leaves them out.
constexpr std::uint32_t kPoolAlign = 4;
constexpr std::uint32_t PoolPadding(std::uint32_t poolSize) {
    return (kPoolAlign - poolSize % kPoolAlign) % kPoolAlign;
}

// Whether a reference into the string pool (a texture's or a tagged point's name) can be
// followed: it lands inside the pool of poolSize bytes, or inside the zero bytes of the
// padding after it (zeroPadding of them lie in the file), which read as the empty string.
// The padding counts because the writers give a surface without a description the texture
// reference 1, which lies in the padding when the pool holds only the empty string.
constexpr bool PoolReferenceFits(std::uint32_t ref, std::uint32_t poolSize,
                                 std::uint32_t zeroPadding) {
    const std::uint32_t padding =
        zeroPadding < PoolPadding(poolSize) ? zeroPadding : PoolPadding(poolSize);
    return std::uint64_t{ref} < std::uint64_t{poolSize} + padding;
}

// MATS record.
constexpr std::uint32_t kMaterialRecord = 28;
constexpr std::uint32_t kMaterialZeroBytes = 16;
constexpr std::uint32_t kNoTextureRef = 1;

// PNTS record: x, y, z and the name reference.
constexpr std::uint32_t kTagPointRecord = 16;

// MOD0: size, vertexCount slot, polyCount slot, then VTXS tag and size.
constexpr std::uint32_t kMod0CountsBytes = 8;
constexpr std::uint32_t kPointBytes = 12;

// POLY: size, cornerCount slot, material slot, face normal, then the corners.
constexpr std::uint32_t kPolyFixedBytes = 20; // counted by the POLY size
constexpr std::uint32_t kCornerRecord = 28;
constexpr std::uint32_t kFaceNormalOffset = 16;  // from the POLY tag
constexpr std::uint32_t kFirstCornerOffset = 28; // from the POLY tag
constexpr float kNormalPlaceholder = 1.0f;
constexpr float kNoTexCoord = 1.0f;

} // namespace kw::mod
