// Inputs crafted to cost the library as much as they can: heads that make
// each walker take every step that 2000 bytes allow, and compound documents
// whose counts, chains and links are hostile. The bounded-resource tests and
// the benchmark run the same inputs.
#pragma once

#include <string>
#include <vector>

#include "detectors/detectors.h"
#include "support/compound_builder.h"
#include "support/inputs.h"

namespace orvtest {

struct WalkerCase {
    std::string name;
    orv::DetectorFn detector;
    std::string head;  // at most 2000 bytes
};
std::vector<WalkerCase> WalkerCases();

struct CompoundCase {
    std::string name;
    Bytes bytes;
};
// A few KB each (one is a tree of 2000 entries, some 260 KB).
std::vector<CompoundCase> CompoundCases();

// A document with the streams that the detectors of the default list look
// for, small ones in the mini stream and a large one in regular sectors.
CompoundBuilder DetectorStreams();

// That document with that many more entries under the root, all in one chain of
// right siblings: every lookup of a name that is not there visits them all.
Bytes LongSiblingChain(int entries);

}  // namespace orvtest
