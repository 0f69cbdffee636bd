#pragma once
// Steps the OBJ and OFF readers share around their line parsers.
#include <LinearMath/btVector3.h>

#include <istream>
#include <string>
#include <vector>

class btTriangleMeshEx;

namespace ModelLoad {

// The vertex of a line's fields "x y z": missing fields read 0, further ones
// are ignored; zUpToYUp stores (x, z, -y).
btVector3 vertexOf(const std::vector<std::string>& fields, bool zUpToYUp);

// The file at path read by `read`; false, without a message, for a null path,
// a path that is not a regular file, or a file that does not open.
bool loadFile(btTriangleMeshEx& mesh, const char* path, bool zUpToYUp,
              bool (*read)(btTriangleMeshEx& mesh, std::istream& in, const char* path, bool zUpToYUp));

// Ends a load that appended sub-part `part`: the part indexes its own
// vertices and texture coordinates where it holds any, so that drawing never
// looks for them in an earlier model of the same mesh; the physics view is
// marked for rebuilding; skipped two-index faces are reported.
void finishSubPart(btTriangleMeshEx& mesh, int part, int twoIndexFaces);

}  // namespace ModelLoad
