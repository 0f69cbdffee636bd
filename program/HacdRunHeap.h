#pragma once
// A heap of its own for what HACD's Compute allocates. A decomposition makes
// and deletes millions of small blocks (its hull meshes are linked lists,
// copied for every candidate merge); in the general allocator that cost
// about a sixth of a decomposition, much of it in moving freed blocks
// between the thread's cache and the shared lists. While a Compute runs,
// new on its thread takes a block of the size rounded up to 16 bytes from
// that thread's region: the last one of that size freed, else the next of
// a span of that size. Delete of such a block puts it back on its size's
// list. Once the run's HACD instance is gone, the region starts again from
// its beginning (its pages stay mapped). Blocks above 1 KiB, blocks made
// outside a Compute, and a run that outgrows its region go to the general
// allocator. HACD's results do not depend on where its memory lies.
// Installed by main only: this file replaces the program's operator new
// and delete.
#include <cstddef>

class HacdRunHeap {
public:
    // Sets btHACDCompoundShape's run hooks; false (nothing changed) if the
    // address space could not be reserved.
    static bool install();

    // Whether p lies in the heap's regions.
    static bool contains(const void* p);

    // Reserved address space of one thread's region (pages are mapped as
    // they are used), and how many threads get one.
    static const std::size_t regionBytes = std::size_t(1) << 30;
    static const int regions = 8;
};
