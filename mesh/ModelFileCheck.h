#pragma once
// What makes a model file unusable before and after it is read: a path that
// is not a regular file (a directory, a FIFO that would block the start for
// ever, a device) is refused before it is opened; a model that gives no
// triangle, or a coordinate that is not finite or lies beyond
// +-maxModelCoordinate, gives nothing a vehicle or prop could be fitted to.
// GL-free.
#include <string>

class btTriangleMeshEx;

// Models are fitted to a few metres; a vertex far beyond that is a broken
// file, and one such vertex would set the size every fit is measured from.
constexpr float maxModelCoordinate = 1e6f;

// True when path names an existing regular file (after symbolic links).
bool isRegularFile(const char* path);

// Why the file at path cannot be read ("does not exist", "is a directory, not
// a file", ...), or "" when it names a regular file that opens.
std::string filePathProblem(const char* path);

// Why the sub-parts from firstSubPart on give nothing to build from ("has no
// triangles", "has a vertex at (...), beyond +-1e6", ...), or "".
std::string modelGeometryProblem(const btTriangleMeshEx& mesh, int firstSubPart);

// loadFromFile behind both checks. A refused model leaves the mesh as it was
// and why says what is wrong; when a reader fails on its own (it has printed
// its message) why is "could not be read".
bool loadCheckedModel(btTriangleMeshEx& mesh, const char* path, std::string& why, bool zUpToYUp = false);
