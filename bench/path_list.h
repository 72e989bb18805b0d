/*
 * What the two plain C programs of bench/ share (orvtype_host and
 * orvtype_floor): the list of paths they are given, one per line, and the
 * workers that go through it, threads or processes, taking the next path
 * from one shared counter. POSIX only, like the script that runs them.
 */
#ifndef ORVTYPE_BENCH_PATH_LIST_H
#define ORVTYPE_BENCH_PATH_LIST_H

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

typedef struct PathList {
    char* text;   /* the whole list, each line end replaced by a zero */
    char** paths; /* the lines */
    size_t count;
} PathList;

/* Reads the list at file ("-" for standard input); exits on failure. */
static PathList PathListRead(const char* file) {
    PathList list = {NULL, NULL, 0};
    FILE* in = strcmp(file, "-") == 0 ? stdin : fopen(file, "rb");
    if (in == NULL) {
        perror(file);
        exit(2);
    }
    size_t size = 0, capacity = 1 << 16;
    list.text = malloc(capacity + 1);
    for (;;) {
        if (list.text == NULL) exit(2);
        size_t got = fread(list.text + size, 1, capacity - size, in);
        size += got;
        if (got == 0) break;
        if (size == capacity) list.text = realloc(list.text, (capacity *= 2) + 1);
    }
    if (in != stdin) fclose(in);
    list.text[size] = '\n';
    size_t lines = 0;
    for (size_t k = 0; k < size; ++k) lines += list.text[k] == '\n';
    list.paths = malloc((lines + 1) * sizeof *list.paths);
    if (list.paths == NULL) exit(2);
    char* start = list.text;
    for (size_t k = 0; k <= size; ++k) {
        if (list.text[k] != '\n') continue;
        list.text[k] = '\0';
        if (*start != '\0') list.paths[list.count++] = start;
        start = list.text + k + 1;
    }
    return list;
}

/* Memory that the workers share, processes as well as threads. */
static void* SharedMemory(size_t bytes) {
    void* at =
        mmap(NULL, bytes ? bytes : 1, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) {
        perror("mmap");
        exit(2);
    }
    return at;
}

typedef void (*PathWork)(size_t index, void* context);

typedef struct Workers {
    atomic_size_t* next;
    size_t count;
    PathWork work;
    void* context;
} Workers;

static void* WorkerRun(void* argument) {
    const Workers* workers = argument;
    for (;;) {
        size_t k = atomic_fetch_add(workers->next, 1);
        if (k >= workers->count) return NULL;
        workers->work(k, workers->context);
    }
}

/*
 * Calls work once for each index below count: on this thread when threads
 * and processes are both at most 1, else in that many threads or child
 * processes, each taking the next index from a shared counter.
 */
static void WorkersRun(size_t count, int threads, int processes, PathWork work, void* context) {
    Workers workers = {SharedMemory(sizeof(atomic_size_t)), count, work, context};
    atomic_init(workers.next, 0);
    if (processes > 1) {
        for (int p = 0; p < processes; ++p) {
            pid_t child = fork();
            if (child < 0) {
                perror("fork");
                exit(2);
            }
            if (child == 0) {
                WorkerRun(&workers);
                _exit(0);
            }
        }
        int status = 0;
        while (wait(&status) > 0) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) exit(2);
        }
    } else if (threads > 1) {
        pthread_t* ids = malloc((size_t)threads * sizeof *ids);
        if (ids == NULL) exit(2);
        for (int t = 0; t < threads; ++t) {
            if (pthread_create(&ids[t], NULL, WorkerRun, &workers) != 0) exit(2);
        }
        for (int t = 0; t < threads; ++t) pthread_join(ids[t], NULL);
        free(ids);
    } else {
        WorkerRun(&workers);
    }
    munmap(workers.next, sizeof(atomic_size_t));
}

/*
 * The options both programs take: [-j THREADS | -p PROCESSES] [-r REPEAT]
 * LIST, where REPEAT is how many times each path is taken in turn, and
 * orvtype_host's -m (memory mode).
 */
typedef struct Options {
    int threads;
    int processes;
    int repeat;
    int memory;
    const char* list;
} Options;

static Options OptionsRead(int argc, char** argv, const char* usage) {
    Options options = {1, 1, 1, 0, NULL};
    int c;
    while ((c = getopt(argc, argv, "j:p:r:m")) != -1) {
        switch (c) {
            case 'j': options.threads = atoi(optarg); break;
            case 'p': options.processes = atoi(optarg); break;
            case 'r': options.repeat = atoi(optarg); break;
            case 'm': options.memory = 1; break;
            default: fprintf(stderr, "usage: %s\n", usage); exit(2);
        }
    }
    if (optind + 1 != argc || options.threads < 1 || options.processes < 1 || options.repeat < 1) {
        fprintf(stderr, "usage: %s\n", usage);
        exit(2);
    }
    options.list = argv[optind];
    return options;
}

#endif
