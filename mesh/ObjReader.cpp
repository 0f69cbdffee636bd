/*
 * Reads OBJ models and their MTL materials line by line into a mesh. ObjLoad appends one sub-part
 * that holds all vertices and texture coordinates of the file, and further sub-parts for later
 * usemtl lines that hold only indices. mtllib lines fill the material and texture tables, so they
 * must come before the usemtl lines that look names up there. Triangles that point past what has
 * been read are noted as pending and checked once the whole file is in. A failed load removes the
 * sub-parts it added and leaves earlier models alone.
 */
#include "mesh/ObjReader.h"

#include "mesh/ModelFileCheck.h"
#include "mesh/ModelLoadSteps.h"
#include "mesh/ModelMessages.h"
#include "mesh/ModelTextLines.h"
#include "mesh/TextureHelper.h"
#include "mesh/btTriangleMeshEx.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Only regular files: a FIFO named by a model would block the start.
bool fileOpens(const std::string& path) {
    if (!isRegularFile(path.c_str())) return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// ---------------------------------------------------------------- MTL

// The material being read, between one newmtl line and the next.
struct MtlMaterial {
    std::string name;
    btMeshMaterial material;
    // Set by a Ka line; without one, store() derives the ambient colour from the diffuse.
    bool ambientGiven = false;
    float alpha = 1.0f;  // "d", the alpha of later colour lines
    bool hasTexture = false;
    std::string texturePath;

    // Resets every field, so that nothing of the previous material, its alpha and texture
    // included, carries over.
    void start(const std::string& newName) {
        name = newName;
        material.setDefault();
        material.shi = 0.8984375f;  // OpenGL shininess 115
        ambientGiven = false;
        alpha = 1.0f;
        hasTexture = false;
        texturePath.clear();
    }

    // Runs once the material's lines are all read, because Kd may follow other lines: a diffuse
    // red of 0.8 without Ka gives an ambient red of 0.4. Emission is stored as opaque black. A
    // repeated name replaces the material, but the texture path only if the new one has a texture.
    void store(btMtlMaterialTable& materials, btMtlTextureTable& textures) {
        if (!ambientGiven)
            for (int i = 0; i < 3; ++i) material.amb[i] = material.dif[i] * 0.5f;
        for (int i = 0; i < 3; ++i) material.emi[i] = 0.0f;
        material.emi[3] = 1.0f;
        materials[name] = material;
        if (hasTexture) textures[name] = texturePath;
    }
};

float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// One value gives (a, a, a), two (a, b, b), three or more (a, b, c); the fourth
// value, or the current "d", is the alpha.
void readColour(const std::string& argument, float alpha, float out[4]) {
    // Missing values copy the last one given: "0.5" gives grey, "0.5 0.2" gives (0.5, 0.2, 0.2).
    // Clamping comes last and so covers the alpha too.
    std::vector<std::string> fields;
    ModelText::splitFields(argument, fields);
    const size_t n = fields.size() < 4 ? fields.size() : 4;
    float v[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) v[i] = ModelText::parseFloat(fields[i]);
    out[0] = v[0];
    out[1] = n >= 2 ? v[1] : v[0];
    out[2] = n >= 3 ? v[2] : out[1];
    out[3] = n >= 4 ? v[3] : alpha;
    for (int i = 0; i < 4; ++i) out[i] = clamp01(out[i]);
}

std::string firstField(const std::string& argument) {
    const size_t space = argument.find(' ');
    return space == std::string::npos ? argument : argument.substr(0, space);
}

void readMapKd(const std::string& line, const char* baseDirectory, MtlMaterial& current) {
    // The whole rest of the line is the file name, so names with spaces inside work.
    std::string name = line.substr(std::char_traits<char>::length("map_Kd "));
    size_t begin = 0;
    while (begin < name.size() && (name[begin] == '\n' || name[begin] == '\r' || name[begin] == ' ')) ++begin;
    size_t end = name.size();
    while (end > begin && name[end - 1] == ' ') --end;
    name = name.substr(begin, end - begin);

    // The name is tried under the base directory first and then as written, which also serves
    // absolute paths. With base "models/", "wood.png" is looked up as "models/wood.png", then
    // "wood.png". If neither opens, a texture set earlier for this material stays.
    const std::string inBase = std::string(baseDirectory ? baseDirectory : "") + name;
    if (fileOpens(inBase)) {
        current.texturePath = inBase;
    } else if (fileOpens(name)) {
        current.texturePath = name;
    } else {
        ModelMessages::print("File: \"%s\" is not present.\n", name.c_str());
        return;
    }
    current.hasTexture = true;
}

// ---------------------------------------------------------------- OBJ

// A triangle whose indices reached beyond what was read when it was parsed;
// checked again at the end, when every vertex is known.
struct PendingTriangle {
    // Index into mesh.meshSubParts; triangle counts within that sub-part.
    int subPart;
    int triangle;
    int line;
    std::string text;
};

struct FaceRef {
    int vertex = 0;
    int texture = 0;
    // Tells a corner without a texture index from one whose index is 0.
    bool hasTexture = false;
};

class ObjLoad {
public:
    ObjLoad(btTriangleMeshEx& mesh, const char* path, bool zUpToYUp)
        : mesh(mesh), path(path ? path : ""), zUpToYUp(zUpToYUp), directory(modelDirectoryPrefix(this->path)) {}

    bool run(std::istream& in);

private:
    enum class Step { next, fail };

    btTriangleMeshEx& mesh;
    // Must stay declared before directory: members are initialised in declaration order, and the
    // constructor derives directory from this one.
    std::string path;
    bool zUpToYUp;
    std::string directory;

    btMtlMaterialTable materials;
    btMtlTextureTable textures;
    // Sub-part that owns the vertices and texture coordinates of this load; current is the one
    // that receives faces.
    int first = 0;
    int current = 0;
    bool seenUsemtl = false;
    // Raised before a line is handled, so messages count lines from 0.
    int lineNumber = -1;
    int twoIndexFaces = 0;
    // Texture indices stored per triangle (0 to 3), by sub-part of this load:
    // texcoordInds need not hold three per triangle.
    std::vector<std::vector<unsigned char>> texturesPerTriangle;
    // Filled by addTriangle in file order, hence grouped by sub-part, which
    // dropOutOfRangeTriangles relies on.
    std::vector<PendingTriangle> pending;
    std::vector<std::string> fields;
    std::vector<std::string> parts;

    // Looked up by index at each use, because adding a sub-part can move the array and leave a
    // kept reference dangling.
    btMeshSubPart& vertexPart() { return mesh.meshSubParts[first]; }
    int vertexCount() { return vertexPart().verts.size(); }
    int texcoordCount() { return vertexPart().texcoords.size(); }

    void readVertex(const std::string& argument);
    void readTexcoord(const std::string& argument);
    void readMtllib(const std::string& argument);
    void readUsemtl(const std::string& name);
    Step readFace(const std::string& argument, const std::string& line);
    Step readRef(const std::string& field, const std::string& line, FaceRef& ref);
    void addTriangle(const FaceRef& a, const FaceRef& b, const FaceRef& c, bool withTextures,
                     const std::string& line);
    void dropOutOfRangeTriangles();
};

bool ObjLoad::run(std::istream& in) {
    first = mesh.meshSubParts.size();
    current = first;
    mesh.meshSubParts.push_back(btMeshSubPart());
    // Grows together with meshSubParts: entry i belongs to sub-part first + i.
    texturesPerTriangle.emplace_back();
    try {
        std::string line, argument;
        while (ModelText::readLine(in, line)) {
            ++lineNumber;
            // The space at the end of each keyword keeps "v " from matching "vt " and "vn " lines,
            // so the order of these tests does not matter.
            if (ModelText::matchKeyword(line, "mtllib ", argument)) {
                readMtllib(argument);
            } else if (ModelText::matchKeyword(line, "o ", argument)) {
                // Object names have no effect on the mesh.
            } else if (ModelText::matchKeyword(line, "v ", argument)) {
                readVertex(argument);
            } else if (ModelText::matchKeyword(line, "vt ", argument)) {
                readTexcoord(argument);
            } else if (ModelText::matchKeyword(line, "vn ", argument)) {
                // Normals are computed by the footprints.
            } else if (ModelText::matchKeyword(line, "usemtl ", argument)) {
                readUsemtl(argument);
            } else if (ModelText::matchKeyword(line, "f ", argument)) {
                if (readFace(argument, line) == Step::fail) {
                    // Cuts the mesh back to the sub-parts it had before this load.
                    mesh.meshSubParts.resize(first);
                    return false;
                }
            }
        }
        // Must wait for the last line, as only then are the vertex and texture counts final, and
        // must come before the sub-part is finished.
        dropOutOfRangeTriangles();
    } catch (...) {
        ModelMessages::print(".obj parsing error: can't load file %s Exception thrown\n\n", path.c_str());
        mesh.meshSubParts.resize(first);
        return false;
    }

    ModelLoad::finishSubPart(mesh, first, twoIndexFaces);
    return true;
}

// Vertices go to the first sub-part whichever material is current, since face indices count
// through the whole file.
void ObjLoad::readVertex(const std::string& argument) {
    ModelText::splitFields(argument, fields);
    vertexPart().verts.push_back(ModelLoad::vertexOf(fields, zUpToYUp));
}

void ObjLoad::readTexcoord(const std::string& argument) {
    ModelText::splitFields(argument, fields);
    btMeshTexcoord t;
    // splitFields returns at least one field, so fields[0] exists even for an empty argument.
    t.u = ModelText::parseFloat(fields[0]);
    t.v = fields.size() > 1 ? ModelText::parseFloat(fields[1]) : 0.0f;
    vertexPart().texcoords.push_back(t);
}

void ObjLoad::readMtllib(const std::string& argument) {
    // The whole argument is one file name, relative to the model's directory. Several mtllib lines
    // add to the same tables.
    const std::string mtlPath = directory + argument;
    if (fileOpens(mtlPath))
        loadMtl(materials, textures, mtlPath.c_str(), directory.c_str());
    else
        ModelMessages::print("File path: \"%s\" doesn't exist. File not found.\n", mtlPath.c_str());
}

void ObjLoad::readUsemtl(const std::string& name) {
    // The first usemtl takes over the sub-part made by run(), so faces standing before it get its
    // material too. Each later one opens a new sub-part, even for a name used before.
    if (seenUsemtl) {
        current = mesh.meshSubParts.size();
        mesh.meshSubParts.push_back(btMeshSubPart(first, -1, false));
        texturesPerTriangle.emplace_back();
    }
    seenUsemtl = true;
    // Taken only after the push_back above, which can move the sub-parts.
    btMeshSubPart& part = mesh.meshSubParts[current];

    const auto material = materials.find(name);
    if (material != materials.end())
        part.material = material->second;
    else
        ModelMessages::print("Material \"%s\" not found.\n", name.c_str());

    const auto texture = textures.find(name);
    // A path must leave one character of PATH_CAPACITY free; a longer one is passed over and the
    // part gets its material without the texture.
    if (texture != textures.end() && texture->second.size() <= btMeshSubPart::PATH_CAPACITY - 1) {
        part.setPath(texture->second.c_str());
        if (!texture->second.empty()) part.texId = TextureHelper::Get(texture->second.c_str());
    }
}

// Turns one face corner into zero-based indices: "7/2/5" gives vertex 6 and texture 1, and the
// third number is ignored. "7//5" has an empty second part and stays untextured. A number that
// does not parse fails the whole load.
ObjLoad::Step ObjLoad::readRef(const std::string& field, const std::string& line, FaceRef& ref) {
    ModelText::splitFields(field, parts, '/');
    const long long V = vertexCount();
    const long long T = texcoordCount();
    ref = FaceRef();

    if (V != 0 && !parts[0].empty()) {
        int number = 0;
        if (!ModelText::parseInt(parts[0], number)) {
            ModelMessages::print(".obj parsing error. %s exception thrown while parsing line:\n\n%s\n\n", path.c_str(), line.c_str());
            return Step::fail;
        }
        // With 8 vertices read, "3" gives 2 and "-1" gives -2 + 9 = 7; "-8" gives 0, and "-9"
        // gives -1, which fails. The 64-bit type keeps the subtraction from overflowing for the
        // smallest int.
        long long index = static_cast<long long>(number) - 1;
        if (index < 0) index += V + 1;  // relative: -1 is the last vertex read
        if (index < 0) {
            ModelMessages::print(".obj parsing error. %s has a face with a negative index: %d\n\n%s\n\n", path.c_str(),
                   static_cast<int>(index), line.c_str());
            return Step::fail;
        }
        ref.vertex = static_cast<int>(index);
    }

    // Until a texture coordinate has been read, texture indices are ignored and the corner counts
    // as untextured.
    if (T != 0 && parts.size() >= 2 && !parts[1].empty()) {
        int number = 0;
        if (!ModelText::parseInt(parts[1], number)) {
            ModelMessages::print(".obj parsing error. %s exception thrown while parsing line:\n\n%s\n\n", path.c_str(), line.c_str());
            return Step::fail;
        }
        long long index = static_cast<long long>(number) - 1;
        // Relative texture indices count back from the coordinates read so far: with 4 of them,
        // "-4" gives -5 + 5 = 0.
        if (index < 0) index += T + 1;
        if (index < 0) {
            ModelMessages::print(".obj parsing error. %s has a face with a negative texture index: %d\n\n%s\n\n", path.c_str(),
                   static_cast<int>(index), line.c_str());
            return Step::fail;
        }
        ref.texture = static_cast<int>(index);
        ref.hasTexture = true;
    }
    return Step::next;
}

// Appends three vertex indices, but a texture index only for corners that have one. The number
// stored is recorded per triangle, as texcoordInds alone cannot tell which triangle an entry
// belongs to.
void ObjLoad::addTriangle(const FaceRef& a, const FaceRef& b, const FaceRef& c, bool withTextures,
                          const std::string& line) {
    btMeshSubPart& part = mesh.meshSubParts[current];
    const FaceRef* corners[3] = {&a, &b, &c};
    const int V = vertexCount();
    const int T = texcoordCount();
    unsigned char textureCount = 0;
    bool beyond = false;
    for (const FaceRef* corner : corners) {
        part.inds.push_back(corner->vertex);
        // An index past the end is not yet an error here, because the vertex may follow further
        // down the file.
        beyond = beyond || corner->vertex >= V;
        if (withTextures && corner->hasTexture) {
            part.texcoordInds.push_back(corner->texture);
            ++textureCount;
            beyond = beyond || corner->texture >= T;
        }
    }
    std::vector<unsigned char>& counts = texturesPerTriangle[current - first];
    counts.push_back(textureCount);
    // The triangle's number is its place in counts; its vertex indices start at three times that
    // number. The line's text is copied for a later message.
    if (beyond) pending.push_back({current, static_cast<int>(counts.size()) - 1, lineNumber, line});
}

ObjLoad::Step ObjLoad::readFace(const std::string& argument, const std::string& line) {
    ModelText::splitFields(argument, fields);
    const std::vector<std::string>& faceFields = fields;
    const size_t count = faceFields.size();
    if (count < 3) {
        // Only counted here; finishSubPart reports the total in a single message.
        if (count == 2)
            ++twoIndexFaces;
        else
            ModelMessages::print("Line %1d: \"%s\" :skipped\n", lineNumber, line.c_str());
        return Step::next;
    }

    FaceRef refs[4];
    // Fields past the fourth are not parsed, so a bad number there does not fail the load.
    const size_t used = count == 3 ? 3 : 4;
    for (size_t i = 0; i < used; ++i)
        if (readRef(faceFields[i], line, refs[i]) == Step::fail) return Step::fail;

    if (used == 3) {
        addTriangle(refs[0], refs[1], refs[2], true, line);
    } else {
        // A quad is textured at all four corners or not at all, while a triangle keeps the texture
        // indices of whichever corners have them.
        const bool allTextured = refs[0].hasTexture && refs[1].hasTexture && refs[2].hasTexture && refs[3].hasTexture;
        addTriangle(refs[0], refs[1], refs[2], allTextured, line);
        // Splits the quad along the diagonal 0-2. Corners 3, 0, 2 run the same way round as 0, 1,
        // 2, so both halves face the same side.
        addTriangle(refs[3], refs[0], refs[2], allTextured, line);
        if (count > 4) ModelMessages::print("Line %1d: \"%s\" :only first 4 indices added\n", lineNumber, line.c_str());
    }
    return Step::next;
}

// Consumers index the vertex and texture arrays without checking, so a
// triangle that still reaches beyond them once the whole file is read goes.
void ObjLoad::dropOutOfRangeTriangles() {
    const int V = vertexCount();
    const int T = texcoordCount();
    size_t k = 0;
    int lastReportedLine = -1;
    // Each pass handles one sub-part. current only grows during the load, so the pending triangles
    // of a sub-part lie together, and its arrays are compacted just once, after all its triangle
    // numbers have been used.
    while (k < pending.size()) {
        const int subPart = pending[k].subPart;
        btMeshSubPart& part = mesh.meshSubParts[subPart];
        const std::vector<unsigned char>& counts = texturesPerTriangle[subPart - first];
        const int triangles = static_cast<int>(counts.size());
        // Running sums locate each triangle's texture indices: counts 3, 0, 3 give starts 0, 3, 3,
        // 6, so the middle triangle has an empty range.
        std::vector<int> textureStart(triangles + 1, 0);
        for (int t = 0; t < triangles; ++t) textureStart[t + 1] = textureStart[t] + counts[t];

        std::vector<bool> drop(triangles, false);
        bool anyDropped = false;
        for (; k < pending.size() && pending[k].subPart == subPart; ++k) {
            const PendingTriangle& p = pending[k];
            int badVertex = -1, badTexture = -1;
            for (int i = 0; i < 3; ++i)
                if (part.inds[3 * p.triangle + i] >= V && badVertex < 0) badVertex = part.inds[3 * p.triangle + i];
            for (int i = textureStart[p.triangle]; i < textureStart[p.triangle + 1]; ++i)
                if (part.texcoordInds[i] >= T && badTexture < 0) badTexture = part.texcoordInds[i];
            // Later lines supplied what was missing, so the triangle stays.
            if (badVertex < 0 && badTexture < 0) continue;
            drop[p.triangle] = true;
            anyDropped = true;
            // Both halves of a quad come from one line; the second is dropped without repeating
            // the message.
            if (p.line == lastReportedLine) continue;
            lastReportedLine = p.line;
            if (badVertex >= 0)
                ModelMessages::print("Line %1d: \"%s\" :triangle dropped from %s, vertex index %d out of range (%d vertices)\n",
                       p.line, p.text.c_str(), path.c_str(), badVertex, V);
            else
                ModelMessages::print("Line %1d: \"%s\" :triangle dropped from %s, texture index %d out of range (%d texture "
                       "coordinates)\n",
                       p.line, p.text.c_str(), path.c_str(), badTexture, T);
        }
        if (!anyDropped) continue;

        // Compacts in place. The write positions never pass the read positions, so nothing is
        // overwritten before it is copied: if the second of three triangles goes, indices 6 to 8
        // move to 3 to 5.
        int keptIndices = 0, keptTextures = 0;
        for (int t = 0; t < triangles; ++t) {
            if (drop[t]) continue;
            for (int i = 0; i < 3; ++i) part.inds[keptIndices++] = part.inds[3 * t + i];
            for (int i = textureStart[t]; i < textureStart[t + 1]; ++i)
                part.texcoordInds[keptTextures++] = part.texcoordInds[i];
        }
        part.inds.resize(keptIndices);
        part.texcoordInds.resize(keptTextures);
    }
}

}  // namespace

