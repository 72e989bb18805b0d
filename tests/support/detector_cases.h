// Table-driven tests of detectors. Every head case runs on a copy of its head
// in a heap block of exactly the head's length, and again on every shorter
// prefix, so that the sanitizer reports any read at or beyond the head length.
// Real files come from tests/fixtures/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "detectors/detectors.h"
#include "support/compound_builder.h"
#include "support/inputs.h"

namespace orvtest {

// A head, the detector that reads it, and the answer expected.
struct HeadCase {
    HeadCase(std::string caseName, orv::DetectorFn fn, std::string bytes, uint16_t answer)
        : name(std::move(caseName)), detector(fn), head(std::move(bytes)), expected(answer) {}
    HeadCase(std::string caseName, orv::DetectorFn fn, const Bytes& bytes, uint16_t answer)
        : HeadCase(std::move(caseName), fn, std::string(bytes.begin(), bytes.end()), answer) {}

    std::string name;
    orv::DetectorFn detector;
    std::string head;
    uint16_t expected;

    friend void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }
};

inline uint16_t DetectOnExactHead(orv::DetectorFn detector, std::string_view head) {
    const auto block = std::make_unique<uint8_t[]>(head.empty() ? 1 : head.size());
    if (!head.empty()) std::memcpy(block.get(), head.data(), head.size());
    return detector(block.get(), static_cast<int32_t>(head.size()), nullptr);
}

inline uint16_t DetectOnExactHead(orv::DetectorFn detector, const Bytes& head) {
    return DetectOnExactHead(
        detector, std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
}

// Every prefix of the head, down to one byte: each must be read in bounds.
inline void DetectOnEveryPrefix(orv::DetectorFn detector, std::string_view head) {
    for (size_t size = head.size(); size >= 1; --size) {
        (void)DetectOnExactHead(detector, head.substr(0, size));
    }
}

inline void ExpectHeadCase(const HeadCase& c) {
    EXPECT_EQ(DetectOnExactHead(c.detector, c.head), c.expected) << c.name;
    DetectOnEveryPrefix(c.detector, c.head);
}

// The bytes of tests/fixtures/<relative>; empty (and a test failure) when the
// file cannot be read.
inline Bytes ReadFixture(const std::string& relative) {
    const std::string path = std::string(ORVTYPE_SOURCE_DIR) + "/tests/fixtures/" + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The head that the detection loop hands to a detector: the first 2000 bytes.
inline Bytes HeadOf(const Bytes& content) {
    return Bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(
                                                        std::min<size_t>(content.size(), 2000)));
}

// The head the detection loop would hand over for a file: its first 2000
// bytes at most.
inline std::string ReadHead(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string head(2000, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

// A real file under tests/fixtures/, its detector and the answer expected.
struct FixtureCase {
    const char* file;
    orv::DetectorFn detector;
    uint16_t family;
    uint16_t expected;
};

// The detector's answer on the file's head, and the answer of a request list
// that names the family alone (position 0, or no match).
inline void ExpectFixtureCase(const FixtureCase& c) {
    SCOPED_TRACE(c.file);
    const Bytes content = ReadFixture(c.file);
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(DetectOnExactHead(c.detector, HeadOf(content)), c.expected);
    EXPECT_EQ(GetInstalledType(content, {c.family}), c.expected != 0 ? 0 : 0xFFFF);
}

// A whole input, the stream detector that reads it, and the answer expected.
struct StreamCase {
    std::string name;
    orv::DetectorFn detector;
    Bytes input;
    uint16_t expected;

    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

// The detector answers the same over the input in every mode, and leaves the
// stream as it found it: usable, and presenting the input itself.
inline void ExpectStreamAnswerInEveryMode(orv::DetectorFn detector, const Bytes& input,
                                          uint16_t expected) {
    for (const InputMode mode : kAllModes) {
        SCOPED_TRACE(InputModeName(mode));
        StreamOver stream(input, mode);
        ASSERT_NE(stream.get(), nullptr);
        EXPECT_EQ(detector(nullptr, 0, stream.get()), expected);
        EXPECT_TRUE(PresentsFromTheStart(stream.get(), input));
    }
}

inline void ExpectStreamCase(const StreamCase& c) {
    ExpectStreamAnswerInEveryMode(c.detector, c.input, c.expected);
}

// ORVGetFileType answers the code for the bytes in every input mode.
inline void ExpectTypeInEveryMode(const Bytes& content, uint16_t code) {
    const ModeAnswers answers = GetFileTypeInAllModes(content);
    EXPECT_EQ(answers.file, code) << "file mode";
    EXPECT_EQ(answers.memory, code) << "memory-block mode";
    EXPECT_EQ(answers.callback, code) << "callback mode";
}

}  // namespace orvtest
