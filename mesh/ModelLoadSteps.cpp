/*
 * Frames a format's line parser: the file at the path is checked, opened and handed as a stream to
 * the reader passed in, and the sub-part that reader filled is settled afterwards.
 */
#include "mesh/ModelLoadSteps.h"

#include "mesh/ModelFileCheck.h"
#include "mesh/ModelMessages.h"
#include "mesh/ModelTextLines.h"
#include "mesh/btTriangleMeshEx.h"

#include <cstdio>
#include <fstream>

namespace ModelLoad {

btVector3 vertexOf(const std::vector<std::string>& fields, bool zUpToYUp) {
    float v[3] = {0, 0, 0};
    for (size_t i = 0; i < 3 && i < fields.size(); ++i) v[i] = ModelText::parseFloat(fields[i]);
    // A quarter turn about x: up (0, 0, 1) becomes (0, 1, 0) and handedness stays, so triangle
    // winding still holds.
    return zUpToYUp ? btVector3(v[0], v[2], -v[1]) : btVector3(v[0], v[1], v[2]);
}

bool loadFile(btTriangleMeshEx& mesh, const char* path, bool zUpToYUp,
              bool (*read)(btTriangleMeshEx& mesh, std::istream& in, const char* path, bool zUpToYUp)) {
    // A FIFO or device would block the read for ever, a directory reads as
    // an empty model: only regular files are opened.
    if (!isRegularFile(path)) return false;
    // Binary mode leaves '\r' in the text; ModelText::readLine strips it.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    return read(mesh, in, path, zUpToYUp);
}

void finishSubPart(btTriangleMeshEx& mesh, int part, int twoIndexFaces) {
    btMeshSubPart& sub = mesh.meshSubParts[part];
    // Without vertices of its own the part keeps the reference it already had.
    if (sub.verts.size() > 0) sub.vertsSubmesh = part;
    if (sub.texcoords.size() > 0) sub.texcoordsSubmesh = part;
    mesh.meshInterfaceDirty = true;
    if (twoIndexFaces > 0) ModelMessages::print("Skipped %1d faces with just two indices.\n", twoIndexFaces);
}

}  // namespace ModelLoad
