// orvtype: prints the type code of each file named on the command line.
#include "orvtype/orvtype.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvtype PATH...\n");
        return 2;
    }
    int status = 0;
    for (int k = 1; k < argc; ++k) {
        const uint16_t code = ORVGetFileType(0, argv[k], 0, nullptr);
        if (code == ORV_NO_MATCH) status = 1;
        std::printf("%s: 0x%04X\n", argv[k], code);
    }
    return status;
}
