// Real files made by real tools: every file of the project's corpus
// (tests/corpus/files, listed in tests/corpus/manifest.tsv) and of the shared
// corpus beside the project (listed in tests/corpus/shared-expected.tsv) must
// get its expected type code in all three input modes, and single-family
// request lists must agree with that answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "api/registry.h"
#include "support/cases.h"
#include "support/inputs.h"

namespace {

using orvtest::Bytes;

// Families whose detectors have not landed yet. A row whose expected answer,
// or whose actual answer, belongs to one of these families is reported as
// skipped instead of failed when the answer differs. Empty it as the
// detectors arrive; disagreement between the input modes always fails.
constexpr std::array<uint8_t, 0> kPendingFamilies = {};

struct CorpusRow {
    std::string name;  // test name
    std::string file;  // path relative to the corpus root
    uint16_t expected = 0xFFFF;
    bool shared = false;
};

// Test listings name the file rather than the record's bytes.
void PrintTo(const CorpusRow& row, std::ostream* out) { *out << row.file; }

std::filesystem::path SourceDir() { return std::filesystem::path(ORVTYPE_SOURCE_DIR); }

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t')) cells.push_back(cell);
    if (!line.empty() && line.back() == '\t') cells.emplace_back();
    return cells;
}

// Reads a manifest whose header names the columns "file" and "expected".
std::vector<CorpusRow> ReadManifest(const std::filesystem::path& path, bool shared) {
    std::vector<CorpusRow> rows;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return rows;
    const std::vector<std::string> header = SplitTabs(line);
    const auto column = [&](const std::string& title) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), title) - header.begin());
    };
    const size_t fileColumn = column("file");
    const size_t expectedColumn = column("expected");
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::vector<std::string> cells = SplitTabs(line);
        if (cells.size() <= std::max(fileColumn, expectedColumn)) continue;
        CorpusRow row;
        row.file = cells[fileColumn];
        row.expected = static_cast<uint16_t>(std::stoul(cells[expectedColumn], nullptr, 16));
        row.shared = shared;
        row.name = (shared ? "shared_" : "own_") + row.file;
        rows.push_back(row);
    }
    return rows;
}

std::vector<CorpusRow> OwnRows() {
    return ReadManifest(SourceDir() / "tests/corpus/manifest.tsv", false);
}

std::vector<CorpusRow> SharedRows() {
    return ReadManifest(SourceDir() / "tests/corpus/shared-expected.tsv", true);
}

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One input handed to the library in each of the three modes.
class CorpusInput {
public:
    CorpusInput(std::filesystem::path path, Bytes bytes)
        : path_(std::move(path)), bytes_(std::move(bytes)), block_(bytes_) {}

    // The ORVGetFileTypeInstalled answer in file, memory-block and callback mode.
    std::array<uint16_t, 3> Installed(const std::vector<uint16_t>& codes) const {
        std::vector<std::pair<uint16_t, uint16_t>> records;
        for (uint16_t code : codes) records.emplace_back(4, code);
        const Bytes list = orvtest::RequestList(records);
        const auto* requests = reinterpret_cast<const ORVTypeRequest*>(list.data());
        const auto length = static_cast<int32_t>(list.size());
        orvtest::CallbackClient client(bytes_);
        return {
            ORVGetFileTypeInstalled(0, path_.string().c_str(), requests, length, 0, nullptr),
            ORVGetFileTypeInstalled(0, nullptr, requests, length, block_.value(), nullptr),
            ORVGetFileTypeInstalled(0, nullptr, requests, length, client.value(),
                                    &orvtest::CallbackClient::Callback),
        };
    }

    // The ORVGetFileType answer in the three modes.
    std::array<uint16_t, 3> FileType() const {
        orvtest::CallbackClient client(bytes_);
        return {
            ORVGetFileType(0, path_.string().c_str(), 0, nullptr),
            ORVGetFileType(0, nullptr, block_.value(), nullptr),
            ORVGetFileType(0, nullptr, client.value(), &orvtest::CallbackClient::Callback),
        };
    }

private:
    std::filesystem::path path_;
    Bytes bytes_;
    orvtest::MemoryBlock block_;
};

