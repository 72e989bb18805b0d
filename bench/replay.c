/*
 * orvtype_replay: the library's system calls for each path and nothing else.
 * Each line of the list holds the reads that ORVGetFileType makes of one
 * file, as OFFSET:SIZE pairs parted by spaces, then a tab and the path:
 *
 *   0:12288 12784:4 1043210:65536<TAB>/usr/share/some/file
 *
 * (bench/replay_trace.py writes such a list from a trace of orvtype_host).
 * For each line it opens the path with the library's flags, checks with
 * fstat that it is a regular file, issues each pread at its offset and of its
 * size, and closes it. Timed beside orvtype_floor and orvtype_host, it parts
 * what a call costs in the kernel from what the library spends itself.
 *
 *   orvtype_replay [-j THREADS | -p PROCESSES] [-r REPEAT] LIST
 *
 * It prints how many paths it opened, how many reads it issued and how many
 * bytes they returned.
 */
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <sys/stat.h>

#include "path_list.h"

typedef struct Read {
    off_t offset;
    size_t size;
} Read;

typedef struct Replay {
    const PathList* list;
    int repeat;
    const char** paths;    /* the path of each line */
    Read** reads;          /* each line's reads, ending at the first of size 0 */
    size_t buffer_size;    /* the largest read of the list */
    atomic_size_t* totals; /* paths opened, reads issued, bytes returned */
} Replay;

/* Splits each line into its reads and its path before anything is timed. */
static void ReplayParse(Replay* replay) {
    const PathList* list = replay->list;
    replay->paths = malloc((list->count + 1) * sizeof *replay->paths);
    replay->reads = malloc((list->count + 1) * sizeof *replay->reads);
    if (replay->paths == NULL || replay->reads == NULL) exit(2);
    for (size_t k = 0; k < list->count; ++k) {
        char* line = list->paths[k];
        char* tab = strchr(line, '\t');
        if (tab == NULL) {
            fprintf(stderr, "orvtype_replay: line %zu has no tab before its path\n", k + 1);
            exit(2);
        }
        *tab = '\0';
        replay->paths[k] = tab + 1;
        size_t pairs = 1;
        for (const char* c = line; *c != '\0'; ++c) pairs += *c == ':';
        Read* reads = malloc(pairs * sizeof *reads);
        if (reads == NULL) exit(2);
        size_t n = 0;
        for (char* c = line; *c != '\0';) {
            char* end = NULL;
            errno = 0;
            const unsigned long long offset = strtoull(c, &end, 10);
            if (end == c || *end != ':') goto bad;
            c = end + 1;
            const unsigned long long size = strtoull(c, &end, 10);
            if (end == c || size == 0 || errno != 0 || offset > INT64_MAX) goto bad;
            reads[n++] = (Read){(off_t)offset, (size_t)size};
            if (size > replay->buffer_size) replay->buffer_size = (size_t)size;
            c = end;
            while (*c == ' ') ++c;
        }
        reads[n] = (Read){0, 0};
        replay->reads[k] = reads;
        continue;
    bad:
        fprintf(stderr, "orvtype_replay: line %zu: reads are OFFSET:SIZE parted by spaces\n",
                k + 1);
        exit(2);
    }
}

static void Issue(size_t index, void* context) {
    const Replay* replay = context;
    /* One buffer per worker thread, as large as the largest read. */
    static _Thread_local unsigned char* buffer;
    if (buffer == NULL && (buffer = malloc(replay->buffer_size + 1)) == NULL) exit(2);
    for (int k = 0; k < replay->repeat; ++k) {
        const int fd = open(replay->paths[index], O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            size_t reads = 0, bytes = 0;
            for (const Read* read = replay->reads[index]; read->size != 0; ++read) {
                const ssize_t got = pread(fd, buffer, read->size, read->offset);
                ++reads;
                if (got > 0) bytes += (size_t)got;
            }
            if (k == 0) {
                atomic_fetch_add(&replay->totals[1], reads);
                atomic_fetch_add(&replay->totals[2], bytes);
            }
        }
        if (k == 0) atomic_fetch_add(&replay->totals[0], 1);
        close(fd);
    }
}

int main(int argc, char** argv) {
    const Options options =
        OptionsRead(argc, argv, "orvtype_replay [-j THREADS | -p PROCESSES] [-r REPEAT] LIST");
    const PathList list = PathListRead(options.list);
    Replay replay = {&list, options.repeat, NULL, NULL, 0, SharedMemory(3 * sizeof(atomic_size_t))};
    for (int k = 0; k < 3; ++k) atomic_init(&replay.totals[k], 0);
    ReplayParse(&replay);
    WorkersRun(list.count, options.threads, options.processes, Issue, &replay);
    printf("%zu of %zu opened, %zu reads, %zu bytes\n", (size_t)atomic_load(&replay.totals[0]),
           list.count, (size_t)atomic_load(&replay.totals[1]),
           (size_t)atomic_load(&replay.totals[2]));
    return 0;
}
