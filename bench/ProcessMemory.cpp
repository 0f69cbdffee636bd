/*
 * Reads the resident memory of a process from its /proc status and, for this process, adds the
 * heap in use. Figures that cannot be read stay at -1.
 */
#include "ProcessMemory.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>

ProcessMemory readProcessMemory(pid_t pid) {
    ProcessMemory memory;
    char path[64];
    if (pid == 0)
        std::snprintf(path, sizeof path, "/proc/self/status");
    else
        std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    if (FILE* status = std::fopen(path, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            long kb = 0;
            // sscanf returns 1 only on the line with this label, so other lines change nothing.
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) memory.peakResidentKb = kb;
            if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) memory.residentKb = kb;
        }
        std::fclose(status);
    }
    if (pid == 0) {
        const struct mallinfo2 info = mallinfo2();
        // Large blocks are mapped outside the arenas and counted separately, so both are added.
        memory.heapInUseBytes = long(info.uordblks + info.hblkhd);
    }
    return memory;
}
