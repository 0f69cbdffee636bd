/*
 * Replaces the program's operator new and delete so that, while a hooked Compute runs on a thread,
 * blocks of up to 1024 bytes come from that thread's region of one large mapping. The run hooks
 * turn this on (computeStarts), turn it off (computeEnded) and rewind the region (instanceGone).
 * Delete recognises a heap block by its address alone and looks its size up in spanClass, so
 * blocks carry no header. Whatever the region cannot serve goes to malloc.
 */
#include "program/HacdRunHeap.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "decomposition/btHACDCompoundShape.h"

namespace {

char* heapStart = nullptr;  // regions * regionBytes, reserved, not committed
char* heapEnd = nullptr;
// May rise above the number of regions, as takeRegion adds before it tests.
std::atomic<int> regionsGiven{0};

// A region is cut into spans of one block size each; a freed block goes on
// its size's list and is the next one given out, so a run works in the same
// few hot pages instead of ever new ones.
const std::size_t spanBytes = std::size_t(64) << 10;
const std::size_t classBytes = 16;  // block sizes: 16, 32, ... largestBlock
const std::size_t largestBlock = 1024;
const int classCount = int(largestBlock / classBytes);

// The link is stored in the freed block itself; even the smallest block, 16 bytes, has room for
// it.
struct FreeBlock {
    FreeBlock* next;
};

// One per thread, so allocate and release touch the lists without a lock. Spans from start up to
// nextSpan have been cut, the rest up to end are untouched.
struct ThreadRegion {
    char* start = nullptr;
    char* end = nullptr;
    char* nextSpan = nullptr;
    bool inCompute = false;
    FreeBlock* freeBlocks[classCount] = {};
    char* spanNext[classCount] = {};  // the unused rest of each size's current span
    char* spanEnd[classCount] = {};
};
// Has constant initial values and no destructor, so operator new can use it at any point in a
// thread's life.
thread_local ThreadRegion region;
// The block size of each span of the heap (class + 1; 0: not given out).
unsigned char* spanClass = nullptr;

const std::size_t blockAlignment = 16;  // what operator new promises (__STDCPP_DEFAULT_NEW_ALIGNMENT__)

// Regions of threads that ended, given to the next thread that needs one.
std::mutex returnedLock;
// Growing this vector calls the operator new below, which does not take returnedLock, so a push
// under the lock cannot deadlock.
std::vector<int> returnedRegions;

// Its destructor runs when the thread ends and hands the region on; -1 means the thread never got
// one.
struct RegionOwner {
    int index = -1;
    ~RegionOwner() {
        if (index < 0) return;
        std::lock_guard<std::mutex> hold(returnedLock);
        returnedRegions.push_back(index);
    }
};

void takeRegion() {
    static thread_local RegionOwner owner;
    int r = -1;
    {
        std::lock_guard<std::mutex> hold(returnedLock);
        if (!returnedRegions.empty()) {
            r = returnedRegions.back();
            returnedRegions.pop_back();
        }
    }
    if (r < 0) r = regionsGiven.fetch_add(1);
    // With all regions in use the thread keeps a null start, so its Compute uses malloc. The next
    // Compute tries again and may find a returned region.
    if (r >= HacdRunHeap::regions) return;
    owner.index = r;
    // Region 2, for example, covers the bytes from 2 GiB up to 3 GiB after heapStart.
    region.start = region.nextSpan = heapStart + std::size_t(r) * HacdRunHeap::regionBytes;
    region.end = region.start + HacdRunHeap::regionBytes;
}

void computeStarts() {
    if (!region.start) takeRegion();
    region.inCompute = region.start != nullptr;
}

// Blocks already given out stay valid and can still be deleted; only new requests go back to
// malloc.
void computeEnded() { region.inCompute = false; }

// The run's blocks must be dead by now, since the same memory is handed out again from the
// region's start.
void instanceGone() {
    region.inCompute = false;
    for (int c = 0; c < classCount; ++c) {
        region.freeBlocks[c] = nullptr;
        region.spanNext[c] = region.spanEnd[c] = nullptr;
    }
    // Only spans that were cut need clearing. Without a region both pointers are null and the loop
    // does not run.
    for (char* span = region.start; span < region.nextSpan; span += spanBytes)
        spanClass[std::size_t(span - heapStart) / spanBytes] = 0;
    region.nextSpan = region.start;
}

// Before install both bounds are null, so this is false for every pointer and release uses free; a
// null p ends there too.
inline bool inHeap(void* p) { return p >= static_cast<void*>(heapStart) && p < static_cast<void*>(heapEnd); }

inline void* allocate(std::size_t size) {
    if (region.inCompute && size <= largestBlock) {
        // Size 40 gives (40 - 1) / 16 = 2, the 48-byte class; 16 gives 0, 17 gives 1 and 1024
        // gives 63, the last.
        const int c = size ? int((size - 1) / classBytes) : 0;
        if (FreeBlock* block = region.freeBlocks[c]) {
            region.freeBlocks[c] = block->next;
            return block;
        }
        const std::size_t blockSize = std::size_t(c + 1) * classBytes;
        // A span's tail too short for a block is given up: 1365 blocks of 48 bytes leave 16 of the
        // 65536 unused. The null pointers of an unused class differ by 0, so its first request
        // cuts a span as well.
        if (std::size_t(region.spanEnd[c] - region.spanNext[c]) < blockSize && region.nextSpan < region.end) {
            spanClass[std::size_t(region.nextSpan - heapStart) / spanBytes] = static_cast<unsigned char>(c + 1);
            region.spanNext[c] = region.nextSpan;
            region.spanEnd[c] = region.nextSpan + spanBytes;
            region.nextSpan += spanBytes;
        }
        if (std::size_t(region.spanEnd[c] - region.spanNext[c]) >= blockSize) {
            void* p = region.spanNext[c];
            region.spanNext[c] += blockSize;
            return p;
        }
    }
    // malloc(0) may return null, which the callers would take for failure.
    return std::malloc(size ? size : 1);
}

// A block of the heap is freed on the thread that ran its Compute (HACD
// deletes its instance where it made it).
inline void release(void* p) {
    if (!inHeap(p)) {
        std::free(p);
        return;
    }
    // An offset of 200000 lies in span 3 (200000 / 65536). The stored value is class + 1, so an
    // uncut span gives -1.
    const int c = spanClass[std::size_t(static_cast<char*>(p) - heapStart) / spanBytes] - 1;
    // Another thread's free lists must not be touched without a lock, so such a block is left
    // alone until its region restarts.
    if (c < 0 || static_cast<char*>(p) < region.start || static_cast<char*>(p) >= region.end) return;
    FreeBlock* block = static_cast<FreeBlock*>(p);
    block->next = region.freeBlocks[c];
    region.freeBlocks[c] = block;
}

void* allocateOrThrow(std::size_t size) {
    for (;;) {
        if (void* p = allocate(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        // The handler may free memory, so the request is tried again; the loop ends with a block
        // or an exception.
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    // posix_memalign rejects alignments below the size of a pointer, so smaller ones are raised to
    // it.
    const std::size_t a = std::max(sizeof(void*), static_cast<std::size_t>(alignment));
    void* p = nullptr;
    if (posix_memalign(&p, a, size ? size : 1) != 0) return nullptr;
    return p;
}

}  // namespace

bool HacdRunHeap::contains(const void* p) { return inHeap(const_cast<void*>(p)); }

bool HacdRunHeap::install() {
    if (heapStart) return true;
    const std::size_t bytes = regionBytes * std::size_t(regions);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    heapStart = static_cast<char*>(p);
    heapEnd = heapStart + bytes;
    // One byte per span: 8 GiB / 64 KiB makes 131072 bytes, zeroed so that all spans start as not
    // given out.
    spanClass = static_cast<unsigned char*>(std::calloc(bytes / spanBytes, 1));
    if (!spanClass) {
        munmap(p, bytes);
        heapStart = heapEnd = nullptr;
        return false;
    }
    // Set last, so that no hook can run before the mapping and the table exist.
    btHACDCompoundShape::runHooks.computeStarts = computeStarts;
    btHACDCompoundShape::runHooks.computeEnded = computeEnded;
    btHACDCompoundShape::runHooks.instanceGone = instanceGone;
    return true;
}

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
// Returns null on failure without calling the new handler.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

// Over-aligned blocks always come from the general allocator.
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocateAligned(size, alignment)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* p = allocateAligned(size, alignment)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
// These blocks come from posix_memalign and never from a region, so they go straight to free.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
