/*
 * Compiles the sub-parts of a mesh into OpenGL display lists and draws them with optional
 * overrides of texture, material, offset and scaling. createMeshFootPrint() makes one entry per
 * chosen sub-part, recording drawMeshSubPart() into a list, and drawFootPrint() later sets the
 * state for each entry and calls its list. Two registries shared by the whole process remember the
 * lists and the footprints, so that they can be released together. Compiling and drawing need a
 * current GL context, and the registries have no locking.
 */
#include "mesh/btTriangleMeshExFootPrint.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstdio>
#include <vector>

namespace {

// A local static is built on first use, so registering also works while other static objects are
// still being constructed.
btAlignedObjectArray<unsigned int>& displayListRegistry() {
    static btAlignedObjectArray<unsigned int> lists;
    return lists;
}

btAlignedObjectArray<btTriangleMeshExFootPrint*>& footPrintRegistry() {
    static btAlignedObjectArray<btTriangleMeshExFootPrint*> footPrints;
    return footPrints;
}

// The comparison is exact: a scaling of 1.0001 counts as scaled and brings in the GL_NORMALIZE
// handling of drawFootPrint().
bool isUnitScaling(const btVector3& s) { return s.x() == 1 && s.y() == 1 && s.z() == 1; }

// Normalised, or left as it is when it has no length (degenerate triangle).
btVector3 safeNormalized(const btVector3& v) {
    // Dividing by a length near zero would give infinite or NaN normals, so such a vector is
    // returned undivided.
    const btScalar len = v.length();
    return len > SIMD_EPSILON ? v / len : v;
}

bool glContextCurrent() { return glXGetCurrentContext() != nullptr; }

}  // namespace

btMeshGraphicsOptions::btMeshGraphicsOptions()
    : offset(0, 0, 0), scaling(1, 1, 1), disableSpecularOnTexture(false), avoidGlNormalizeCallsWhenScaling(false) {}

// Copies the material pointers, not the materials: both objects then refer to the same materials,
// which must outlive their use by either.
btMeshGraphicsOptions::btMeshGraphicsOptions(const btMeshGraphicsOptions& other)
    : offset(other.offset),
      scaling(other.scaling),
      materialArray(other.materialArray),
      textureArray(other.textureArray),
      disableSpecularOnTexture(other.disableSpecularOnTexture),
      avoidGlNormalizeCallsWhenScaling(other.avoidGlNormalizeCallsWhenScaling) {}

btMeshGraphicsOptions& btMeshGraphicsOptions::operator=(const btMeshGraphicsOptions& other) {
    if (this == &other) return *this;
    offset = other.offset;
    scaling = other.scaling;
    materialArray = other.materialArray;
    textureArray = other.textureArray;
    disableSpecularOnTexture = other.disableSpecularOnTexture;
    avoidGlNormalizeCallsWhenScaling = other.avoidGlNormalizeCallsWhenScaling;
    return *this;
}

void btMeshGraphicsOptions::reset() {
    offset.setValue(0, 0, 0);
    scaling.setValue(1, 1, 1);
    // Forgets the pointers only; the materials are not deleted here.
    materialArray.clear();
    textureArray.clear();
    disableSpecularOnTexture = false;
    avoidGlNormalizeCallsWhenScaling = false;
}

void btMeshGraphicsOptions::print() const {
    std::printf("offset:\t\t(%1.2f,%1.2f,%1.2f)\n", offset.x(), offset.y(), offset.z());
    std::printf("scaling:\t(%1.2f,%1.2f,%1.2f)\n", scaling.x(), scaling.y(), scaling.z());
    std::printf("disableSpecularOnTexture: %s\n", disableSpecularOnTexture ? "true" : "false");
    if (avoidGlNormalizeCallsWhenScaling) std::printf("avoidGlNormalizeCallsWhenScaling: true\n");
    const int numMaterials = materialArray.size();
    for (int i = 0; i < numMaterials; ++i) {
        // Null means that this entry has no material override.
        if (!materialArray[i]) continue;
        std::printf("------materialArray[%d]------\n", i);
        materialArray[i]->print();
    }
    if (numMaterials > 0 && materialArray[numMaterials - 1]) std::printf("-----------------------------\n");
    for (int i = 0; i < textureArray.size(); ++i) {
        if (textureArray[i] != 0) std::printf("textureArray[%d]: %u\n", i, textureArray[i]);
    }
}

