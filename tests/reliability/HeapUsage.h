#pragma once
// Heap in use, for tests that check memory does not grow.
//
// heapBytesInUse: everything the process holds (the sanitizer allocator's
// count in the sanitizer build, glibc's otherwise), including the GL
// driver's buffers, which grow and shrink with what is on screen.
//
// trackedHeapBytes: only what C++ new and Bullet's btAlignedAlloc hold, that
// is the physics library's and our own objects, not the C allocations of the
// driver. Linking HeapUsage.cpp replaces the global operator new and installs
// Bullet's custom allocator before main.

namespace quorvel_test {

long long heapBytesInUse();
long long trackedHeapBytes();

}  // namespace quorvel_test
