/*
 * Routes global operator new and delete and Bullet's allocator hooks through one malloc-based pair
 * that keeps a running total of live bytes. Allocation and release both measure the block with
 * malloc_usable_size, so a free subtracts what its allocation added and no size header is needed.
 * trackedHeapBytes reads that shared atomic total, while heapBytesInUse asks the underlying
 * allocator and so also sees plain malloc calls.
 */
#include "HeapUsage.h"

#include <LinearMath/btAlignedAllocator.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ASAN 1
#endif
#if defined(QUORVEL_ASAN)
// From the sanitizer runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The driver's threads allocate too.
std::atomic<long long> tracked{0};

void* trackedAllocate(std::size_t size, std::size_t alignment = 0) {
    void* block = nullptr;
    // malloc already aligns to max_align_t, so only stricter requests need posix_memalign; the
    // default 0 takes the malloc branch.
    if (alignment > alignof(::max_align_t)) {
        if (posix_memalign(&block, alignment, size ? size : 1) != 0) block = nullptr;
    } else {
        // A size of 0 becomes 1, because operator new must return a non-null pointer even for an
        // empty request.
        block = std::malloc(size ? size : 1);
    }
    if (block) tracked += static_cast<long long>(malloc_usable_size(block));
    return block;
}

void trackedFree(void* block) {
    if (!block) return;
    // The size has to be read before the free, while the block is still valid.
    tracked -= static_cast<long long>(malloc_usable_size(block));
    std::free(block);
}

// Bullet's hook takes a single size, and a default argument does not carry through a function
// pointer, hence the wrapper.
void* bulletAllocate(std::size_t size) { return trackedAllocate(size); }

struct InstallBulletAllocator {
    InstallBulletAllocator() { btAlignedAllocSetCustom(bulletAllocate, trackedFree); }
} installBulletAllocator;

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    void* block = trackedAllocate(size, alignment);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
// The nothrow forms skip allocateOrThrow, so failure reaches the caller as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return trackedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return trackedAllocate(size); }
void operator delete(void* block) noexcept { trackedFree(block); }
void operator delete[](void* block) noexcept { trackedFree(block); }
void operator delete(void* block, std::size_t) noexcept { trackedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { trackedFree(block); }
void operator delete(void* block, std::align_val_t) noexcept { trackedFree(block); }
void operator delete[](void* block, std::align_val_t) noexcept { trackedFree(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { trackedFree(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { trackedFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { trackedFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { trackedFree(block); }

namespace quorvel_test {

long long heapBytesInUse() {
#if defined(QUORVEL_ASAN)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    // uordblks leaves out blocks that malloc mapped separately; hblkhd adds them.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

long long trackedHeapBytes() { return tracked.load(); }

}  // namespace quorvel_test
