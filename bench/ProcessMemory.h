#pragma once
// Memory figures of a process from /proc (Linux) and of this process's heap.
#include <sys/types.h>

struct ProcessMemory {
    long peakResidentKb = -1;  // VmHWM: the most resident memory so far
    long residentKb = -1;      // VmRSS
    long heapInUseBytes = -1;  // malloc'd and not freed (this process only)
};

// pid 0: this process (with its heap figure).
ProcessMemory readProcessMemory(pid_t pid = 0);