// Emits one sub-part in immediate mode, either directly or into a list being compiled. Returns
// false, before any GL call, when s is out of range or there are no indices or vertices; true does
// not promise a triangle, since each one may still be dropped for bad indices.
bool drawMeshSubPart(const btTriangleMeshEx& mesh, int s, const btVector3& scaling, bool flatNormals) {
    const int n = mesh.meshSubParts.size();
    if (s < 0 || s >= n) return false;
    const btMeshSubPart& part = mesh.meshSubParts[s];
    const int vertsSource = mesh.getVertsSource(s);
    const int texcoordsSource = mesh.getTexcoordsSource(s);
    const btAlignedObjectArray<btVector3>& verts =
        (vertsSource >= 0 && vertsSource < n) ? mesh.meshSubParts[vertsSource].verts : part.verts;
    const btAlignedObjectArray<btMeshTexcoord>& texcoords =
        (texcoordsSource >= 0 && texcoordsSource < n) ? mesh.meshSubParts[texcoordsSource].texcoords : part.texcoords;
    const btAlignedObjectArray<int>& inds = part.inds;
    const btAlignedObjectArray<int>& texInds = part.useIndsAsTexcoordInds ? part.inds : part.texcoordInds;

    if (inds.size() == 0 || verts.size() == 0) return false;

    // Shared indices need at least as many texture coordinates as vertices, so that each valid
    // vertex index is also a valid texture index: 8 vertices with 6 coordinates are drawn without
    // any. Separate indices need one entry per entry of inds, which keeps the read of texInds
    // below in bounds.
    const bool withTexcoords = part.useIndsAsTexcoordInds
                                   ? texcoords.size() >= verts.size()
                                   : (part.texcoordInds.size() >= inds.size() && texcoords.size() > 0);
    const int numVerts = verts.size();
    const int numTexcoords = texcoords.size();
    // Leaves out an incomplete last triangle: 7 indices give 6 corners.
    const int numCorners = inds.size() - inds.size() % 3;
    // t is the position of the triangle's first corner in inds (0, 3, 6, ...), not a triangle
    // number.
    auto validTriangle = [&](int t) {
        for (int c = 0; c < 3; ++c) {
            const int i = inds[t + c];
            if (i < 0 || i >= numVerts) return false;
        }
        return true;
    };

    // Smooth mode: each vertex gets the sum of the unnormalised normals of the
    // faces that use it, normalised once every face has been added.
    std::vector<btVector3> smoothNormals;
    if (!flatNormals) {
        smoothNormals.assign(numVerts, btVector3(0, 0, 0));
        for (int t = 0; t < numCorners; t += 3) {
            // Needed here as well as in the drawing loop: a bad index would read outside verts and
            // write outside smoothNormals.
            if (!validTriangle(t)) continue;
            const btVector3& v0 = verts[inds[t]];
            const btVector3& v1 = verts[inds[t + 1]];
            const btVector3& v2 = verts[inds[t + 2]];
            // For corners (0,0,0), (1,0,0), (0,1,0) this is (-1,1,0) x (-1,0,0) = (0,0,1), so
            // counter-clockwise faces point at the viewer. The length is twice the triangle's
            // area, which makes large faces weigh more in the sum.
            const btVector3 faceNormal = (v2 - v1).cross(v0 - v1);
            for (int c = 0; c < 3; ++c) smoothNormals[inds[t + c]] += faceNormal;
        }
        for (btVector3& normal : smoothNormals) normal = safeNormalized(normal);
    }

    glBegin(GL_TRIANGLES);
    for (int t = 0; t < numCorners; t += 3) {
        // Indices outside the vertex source (a malformed model) drop the triangle.
        if (!validTriangle(t)) continue;
        if (flatNormals) {
            const btVector3& v0 = verts[inds[t]];
            const btVector3& v1 = verts[inds[t + 1]];
            const btVector3& v2 = verts[inds[t + 2]];
            // One normal is enough for three corners, because OpenGL keeps the current normal
            // until the next glNormal call.
            const btVector3 normal = safeNormalized((v2 - v1).cross(v0 - v1));
            glNormal3f(normal.x(), normal.y(), normal.z());
        }
        for (int c = 0; c < 3; ++c) {
            const int vi = inds[t + c];
            if (!flatNormals) {
                const btVector3& normal = smoothNormals[vi];
                glNormal3f(normal.x(), normal.y(), normal.z());
            }
            if (withTexcoords) {
                const int ti = texInds[t + c];
                // Without a call for a bad index, the corner would inherit the coordinate of the
                // one before it.
                if (ti >= 0 && ti < numTexcoords)
                    glTexCoord2f(texcoords[ti].u, texcoords[ti].v);
                else
                    glTexCoord2f(0, 0);
            }
            // Component-wise product. The scaling is baked into the recorded positions, so another
            // scaling needs a new footprint or a scale at draw time.
            const btVector3 p = verts[vi] * scaling;
            glVertex3f(p.x(), p.y(), p.z());
        }
    }
    glEnd();
    return true;
}

