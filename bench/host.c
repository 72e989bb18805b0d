/*
 * orvtype_host: the plainest host of the library. For each path of a list
 * (one per line) it calls ORVGetFileType once, and at the end prints the
 * answers in the list's order, one "0xXXXX" line each.
 *
 *   orvtype_host [-j THREADS | -p PROCESSES] [-r REPEAT] [-m] LIST
 *
 * -j and -p share the list among threads or child processes; -r calls the
 * library REPEAT times per path (for instruction counts of one input); -m
 * hands each file to the library as a memory block (its bytes and one end
 * byte) instead of its path, reading the file into the block first.
 */
#include <stdint.h>

#include "orvtype/orvtype.h"
#include "path_list.h"

typedef struct Host {
    const PathList* list;
    const Options* options;
    uint16_t* answers;
} Host;

/* The file's bytes in a movable block, followed by one nonzero end byte. */
static HGLOBAL BlockOf(const char* path) {
    FILE* in = fopen(path, "rb");
    if (in == NULL) return NULL;
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    HGLOBAL block = size < 0 ? NULL : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (size_t)size + 1);
    uint8_t* bytes = block == NULL ? NULL : GlobalLock(block);
    if (bytes != NULL) {
        const size_t got = fread(bytes, 1, (size_t)size, in);
        bytes[got] = 0xFF;
        GlobalUnlock(block);
    }
    fclose(in);
    return block;
}

static void Identify(size_t index, void* context) {
    const Host* host = context;
    const char* path = host->list->paths[index];
    uint16_t answer = ORV_NO_MATCH;
    if (host->options->memory) {
        HGLOBAL block = BlockOf(path);
        for (int k = 0; k < host->options->repeat; ++k) {
            answer = ORVGetFileType(0, NULL, (intptr_t)block, NULL);
        }
        GlobalFree(block);
    } else {
        for (int k = 0; k < host->options->repeat; ++k) answer = ORVGetFileType(0, path, 0, NULL);
    }
    host->answers[index] = answer;
}

int main(int argc, char** argv) {
    const Options options =
        OptionsRead(argc, argv, "orvtype_host [-j THREADS | -p PROCESSES] [-r REPEAT] [-m] LIST");
    const PathList list = PathListRead(options.list);
    Host host = {&list, &options, SharedMemory(list.count * sizeof(uint16_t))};
    WorkersRun(list.count, options.threads, options.processes, Identify, &host);
    for (size_t k = 0; k < list.count; ++k) printf("0x%04X\n", host.answers[k]);
    return 0;
}