// The result ends in a separator, so a file name can be appended directly: "models/cube.obj" gives
// "models/", "cube.obj" gives "./" and "C:" gives "C:/".
std::string modelDirectoryPrefix(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) return path.substr(0, separator + 1);
    if (!path.empty() && path.back() == ':') return path + "/";
    return "./";
}

// A material is stored when the next newmtl line arrives or the input ends. Settings before the
// first newmtl have no effect, since start() resets them.
void loadMtlFromStream(btMtlMaterialTable& materials, btMtlTextureTable& textures, std::istream& in,
                       const char* baseDirectory) {
    MtlMaterial current;
    bool started = false;
    try {
        std::string line, argument;
        while (ModelText::readLine(in, line)) {
            if (ModelText::matchKeyword(line, "newmtl ", argument)) {
                if (started && !current.name.empty()) current.store(materials, textures);
                current.start(argument);
                started = true;
            } else if (ModelText::matchKeyword(line, "Ns ", argument)) {
                const float s = ModelText::parseFloat(firstField(argument));
                // Scales 0 to 1000 onto 0 to 1: 250 gives 0.25, a negative value 0 and anything
                // above 1000 gives 1.
                current.material.shi = s < 0.0f ? 0.0f : (s > 1000.0f ? 1.0f : s / 1000.0f);
            } else if (ModelText::matchKeyword(line, "Kd ", argument)) {
                readColour(argument, current.alpha, current.material.dif);
            } else if (ModelText::matchKeyword(line, "Ka ", argument)) {
                readColour(argument, current.alpha, current.material.amb);
                current.ambientGiven = true;
            } else if (ModelText::matchKeyword(line, "Ks ", argument)) {
                readColour(argument, current.alpha, current.material.spe);
            } else if (ModelText::matchKeyword(line, "d ", argument)) {
                current.alpha = clamp01(ModelText::parseFloat(firstField(argument)));
                // Changes a diffuse colour already read, so "d" may also follow Kd. Ambient and
                // specular colours take the alpha only from lines after it.
                current.material.dif[3] = current.alpha;
            } else if (ModelText::matchKeyword(line, "illum ", argument)) {
                // Illumination models are not used.
            } else if (ModelText::matchKeyword(line, "map_Kd ", argument)) {
                readMapKd(line, baseDirectory, current);
            }
        }
    } catch (...) {
        // A read error ends the file; what was stored so far stays.
        return;
    }
    // No newmtl line follows the last material, so it is stored here.
    if (started && !current.name.empty()) current.store(materials, textures);
}

void loadMtl(btMtlMaterialTable& materials, btMtlTextureTable& textures, const char* mtlPath,
             const char* baseDirectory) {
    // Checked before the stream is opened, as opening a FIFO could block; a null or unusable path
    // leaves the tables as they were.
    if (!mtlPath || !fileOpens(mtlPath)) return;
    std::ifstream in(mtlPath, std::ios::binary);
    if (!in) {
        ModelMessages::print("File path: \"%s\" doesn't exist. File not found.\n", mtlPath);
        return;
    }
    loadMtlFromStream(materials, textures, in, baseDirectory);
}

bool loadObjFromStream(btTriangleMeshEx& mesh, std::istream& in, const char* objPath, bool zUpToYUp) {
    // The reader lives for one call, so materials are not shared between models. A null objPath
    // counts as empty, which makes "./" the directory for mtllib files.
    ObjLoad load(mesh, objPath, zUpToYUp);
    return load.run(in);
}

bool btTriangleMeshEx::loadObj(const char* path, bool zUpToYUp) {
    // loadFile opens the file and calls loadObjFromStream back with the stream, so both must keep
    // the same signature.
    return ModelLoad::loadFile(*this, path, zUpToYUp, loadObjFromStream);
}
