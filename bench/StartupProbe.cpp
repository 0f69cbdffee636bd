/*
 * Records model loads, decompositions, texture fetches and footprints while the program starts,
 * each with its time and size. The linker sends calls of the wrapped functions to the __wrap_
 * versions below; these go through probe, which times the __real_ function and appends an event.
 * The wrapper of getMeshInterface records no event: it ties a physics view to its mesh's file, so
 * that a later decomposition can be named. All state is file-wide: start() clears it and turns
 * recording on, stop() turns it off, and the results stay readable after that.
 */
#include "StartupProbe.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>

#include <chrono>
#include <string>
#include <utility>

#include "decomposition/btHACDCompoundShape.h"
#include "decomposition/btHACDInputMesh.h"
#include "mesh/btTriangleMeshEx.h"

namespace {

using Clock = std::chrono::steady_clock;

bool recording = false;
// Number of probed calls now running inside one another; 0 outside all of them.
int depth = 0;
double overhead = 0;
// In order of completion, so a call made inside another stands before the one that contains it.
std::vector<StartupEvent> recorded;
// The file last read into each mesh, to name what a decomposition or a
// footprint was made from. Meshes are only compared by address, never
// dereferenced here: the scene's meshes may be gone by the time of a lookup
// (a later mesh at the same address that read no file of its own would
// borrow the old name; the names are labels only).
std::vector<std::pair<const btTriangleMeshEx*, std::string>> meshSources;
// The physics view each mesh handed out, with that mesh's file.
std::vector<std::pair<const btStridingMeshInterface*, std::string>> interfaceSources;

// A mesh that reads a second file takes the new name; a failed load leaves the old one.
void rememberSource(const btTriangleMeshEx* mesh, const char* path, bool ok) {
    if (!recording || !ok) return;
    for (auto& entry : meshSources)
        if (entry.first == mesh) {
            entry.second = path;
            return;
        }
    meshSources.emplace_back(mesh, path);
}

// Matching is by address, so a copy of a loaded mesh does not share its entry.
std::string sourceOf(const btTriangleMeshEx* mesh) {
    for (const auto& entry : meshSources)
        if (entry.first == mesh) return entry.second;
    return "(generated mesh)";
}

void rememberInterface(const btStridingMeshInterface* meshInterface, const btTriangleMeshEx* mesh) {
    if (!recording || !meshInterface) return;
    // The name is looked up now, as the view is handed out, and stored as text, because the mesh
    // may be gone when the decomposition asks for it.
    const std::string source = sourceOf(mesh);
    for (auto& entry : interfaceSources)
        if (entry.first == meshInterface) {
            entry.second = source;
            return;
        }
    interfaceSources.emplace_back(meshInterface, source);
}

// A null interface matches nothing and gets the label for generated meshes.
std::string sourceOf(const btStridingMeshInterface* meshInterface) {
    for (const auto& entry : interfaceSources)
        if (meshInterface && entry.first == meshInterface) return entry.second;
    return "(generated mesh)";
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct MeshCount {
    long points = 0, triangles = 0;
};

MeshCount countMesh(const btTriangleMeshEx& mesh) {
    MeshCount count;
    for (int i = 0; i < mesh.meshSubParts.size(); ++i) {
        count.points += mesh.meshSubParts[i].verts.size();
        // Three indices make a triangle: 36 indices count as 12.
        count.triangles += mesh.meshSubParts[i].inds.size() / 3;
    }
    return count;
}

// A reader appends to what the mesh held before.
void countLoad(const btTriangleMeshEx& mesh, const MeshCount& before, bool ok, StartupEvent& event) {
    // Only the difference belongs to this load: a mesh with 100 triangles before and 350 after
    // reports 250.
    const MeshCount after = countMesh(mesh);
    event.ok = ok;
    event.points = after.points - before.points;
    event.triangles = after.triangles - before.triangles;
}

// What HACD was given: the scene leaves sub-part selection and welding at
// their defaults, so this is the gathered mesh after the coincident-vertex weld.
void countDecomposition(const btStridingMeshInterface* meshInterface, const btHACDCompoundShape& shape,
                        StartupEvent& event) {
    if (meshInterface) {
        // Gathers and welds the mesh a second time just to count it, which is why this runs after
        // the timed call and not within it.
        btHACDInputMesh input;
        input.gatherSubParts(*meshInterface, {});
        const double noExtents[3] = {0, 0, 0};
        input.weld(btHACDInputMesh::weldingTolerance(false, 0.1f, noExtents, btVector3(1, 1, 1)));
        event.points = long(input.points.size());
        event.triangles = long(input.triangles.size());
    }
    event.hulls = shape.getNumChildShapes();
    // Only convex hull children add vertices; a child of another type still counts in hulls.
    for (int i = 0; i < event.hulls; ++i)
        if (const auto* hull = dynamic_cast<const btConvexHullShape*>(shape.getChildShape(i)))
            event.hullVertices += hull->getNumPoints();
}

// Runs call and records it as an event of the given kind; counting happens
// after the timed call and is booked as probe overhead.
template <typename Call, typename Count>
auto probe(StartupEvent::Kind kind, const char* what, Call call, Count count) {
    if (!recording) return call();
    // Takes the depth before it is raised, so an outermost call gets 0 and a call made within it
    // gets 1. The event stays a local until the end, since nested probes append to recorded and
    // may move its elements.
    StartupEvent event{kind, what ? what : "", 0, depth};
    ++depth;
    const Clock::time_point t0 = Clock::now();
    auto result = call();
    event.ms = msSince(t0);
    --depth;
    const Clock::time_point c0 = Clock::now();
    count(result, event);
    const double spent = msSince(c0);
    // Counting for a nested call already falls inside the time of the call around it, so only the
    // outermost level is added.
    if (depth == 0) overhead += spent;
    recorded.push_back(event);
    return result;
}

}  // namespace

namespace startupProbe {

void start() {
    recorded.clear();
    meshSources.clear();
    interfaceSources.clear();
    overhead = 0;
    depth = 0;
    recording = true;
}

// Keeps the events, so they can be read after recording ends.
void stop() { recording = false; }

// A reference to the live list: the next start() empties it, and further recording can move its
// elements.
const std::vector<StartupEvent>& events() { return recorded; }

double overheadMs() { return overhead; }

}  // namespace startupProbe

// The wrapped symbols (see bench/scene.cmake). On x86-64 a member function
// takes `this` as its first argument, so these C declarations match them.
extern "C" {

// With the GNU linker's --wrap option, __real_ followed by a symbol names the original function.
// The mangled names encode the parameter types, so a changed signature in the class needs a new
// name here, in the matching wrapper and in the build's list.
bool __real__ZN16btTriangleMeshEx7loadObjEPKcb(btTriangleMeshEx* mesh, const char* path, bool zUpToYUp);
bool __real__ZN16btTriangleMeshEx12loadFromFileEPKcb(btTriangleMeshEx* mesh, const char* path, bool zUpToYUp);
void __real__ZN19btHACDCompoundShapeC1EPK23btStridingMeshInterfaceRK25btHACDCompoundShapeParams(
    btHACDCompoundShape* shape, const btStridingMeshInterface* meshInterface, const btHACDCompoundShapeParams& params);
unsigned int __real__ZN13TextureHelper3GetEPKcPb(const char* path, bool* fileMissing);
void __real__ZNK16btTriangleMeshEx19createMeshFootPrintEPP25btTriangleMeshExFootPrintRK9btVector3bPK20btAlignedObjectArrayIP14btMeshMaterialEPKS6_IjEPKS6_IiE(
    const btTriangleMeshEx* mesh, btTriangleMeshExFootPrint** footPrint, const btVector3& scaling, bool flatNormals,
    const btAlignedObjectArray<btMeshMaterial*>* materialOverrides,
    const btAlignedObjectArray<unsigned int>* textureOverrides, const btAlignedObjectArray<int>* subParts);

btTriangleIndexVertexArray* __real__ZN16btTriangleMeshEx16getMeshInterfaceEv(btTriangleMeshEx* mesh);

btTriangleIndexVertexArray* __wrap__ZN16btTriangleMeshEx16getMeshInterfaceEv(btTriangleMeshEx* mesh) {
    btTriangleIndexVertexArray* meshInterface = __real__ZN16btTriangleMeshEx16getMeshInterfaceEv(mesh);
    rememberInterface(meshInterface, mesh);
    return meshInterface;
}

bool __wrap__ZN16btTriangleMeshEx7loadObjEPKcb(btTriangleMeshEx* mesh, const char* path, bool zUpToYUp) {
    // Counted before the call, because the reader appends and the old size cannot be told
    // afterwards.
    const MeshCount before = countMesh(*mesh);
    return probe(
        StartupEvent::ModelLoad, path, [&] { return __real__ZN16btTriangleMeshEx7loadObjEPKcb(mesh, path, zUpToYUp); },
        [&](bool ok, StartupEvent& e) {
            countLoad(*mesh, before, ok, e);
            rememberSource(mesh, path, ok);
        });
}

bool __wrap__ZN16btTriangleMeshEx12loadFromFileEPKcb(btTriangleMeshEx* mesh, const char* path, bool zUpToYUp) {
    const MeshCount before = countMesh(*mesh);
    return probe(
        StartupEvent::ModelLoad, path,
        [&] { return __real__ZN16btTriangleMeshEx12loadFromFileEPKcb(mesh, path, zUpToYUp); },
        [&](bool ok, StartupEvent& e) {
            countLoad(*mesh, before, ok, e);
            rememberSource(mesh, path, ok);
        });
}

// This is a constructor, so shape is raw storage until the real one returns; nothing may read it
// earlier.
void __wrap__ZN19btHACDCompoundShapeC1EPK23btStridingMeshInterfaceRK25btHACDCompoundShapeParams(
    btHACDCompoundShape* shape, const btStridingMeshInterface* meshInterface, const btHACDCompoundShapeParams& params) {
    probe(
        StartupEvent::Decomposition, nullptr,
        [&] {
            __real__ZN19btHACDCompoundShapeC1EPK23btStridingMeshInterfaceRK25btHACDCompoundShapeParams(
                shape, meshInterface, params);
            // probe keeps the call's result in a variable, which void does not allow, so a dummy
            // value is returned and ignored.
            return 0;
        },
        [&](int, StartupEvent& e) {
            countDecomposition(meshInterface, *shape, e);
            // The name was passed as null above and is filled in here, from the file noted when
            // the mesh handed out this interface.
            e.what = sourceOf(meshInterface);
        });
}

unsigned int __wrap__ZN13TextureHelper3GetEPKcPb(const char* path, bool* fileMissing) {
    return probe(
        StartupEvent::Texture, path, [&] { return __real__ZN13TextureHelper3GetEPKcPb(path, fileMissing); },
        [&](unsigned int id, StartupEvent& e) { e.ok = id != 0; });
}

void __wrap__ZNK16btTriangleMeshEx19createMeshFootPrintEPP25btTriangleMeshExFootPrintRK9btVector3bPK20btAlignedObjectArrayIP14btMeshMaterialEPKS6_IjEPKS6_IiE(
    const btTriangleMeshEx* mesh, btTriangleMeshExFootPrint** footPrint, const btVector3& scaling, bool flatNormals,
    const btAlignedObjectArray<btMeshMaterial*>* materialOverrides,
    const btAlignedObjectArray<unsigned int>* textureOverrides, const btAlignedObjectArray<int>* subParts) {
    probe(
        StartupEvent::Footprint, nullptr,
        [&] {
            __real__ZNK16btTriangleMeshEx19createMeshFootPrintEPP25btTriangleMeshExFootPrintRK9btVector3bPK20btAlignedObjectArrayIP14btMeshMaterialEPKS6_IjEPKS6_IiE(
                mesh, footPrint, scaling, flatNormals, materialOverrides, textureOverrides, subParts);
            return 0;
        },
        [&](int, StartupEvent& e) {
            e.what = sourceOf(mesh);
            // Sums all sub-parts of the mesh, whatever subParts holds.
            for (int i = 0; i < mesh->meshSubParts.size(); ++i) e.triangles += mesh->meshSubParts[i].inds.size() / 3;
        });
}

}  // extern "C"