void btTriangleMeshEx::createMeshFootPrint(btTriangleMeshExFootPrint** footPrint, const btVector3& scaling,
                                           bool flatNormals,
                                           const btAlignedObjectArray<btMeshMaterial*>* materialOverrides,
                                           const btAlignedObjectArray<unsigned int>* textureOverrides,
                                           const btAlignedObjectArray<int>* subParts) const {
    btTriangleMeshExFootPrint* result = new btTriangleMeshExFootPrint();
    // A footprint that *footPrint pointed to before is not freed here. With a null footPrint the
    // result is reachable only through the registry.
    if (footPrint) *footPrint = result;

    const int n = meshSubParts.size();
    btAlignedObjectArray<int> toCompile;
    if (subParts) {
        for (int i = 0; i < subParts->size(); ++i) {
            const int s = (*subParts)[i];
            // Bad numbers are skipped, but order and repeats are kept: with 3 sub-parts, {2, 9, 2}
            // gives two entries, both of sub-part 2.
            if (s >= 0 && s < n) toCompile.push_back(s);
        }
    } else {
        for (int s = 0; s < n; ++s) toCompile.push_back(s);
    }
    result->reserve(toCompile.size());

    for (int k = 0; k < toCompile.size(); ++k) {
        // Overrides here go by sub-part number s, while the option arrays in drawFootPrint() go by
        // entry position. With subParts = {2}, the texture override is read from slot 2 now and
        // from slot 0 when drawing.
        const int s = toCompile[k];
        const btMeshSubPart& part = meshSubParts[s];
        btMeshSubPartFootPrint entry;
        entry.material = part.material;
        // The override is copied into the entry, so it need not live on after this call.
        if (materialOverrides && s < materialOverrides->size() && (*materialOverrides)[s])
            entry.material = *(*materialOverrides)[s];
        entry.texId = part.texId;
        // Zero means no override, so this array cannot turn a textured sub-part into an untextured
        // one.
        if (textureOverrides && s < textureOverrides->size() && (*textureOverrides)[s] != 0)
            entry.texId = (*textureOverrides)[s];

        GLuint list = glGenLists(1);
        if (list == 0) {
            std::printf("void btTriangleMeshEx::createMeshFootPrint(...) Error: dl == 0: ");
            if (glGetError() == GL_INVALID_OPERATION) std::printf("GL_INVALID_OPERATION");
            std::printf("\n");
        } else {
            // GL_COMPILE records the commands without drawing them.
            glNewList(list, GL_COMPILE);
            const bool drawn = drawMeshSubPart(*this, s, scaling, flatNormals);
            glEndList();
            if (drawn) {
                registerDisplayList(list);
            } else {
                // Nothing was recorded, so the name is given back; the zero makes drawFootPrint()
                // skip the entry.
                glDeleteLists(list, 1);
                list = 0;
            }
        }
        entry.displayList = list;
        // Pushed even without a list, which keeps entry positions in step with the chosen
        // sub-parts.
        result->push_back(entry);
    }
    registerFootPrint(result);
}

