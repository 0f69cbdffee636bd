// meshinfo: loads model files the way the demo does and prints, for each file
// after a line naming it, what the mesh container holds: the sub-part
// summary, then the extents and the centre of all sub-parts. A Bullet file
// (.bullet, such as the demo's own testFile.bullet, or .bcs) first gets a
// line counting its shapes, bodies and joints, then the mesh of its first
// shape when that holds a triangle mesh. Runs without a display (textures are
// only looked up).
//
//   meshinfo [--z-up] FILE...
//
// A file that cannot be loaded, or that the demo would refuse to build from,
// gets a line saying why. Exits 1 when any file fails, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "mesh/BulletFileCheck.h"
#include "mesh/ModelFileCheck.h"
#include "mesh/ModelTextLines.h"
#include "mesh/btTriangleMeshEx.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: meshinfo [--z-up] FILE...\n"
                 "  Loads each .obj, .off, .bullet or .bcs file and prints its sub-parts,\n"
                 "  extents and centre. --z-up stores (x, y, z) as (x, z, -y).\n");
    return 2;
}

bool isBulletFile(const std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : ModelText::toLower(path.substr(dot));
    return extension == ".bullet" || extension == ".bcs";
}

void printMesh(const btTriangleMeshEx& mesh) {
    mesh.print();
    const btVector3 extents = mesh.getExtents();
    const btVector3 center = mesh.getCenter();
    std::printf("extents: %g %g %g\n", extents.x(), extents.y(), extents.z());
    std::printf("center: %g %g %g\n", center.x(), center.y(), center.z());
}

// What a Bullet file holds, from its chunk headers alone: each one is bounds
// checked, nothing inside is followed. "12 collision shapes (2 btBoxShapeData,
// ...), 5 rigid bodies, 1 constraints"; false for a file of another layout.
bool bulletContents(const std::vector<unsigned char>& bytes, std::string& summary) {
    // This build writes 64-bit pointers ('-') in little-endian order ('v').
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "BULLET", 6) != 0 || bytes[7] != '-' || bytes[8] != 'v')
        return false;
    const char* const shapeStructs[] = {"btBoxShapeData",
                                        "btCompoundShapeData",
                                        "btConvexHullShapeData",
                                        "btCylinderShapeData",
                                        "btCapsuleShapeData",
                                        "btConvexInternalShapeData",
                                        "btTriangleMeshShapeData",
                                        "btGImpactMeshShapeData",
                                        "btStaticPlaneShapeData",
                                        "btMultiSphereShapeData",
                                        "btScaledTriangleMeshShapeData",
                                        "btCollisionShapeData"};
    auto code = [](const char* id) { return int(id[0]) | int(id[1]) << 8 | int(id[2]) << 16 | int(id[3]) << 24; };
    std::map<std::string, int> shapes;
    int shapeCount = 0, bodies = 0, constraints = 0;
    const size_t header = 24;  // code, length, old pointer (8), struct index, count
    for (size_t at = 12; at + header <= bytes.size();) {
        int chunk[6];
        std::memcpy(chunk, bytes.data() + at, sizeof(chunk));
        const int id = chunk[0], length = chunk[1], structIndex = chunk[4];
        if (id == code("ENDB")) break;
        if (length < 0 || size_t(length) > bytes.size() - at - header) return false;
        if (id == code("SHAP")) {
            ++shapeCount;
            std::string name = "other";
            for (const char* structName : shapeStructs)
                if (bulletStructIndex(structName) == structIndex) name = structName;
            ++shapes[name];
        }
        bodies += id == code("RBDY");
        constraints += id == code("CONS");
        at += header + size_t(length);
    }
    summary = std::to_string(shapeCount) + " collision shapes (";
    bool first = true;
    for (const auto& type : shapes) {
        summary += (first ? "" : ", ") + std::to_string(type.second) + " " + type.first;
        first = false;
    }
    summary += "), " + std::to_string(bodies) + " rigid bodies, " + std::to_string(constraints) + " constraints";
    return true;
}

// A Bullet file: its contents, then the triangle mesh of its first shape,
// which is what the demo's readers import from such a file.
bool describeBulletFile(const char* path, bool zUpToYUp, std::string& why) {
    why = filePathProblem(path);
    if (!why.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string summary;
    if (!bulletContents(bytes, summary)) {
        why = "is not a Bullet file of this build's layout (64-bit, little-endian), or is cut short";
        return false;
    }
    std::printf("Bullet file: %s\n", summary.c_str());
    btTriangleMeshEx mesh;
    if (mesh.loadFromFile(path, zUpToYUp))
        printMesh(mesh);
    else
        std::printf("Its first collision shape holds no triangle mesh.\n");
    return true;
}

// A model file, checked as the demo checks the models it builds from.
bool describeModel(const char* path, bool zUpToYUp, std::string& why) {
    why = filePathProblem(path);
    if (!why.empty()) return false;
    btTriangleMeshEx mesh;
    if (!mesh.loadFromFile(path, zUpToYUp)) {
        why = "could not be read";
        return false;
    }
    printMesh(mesh);
    why = modelGeometryProblem(mesh, 0);
    if (!why.empty()) why = "the demo would not build from it: it " + why;
    return why.empty();
}

}  // namespace

int main(int argc, char** argv) {
    bool zUpToYUp = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--z-up") == 0)
            zUpToYUp = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage();
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return usage();
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) return usage();

    int result = 0;
    for (const char* file : files) {
        std::printf("File: %s\n", file);
        std::string why;
        const bool described =
            isBulletFile(file) ? describeBulletFile(file, zUpToYUp, why) : describeModel(file, zUpToYUp, why);
        if (!described) {
            std::printf("Failed: %s %s.\n", file, why.c_str());
            result = 1;
        }
    }
    std::fflush(stdout);
    return result;
}
