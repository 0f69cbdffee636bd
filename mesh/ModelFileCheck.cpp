/*
 * Refuses model files that cannot be used, first by their path and then by the geometry read from
 * them. Each check returns its reason as text, with an empty string meaning no problem.
 * loadCheckedModel runs them in order around loadFromFile: path, read, geometry. It judges and
 * removes just the sub-parts the load added, so those already in the mesh stay.
 */
#include "mesh/ModelFileCheck.h"

#include "mesh/btTriangleMeshEx.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool isRegularFile(const char* path) {
    if (!path || !path[0]) return false;
    std::error_code error;
    // The error_code overload does not throw; a failed status yields a type that is not regular,
    // so the answer is false.
    return fs::is_regular_file(fs::status(path, error));
}

std::string filePathProblem(const char* path) {
    if (!path || !path[0]) return "has no name";
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    switch (status.type()) {
        case fs::file_type::regular:
            break;
        case fs::file_type::not_found:
            return "does not exist";
        case fs::file_type::directory:
            return "is a directory, not a file";
        case fs::file_type::fifo:
            return "is a FIFO, not a regular file";
        case fs::file_type::character:
        case fs::file_type::block:
            return "is a device, not a regular file";
        case fs::file_type::socket:
            return "is a socket, not a regular file";
        default:
            return error ? "cannot be examined (" + error.message() + ")" : "is not a regular file";
    }
    // Opening waits until the type is known to be regular, because fopen on a FIFO can block. The
    // handle only proves that the file opens.
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return "cannot be opened";
    std::fclose(file);
    return "";
}

std::string modelGeometryProblem(const btTriangleMeshEx& mesh, int firstSubPart) {
    int triangles = 0;
    for (int s = firstSubPart < 0 ? 0 : firstSubPart; s < mesh.meshSubParts.size(); ++s) {
        const btMeshSubPart& part = mesh.meshSubParts[s];
        // Whole triangles only: 7 indices count as 2.
        triangles += part.inds.size() / 3;
        for (int v = 0; v < part.verts.size(); ++v) {
            const btVector3& p = part.verts[v];
            bool finite = true, inRange = true;
            for (int k = 0; k < 3; ++k) {
                finite = finite && std::isfinite(p[k]);
                inRange = inRange && std::fabs(p[k]) <= maxModelCoordinate;
            }
            char text[160];
            // Tested before the range because an infinite or NaN coordinate fails the range test
            // too and would get the wrong message.
            if (!finite) {
                std::snprintf(text, sizeof(text), "has a vertex (number %d) whose coordinates are not all finite",
                              v + 1);
                return text;
            }
            if (!inRange) {
                std::snprintf(text, sizeof(text), "has a vertex at (%g, %g, %g), beyond +-%g", p.x(), p.y(), p.z(),
                              double(maxModelCoordinate));
                return text;
            }
        }
    }
    if (triangles == 0) return "has no triangles to build from";
    return "";
}

bool loadCheckedModel(btTriangleMeshEx& mesh, const char* path, std::string& why, bool zUpToYUp) {
    why = filePathProblem(path);
    if (!why.empty()) return false;
    const int first = mesh.meshSubParts.size();
    if (!mesh.loadFromFile(path, zUpToYUp)) {
        why = "could not be read";
        return false;
    }
    why = modelGeometryProblem(mesh, first);
    if (why.empty()) return true;
    std::error_code error;
    // file_size returns a huge value on failure, so an error never reads as empty.
    if (fs::file_size(path, error) == 0 && !error) why = "is empty";
    mesh.meshSubParts.resize(first);
    return false;
}
