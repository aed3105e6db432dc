// Files the scene host reads and writes for scenes: Wavefront OBJ meshes and top-down
// pictures of a mesh's vertices.
#pragma once
#include <string>

#include "SceneDrawing.h"

// Reads an OBJ file: positions, normals and texture coordinates as written, polygons fanned
// into triangles, normals averaged from the faces when the file has none. False with
// "FILE:LINE: reason" (or "FILE: reason") for a file that cannot be read or is malformed.
bool ReadObj(const std::string& path, MeshData& mesh, std::string& error);

// A 512 x 512 PNG of the channel's vertices seen from above (x to the right, z upwards,
// fitted to their extent), each a small disc in its vertex colour on black.
bool WriteVertexPicture(Daz_DX8_ObjectDataChannel& mesh, const std::string& path);
