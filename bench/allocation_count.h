// Every operator new of the benchmark process is counted, per thread.
#pragma once

#include <cstdint>

uint64_t AllocationsOfThread();
