// The whole default walk in file mode: the fuzz bytes are written to a file of
// this process's own and identified by path, so that the file back end's read
// window, its refills at 12,288-byte boundaries and its seeks from the end see
// every input as the other modes do.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_input.h"

namespace {

const std::string& InputPath() {
    static const std::string path = [] {
        const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
                                                 ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path();
        return (folder / ("orvtype-fuzz-" + std::to_string(::getpid()))).string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = InputPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (written) ORVGetFileType(0, path.c_str(), 0, nullptr);
    std::remove(path.c_str());
    return 0;
}
