#pragma once
// The complete set of shipped media files and where each goes under Media/.
#include <string>
#include <vector>

namespace mediagen {

// Writes every media file below `mediaDir` (creating folders as needed).
// Returns the written paths relative to `mediaDir`, with '/' separators, in
// a fixed order; on failure throws std::runtime_error naming the file.
std::vector<std::string> writeMediaSet(const std::string& mediaDir);

}  // namespace mediagen
