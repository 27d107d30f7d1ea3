// What the fuzz targets share: whole jobs run in one process, each input with a report of its
// own that no one hears, the menus' endings read from it.
#pragma once

#include "examine/examine.h"
#include "formats/formats.h"
#include "app/console.h"
#include "fileio/fileio.h"
#include "model/model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kwfuzz {

inline void quietStart() {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

inline std::unique_ptr<kw::File> memFile(const std::uint8_t* data, std::size_t size,
                                         kw::FileKind kind, const char* name) {
    auto f = std::make_unique<kw::File>();
    f->bytes.assign(data, data + size);
    f->kind = kind;
    f->name = name;
    return f; // never open on disk: nothing reaches a file
}

// True when a file's bytes are still exactly the input's.
inline bool sameBytes(const kw::ByteBlock& bytes, const std::uint8_t* data, std::size_t size) {
    return bytes.size() == size && std::equal(bytes.begin(), bytes.end(), data);
}

// A finding: the harness aborts so that the fuzzer keeps the input.
#define KW_FUZZ_CHECK(cond)                                                                        \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__);        \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The command line's rule: a job that said no error wrote a .mod that check passes.
inline void checkPassesWhenNoError(const kw::Report& report, kw::File& mod,
                                   std::size_t errorsBefore) {
    if (report.Errors() != errorsBefore) return;
    kw::Report unheard;
    kw::examine::Findings found = kw::formats::Named("mod")->examine(unheard, mod);
    for (const kw::Diagnostic& p : found.problems)
        std::fprintf(stderr, "%s\n", kw::examine::ProblemLine(mod.name, p).c_str());
    KW_FUZZ_CHECK(found.problems.empty());
}

// Keeps mutated inputs deep: the FORM size matches the length and no chunk claims more
// bytes than follow it.
inline void fixLwoSizes(std::uint8_t* data, std::size_t size) {
    if (size < 12) return;
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            data[at + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
    };
    put(4, std::uint32_t(size - 8));
    std::size_t at = 12;
    while (size - at >= 8) {
        std::uint32_t chunk = std::uint32_t(data[at + 4]) << 24 |
                              std::uint32_t(data[at + 5]) << 16 | std::uint32_t(data[at + 6]) << 8 |
                              data[at + 7];
        if (chunk > size - at - 8) {
            chunk = std::uint32_t(size - at - 8);
            put(at + 4, chunk);
        }
        at += 8 + chunk + (chunk & 1);
        if (at > size) break;
    }
}

// The same for a .mod: the total size and every MOD0 size within the file.
inline void fixModSizes(std::uint8_t* data, std::size_t size) {
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            data[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
    };
    if (size >= 8) put(4, std::uint32_t(size - 8));
    for (std::size_t at = 0; at + 8 <= size; ++at) {
        if (std::memcmp(data + at, "MOD0", 4) != 0) continue;
        std::uint32_t declared = std::uint32_t(data[at + 4]) | std::uint32_t(data[at + 5]) << 8 |
                                 std::uint32_t(data[at + 6]) << 16 |
                                 std::uint32_t(data[at + 7]) << 24;
        if (declared > size - at - 8) put(at + 4, std::uint32_t(size - at - 8));
    }
}

} // namespace kwfuzz

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// The start of a target that runs jobs quietly in one process.
#define KW_FUZZ_QUIET_TARGET()                                                                     \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                           \
        kwfuzz::quietStart();                                                                      \
        return 0;                                                                                  \
    }

// A mutator that lets libFuzzer mutate, then puts the sizes right with fix(data, size).
#define KW_FUZZ_SIZE_FIXING_MUTATOR(fix)                                                           \
    extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,           \
                                                   std::size_t maxSize, unsigned int) {            \
        size = LLVMFuzzerMutate(data, size, maxSize);                                              \
        fix(data, size);                                                                           \
        return size;                                                                               \
    }
