#pragma once
// Wavefront OBJ reader with its MTL materials (btTriangleMeshEx::loadObj is
// defined in ObjReader.cpp). Reads a small part of the languages: "v", "vt",
// "f", "usemtl", "mtllib" and, in MTL files, "newmtl", "Ka", "Kd", "Ks", "Ns",
// "d" and "map_Kd"; everything else is skipped silently. GL-free: map_Kd
// textures go through TextureHelper::Get, which needs no GL header here.
#include "mesh/btMeshMaterial.h"

#include <istream>
#include <map>
#include <string>

class btTriangleMeshEx;

// The two tables of one OBJ load, keyed by material name.
typedef std::map<std::string, btMeshMaterial> btMtlMaterialTable;
typedef std::map<std::string, std::string> btMtlTextureTable;  // name -> texture path

// Fills the tables from the MTL file at mtlPath. baseDirectory is the OBJ
// file's directory with its trailing separator; map_Kd names are looked up
// there first, then as given. A file that cannot be opened is skipped
// without a message.
void loadMtl(btMtlMaterialTable& materials, btMtlTextureTable& textures, const char* mtlPath,
             const char* baseDirectory);

// The MTL lines of an open stream (loadMtl without the file).
void loadMtlFromStream(btMtlMaterialTable& materials, btMtlTextureTable& textures, std::istream& in,
                       const char* baseDirectory);

// loadObj on an open stream; objPath names the file in messages and gives the
// directory that mtllib and map_Kd names are relative to.
bool loadObjFromStream(btTriangleMeshEx& mesh, std::istream& in, const char* objPath, bool zUpToYUp);

// Directory of a model path with the separator to append file names with:
// the text before the last '/' or '\\' plus that character (so a path written
// with backslashes keeps them), the whole path when it ends in ':', else "./".
std::string modelDirectoryPrefix(const std::string& path);
