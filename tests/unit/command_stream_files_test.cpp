// Real plots and pictures through the command-stream walkers: the plotutils
// samples beside the tests, and the shared corpus where it is present.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "detectors/detectors.h"
#include "support/inputs.h"

namespace orv {
namespace {

using orvtest::Bytes;
namespace fs = std::filesystem;

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The head the detection loop would hand over: at most the first 2000 bytes,
// copied to a buffer of exactly that size.
uint16_t DetectHead(DetectorFn detector, const Bytes& file) {
    const Bytes head(file.begin(), file.begin() + std::min<ptrdiff_t>(file.size(), 2000));
    return detector(head.data(), static_cast<int32_t>(head.size()), nullptr);
}

const fs::path kPlots = fs::path(ORVTYPE_SOURCE_DIR) / "tests/fixtures/vector/plotutils";

TEST(CommandStreamFiles, PlotutilsOutputGetsItsTypeCode) {
    const struct {
        const char* file;
        DetectorFn detector;
        uint16_t code;
    } cases[] = {
        {"binary.cgm", DetectCgm, 0x0200},         {"binary-v1.cgm", DetectCgm, 0x0200},
        {"clear-text.cgm", DetectCgm, 0x0200},     {"emulate-color.cgm", DetectCgm, 0x0200},
        {"hpgl2.hpgl", DetectHpgl, 0x0F00},        {"hpgl15.hpgl", DetectHpgl, 0x0F00},
        {"hpgl1.hpgl", DetectHpgl, 0x0F00},        {"hpgl2-a4.hpgl", DetectHpgl, 0x0F00},
        {"hpgl2-colors.hpgl", DetectHpgl, 0x0F00}, {"labels.pcl", DetectHpgl, 0x0F00},
    };
    for (const auto& c : cases) {
        const Bytes file = ReadFile(kPlots / c.file);
        ASSERT_FALSE(file.empty()) << c.file;
        EXPECT_EQ(DetectHead(c.detector, file), 1) << c.file;
        const auto answers = orvtest::GetFileTypeInAllModes(file);
        EXPECT_EQ(answers.file, c.code) << c.file;
        EXPECT_EQ(answers.memory, c.code) << c.file;
        EXPECT_EQ(answers.callback, c.code) << c.file;
    }
}

// Each walker reads every prefix of a real file inside the prefix: heads cut
// in the middle of an element, an escape or an operand.
TEST(CommandStreamFiles, EveryPrefixOfAPlotIsWalkedInsideTheHead) {
    for (const char* name : {"binary.cgm", "labels.pcl"}) {
        const Bytes file = ReadFile(kPlots / name);
        ASSERT_FALSE(file.empty()) << name;
        for (size_t length = 1; length <= file.size() && length <= 2000; ++length) {
            const Bytes head(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
            const auto n = static_cast<int32_t>(length);
            EXPECT_LE(DetectCgm(head.data(), n, nullptr), 1);
            EXPECT_LE(DetectNaplps(head.data(), n, nullptr), 1);
            // A plot cut short is still a plot.
            if (name == std::string("labels.pcl")) {
                EXPECT_EQ(DetectHpgl(head.data(), n, nullptr), 1) << length;
            } else {
                EXPECT_LE(DetectHpgl(head.data(), n, nullptr), 1);
            }
        }
    }
}

TEST(CommandStreamFiles, SharedCorpusCgmAndNaplps) {
    const fs::path corpus = orvtest::SharedCorpus();
    if (corpus.empty()) GTEST_SKIP() << "the shared corpus is absent";
    int seen = 0;
    const struct {
        const char* folder;
        DetectorFn detector;
    } folders[] = {{"cgm", DetectCgm}, {"naplps", DetectNaplps}};
    for (const auto& folder : folders) {
        if (!fs::is_directory(corpus / folder.folder)) continue;
        for (const auto& entry : fs::directory_iterator(corpus / folder.folder)) {
            if (!entry.is_regular_file()) continue;
            const Bytes file = ReadFile(entry.path());
            if (file.empty()) continue;
            ++seen;
            EXPECT_EQ(DetectHead(folder.detector, file), 1) << entry.path();
            // No NAPLPS picture and no metafile reads as a plotter file.
            EXPECT_EQ(DetectHead(DetectHpgl, file), 0) << entry.path();
        }
    }
    if (seen == 0) GTEST_SKIP() << "no CGM or NAPLPS files in the shared corpus";
}

}  // namespace
}  // namespace orv