std::string Hex(uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

std::string Modes(const std::array<uint16_t, 3>& answers) {
    return "file " + Hex(answers[0]) + ", memory " + Hex(answers[1]) + ", callback " +
           Hex(answers[2]);
}

bool IsPending(uint16_t code) {
    if (code == 0xFFFF) return false;
    const auto family = static_cast<uint8_t>(code >> 8);
    return std::find(kPendingFamilies.begin(), kPendingFamilies.end(), family) !=
           kPendingFamilies.end();
}

class Corpus : public testing::TestWithParam<CorpusRow> {};

TEST_P(Corpus, AnswersTheExpectedType) {
    const CorpusRow& row = GetParam();
    std::filesystem::path root;
    if (row.shared) {
        root = orvtest::SharedCorpus();
        if (root.empty()) GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    } else {
        root = SourceDir() / "tests/corpus/files";
    }
    const std::filesystem::path path = root / row.file;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    const CorpusInput input(path, ReadAll(path));

    const std::array<uint16_t, 3> answers = input.FileType();
    ASSERT_TRUE(answers[0] == answers[1] && answers[1] == answers[2])
        << row.file << ": the input modes disagree: " << Modes(answers);
    if (answers[0] != row.expected && (IsPending(row.expected) || IsPending(answers[0]))) {
        GTEST_SKIP() << row.file << ": expected " << Hex(row.expected) << ", got "
                     << Hex(answers[0]) << " (detector pending)";
    }
    EXPECT_EQ(Hex(answers[0]), Hex(row.expected)) << row.file;
    if (row.expected == 0xFFFF) return;

    // The expected type alone, and its family with any variant, match at once.
    const auto family = static_cast<uint16_t>(row.expected & 0xFF00);
    for (uint16_t code : {row.expected, family}) {
        const std::array<uint16_t, 3> alone = input.Installed({code});
        EXPECT_EQ(alone, (std::array<uint16_t, 3>{0, 0, 0}))
            << row.file << ": a list of " << Hex(code) << " alone answers " << Modes(alone);
    }
    // No default request before the expected one matches.
    const auto& defaults = orv::DefaultRequestCodes;
    const auto position = static_cast<size_t>(
        std::find(defaults.begin(), defaults.end(), row.expected) - defaults.begin());
    ASSERT_LT(position, defaults.size()) << Hex(row.expected) << " is no default code";
    if (position == 0) return;
    const std::vector<uint16_t> before(defaults.begin(),
                                       defaults.begin() + static_cast<long>(position));
    const std::array<uint16_t, 3> earlier = input.Installed(before);
    EXPECT_EQ(earlier, (std::array<uint16_t, 3>{0xFFFF, 0xFFFF, 0xFFFF}))
        << row.file << ": the default requests before " << Hex(row.expected) << " answer "
        << Modes(earlier);
}

INSTANTIATE_TEST_SUITE_P(Own, Corpus, testing::ValuesIn(OwnRows()), orvtest::CaseName{});
INSTANTIATE_TEST_SUITE_P(Shared, Corpus, testing::ValuesIn(SharedRows()), orvtest::CaseName{});

// The manifests list every file of the project's corpus, and only those.
TEST(CorpusManifest, ListsEveryFile) {
    const std::filesystem::path root = SourceDir() / "tests/corpus/files";
    std::vector<std::string> listed;
    for (const CorpusRow& row : OwnRows()) listed.push_back(row.file);
    std::vector<std::string> present;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            present.push_back(std::filesystem::relative(entry.path(), root).generic_string());
        }
    }
    std::sort(listed.begin(), listed.end());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(listed, present);
}

}  // namespace
