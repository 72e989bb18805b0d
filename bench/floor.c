/*
 * orvtype_floor: the least that any identifier reading a file must do, for
 * each path of a list (one per line): open it, read its first 2000 bytes,
 * close it. It prints how many paths it could open.
 *
 *   orvtype_floor [-j THREADS | -p PROCESSES] [-r REPEAT] LIST
 */
#include <fcntl.h>

#include "path_list.h"

typedef struct Floor {
    const PathList* list;
    int repeat;
    atomic_size_t* opened;
} Floor;

static void Touch(size_t index, void* context) {
    const Floor* state = context;
    unsigned char head[2000];
    for (int k = 0; k < state->repeat; ++k) {
        const int fd = open(state->list->paths[index], O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (read(fd, head, sizeof head) >= 0 && k == 0) atomic_fetch_add(state->opened, 1);
        close(fd);
    }
}

int main(int argc, char** argv) {
    const Options options =
        OptionsRead(argc, argv, "orvtype_floor [-j THREADS | -p PROCESSES] [-r REPEAT] LIST");
    const PathList list = PathListRead(options.list);
    Floor state = {&list, options.repeat, SharedMemory(sizeof(atomic_size_t))};
    atomic_init(state.opened, 0);
    WorkersRun(list.count, options.threads, options.processes, Touch, &state);
    printf("%zu of %zu opened\n", (size_t)atomic_load(state.opened), list.count);
    return 0;
}
