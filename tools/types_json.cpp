// Writes the table of types as JSON (share/orvtype/types.json) to the file
// named on its command line: the same bytes as `orvtype --list --json`.
#include <cstdio>
#include <string>

#include "type_names.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvtype_types_json_writer FILE\n");
        return 2;
    }
    const std::string json = orvtool::TypesJson();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(json.data(), 1, json.size(), file) == json.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: cannot write the table\n", argv[1]);
        return 1;
    }
    return 0;
}