void drawFootPrint(const btTriangleMeshExFootPrint* footPrint, const btMeshGraphicsOptions* optionsA,
                   const btMeshGraphicsOptions* optionsB, bool colorMaterialMode, bool stateOnly,
                   btFootPrintEntryListener* listener) {
    if (!footPrint) return;
    glPushMatrix();
    bool scaled = false;
    // OpenGL applies the last transform first: a vertex gets B's scaling, then B's offset, then
    // A's scaling. With A scaling 2, B offset 1 and B scaling 3 on x, x = 1 becomes 3, then 4,
    // then 8. Only B's offset is used.
    if (optionsA && !isUnitScaling(optionsA->scaling)) {
        glScalef(optionsA->scaling.x(), optionsA->scaling.y(), optionsA->scaling.z());
        scaled = true;
    }
    if (optionsB) {
        glTranslatef(optionsB->offset.x(), optionsB->offset.y(), optionsB->offset.z());
        if (!isUnitScaling(optionsB->scaling)) {
            glScalef(optionsB->scaling.x(), optionsB->scaling.y(), optionsB->scaling.z());
            scaled = true;
        }
    }

    // Separate specular adds the highlight after texturing, so the texture does not darken it.
    // Either options object can switch it off.
    const bool separateSpecular = !colorMaterialMode && !(optionsA && optionsA->disableSpecularOnTexture) &&
                                  !(optionsB && optionsB->disableSpecularOnTexture);
    if (separateSpecular) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);

    // When A is given its flag decides alone, even if it is false and B's is true.
    const bool avoidNormalize = optionsA   ? optionsA->avoidGlNormalizeCallsWhenScaling
                                : optionsB ? optionsB->avoidGlNormalizeCallsWhenScaling
                                           : false;
    int normalizeState = -1;  // unknown until the first scaled entry sets it
    // Textured entries keep the caller's colour, also after an untextured one set its ambient.
    GLfloat callerColor[4] = {1, 1, 1, 1};
    // Read only in the mode that changes the colour, since querying GL state can stall.
    if (colorMaterialMode) glGetFloatv(GL_CURRENT_COLOR, callerColor);
    bool colorChanged = false;

    for (int i = 0; i < footPrint->size(); ++i) {
        const btMeshSubPartFootPrint& entry = (*footPrint)[i];
        // Skipped before any state is touched, so the listener is not told of entries without a
        // list.
        if (entry.displayList == 0) continue;

        unsigned int texId = entry.texId;
        // B is looked at before A so that A wins: an entry texture of 5 with B 7 and A 0 gives 7,
        // and with A 9 it gives 9. Zero leaves the choice as it is.
        if (optionsB && i < optionsB->textureArray.size() && optionsB->textureArray[i] != 0)
            texId = optionsB->textureArray[i];
        if (optionsA && i < optionsA->textureArray.size() && optionsA->textureArray[i] != 0)
            texId = optionsA->textureArray[i];
        // Bound even when texId is 0, or an untextured entry would keep the texture of the one
        // before.
        glBindTexture(GL_TEXTURE_2D, texId);

        const btMeshMaterial* material = &entry.material;
        if (optionsB && i < optionsB->materialArray.size() && optionsB->materialArray[i])
            material = optionsB->materialArray[i];
        if (optionsA && i < optionsA->materialArray.size() && optionsA->materialArray[i])
            material = optionsA->materialArray[i];
        // Here the ambient colour goes out as the current colour instead of through apply().
        if (colorMaterialMode && texId == 0) {
            glColor4fv(material->amb);
            colorChanged = true;
        } else {
            material->apply();
            if (colorMaterialMode && colorChanged) {
                glColor4fv(callerColor);
                colorChanged = false;
            }
        }

        if (scaled) {
            // glScalef changes the length of normals too, and GL_NORMALIZE restores it before
            // lighting. The wanted value is the same for all entries, so GL is told once, at the
            // first entry that has a list.
            const int wanted = avoidNormalize ? 0 : 1;
            if (normalizeState != wanted) {
                if (wanted)
                    glEnable(GL_NORMALIZE);
                else
                    glDisable(GL_NORMALIZE);
                normalizeState = wanted;
            }
        }
        // Runs after the entry's texture, material and normalise state are set and just before its
        // list, with the values that won. It also runs with stateOnly, where no list is called.
        if (listener) listener->beforeFootPrintEntry(texId, *material);
        if (!stateOnly) glCallList(entry.displayList);
    }

    // Switched off rather than restored: a caller that had GL_NORMALIZE on must enable it again
    // after a scaled draw.
    if (scaled && normalizeState == 1) glDisable(GL_NORMALIZE);
    glPopMatrix();
    if (separateSpecular) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
}

void registerDisplayList(unsigned int list) {
    // Zero is not a list name, and a name is stored once, so deleteAllDisplayLists() does not
    // delete it twice.
    if (list == 0) return;
    btAlignedObjectArray<unsigned int>& lists = displayListRegistry();
    if (lists.findLinearSearch(list) == lists.size()) lists.push_back(list);
}

// Footprints are not updated and may still hold these names, which glGenLists can hand out again;
// do not draw them afterwards.
void deleteAllDisplayLists() {
    btAlignedObjectArray<unsigned int>& lists = displayListRegistry();
    // Without a context (late shutdown) the names are gone with it anyway.
    if (glContextCurrent()) {
        for (int i = 0; i < lists.size(); ++i) glDeleteLists(lists[i], 1);
    }
    lists.clear();
}

void registerFootPrint(btTriangleMeshExFootPrint* footPrint) {
    if (!footPrint) return;
    btAlignedObjectArray<btTriangleMeshExFootPrint*>& footPrints = footPrintRegistry();
    if (footPrints.findLinearSearch(footPrint) == footPrints.size()) footPrints.push_back(footPrint);
}

// Deletes the footprint objects themselves, so pointers received from createMeshFootPrint() must
// not be used afterwards.
void deleteAllFootPrints() {
    btAlignedObjectArray<btTriangleMeshExFootPrint*>& footPrints = footPrintRegistry();
    for (int i = 0; i < footPrints.size(); ++i) {
        footPrints[i]->clear();
        delete footPrints[i];
    }
    footPrints.clear();
}

// Returns the live array, not a snapshot: registering or deleting while walking it changes it
// underneath the caller.
const btAlignedObjectArray<unsigned int>& registeredDisplayLists() { return displayListRegistry(); }

const btAlignedObjectArray<btTriangleMeshExFootPrint*>& registeredFootPrints() { return footPrintRegistry(); }
