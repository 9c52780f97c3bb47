// An allocator for the allocation sweep: while it counts, every allocation
// of the process is numbered from 1, and the one numbered `refuse_at` is
// refused (operator new throws std::bad_alloc, malloc returns null), as a
// system out of memory would refuse it. Linking failing_allocator.cc
// replaces operator new and delete in the whole binary, and on POSIX
// malloc, calloc and realloc too, with ICU's allocations routed through
// them; a test binary of its own links it.

#ifndef KESTROVA_TESTS_ALLOCATION_FAILING_ALLOCATOR_H_
#define KESTROVA_TESTS_ALLOCATION_FAILING_ALLOCATOR_H_

#include <cstdint>

namespace kestrova::test_support {

// Starts numbering allocations from 1; `refuse_at` 0 refuses none.
void StartCountingAllocations(uint64_t refuse_at);

struct AllocationCount {
  uint64_t allocations = 0;  // numbered since the start
  bool refused = false;      // whether number `refuse_at` came
};

// Stops numbering; every allocation succeeds again.
AllocationCount StopCountingAllocations();

// Brings the libraries that keep what they loaded for the rest of the
// process (ICU's data, collators and normalizers on POSIX) back to where
// they were before first use, so that each run of a sweep loads them
// afresh, as the first run of a process does; with `load_collators`, the
// collators are then loaded again with nothing refused (see the .cc for
// why). Nothing of theirs may be in use.
void ResetLibraryCaches(bool load_collators);

}  // namespace kestrova::test_support

#endif  // KESTROVA_TESTS_ALLOCATION_FAILING_ALLOCATOR_H_
