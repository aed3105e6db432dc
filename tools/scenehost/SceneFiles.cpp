/*
 * Turns Wavefront OBJ text into vertex and index arrays, and paints a channel's vertices as dots
 * into a PNG. The reader goes through its data twice: first it checks each line and collects
 * positions, normals, texture coordinates and faces, then it merges equal face corners into shared
 * vertices and fans the polygons into triangles. The caller's mesh is replaced only after the
 * whole text has passed, so a failed read leaves it as it was. The picture writer also makes two
 * passes over the vertices, one for their extent and one to draw them.
 */
#include "SceneFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include <stb_image_write.h>

#include "BuiltinChannels.h"

namespace {

// Every number of an OBJ line must read whole and be finite.
bool ReadFloats(std::istringstream& in, size_t least, size_t most, std::vector<float>& out) {
  out.clear();
  std::string word;
  while (in >> word) {
    // A word beyond `most` fails before it is parsed, so a fourth number on a "vn" line is an
    // error rather than ignored.
    if (out.size() == most) return false;
    errno = 0;
    char* end = nullptr;
    float value = std::strtof(word.c_str(), &end);
    // strtof accepts the words "inf" and "nan", which the isfinite test turns away.
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
    out.push_back(value);
  }
  return out.size() >= least;
}

// One index of a face corner: 1-based, or negative from the end; 0 when the field is empty.
bool ReadIndex(const std::string& field, size_t count, bool required, long& out) {
  out = 0;
  if (field.empty()) return !required;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(field.c_str(), &end, 10);
  // Zero is refused because indices start at 1; that leaves 0 free in `out` to mean "not given".
  if (end == field.c_str() || *end != '\0' || errno == ERANGE || value == 0) return false;
  // With 8 entries read so far, -1 becomes -1 + 8 + 1 = 8, the latest one, and -8 becomes 1; -9
  // becomes 0 and fails the range test below.
  if (value < 0) value += static_cast<long>(count) + 1;
  if (value < 1 || static_cast<size_t>(value) > count) return false;
  out = value;
  return true;
}

}  // namespace

bool ReadObj(const std::string& path, MeshData& mesh, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot read the OBJ file";
    return false;
  }
  std::vector<D3DXVECTOR3> positions, normals;
  std::vector<D3DXVECTOR2> uvs;
  struct Corner {
    long v, vt, vn;
  };
  std::vector<std::vector<Corner>> faces;
  std::string line;
  int number = 0;
  // Returns false so that a caller can report and leave in one statement; `number` is captured by
  // reference and so names the line being read.
  auto fail = [&](const std::string& why) {
    error = path + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  std::vector<float> values;
  while (std::getline(file, line)) {
    ++number;
    // The file is opened in binary mode, so a line ending of CR LF leaves its CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string keyword;
    if (!(in >> keyword)) continue;
    if (keyword == "v") {
      if (!ReadFloats(in, 3, 4, values)) return fail("a position is three numbers (and an optional w)");
      positions.emplace_back(values[0], values[1], values[2]);
    } else if (keyword == "vn") {
      if (!ReadFloats(in, 3, 3, values)) return fail("a normal is three numbers");
      normals.emplace_back(values[0], values[1], values[2]);
    } else if (keyword == "vt") {
      if (!ReadFloats(in, 1, 3, values)) return fail("a texture coordinate is one to three numbers");
      // A missing second number counts as 0 and a third is checked but dropped.
      uvs.emplace_back(values[0], values.size() > 1 ? values[1] : 0.0f);
    } else if (keyword == "f") {
      std::vector<Corner> face;
      std::string word;
      while (in >> word) {
        std::string fields[3];
        size_t slashes = 0;
        for (char c : word) {
          if (c == '/') {
            // `slashes` is also the index of the field being filled: "5//7" gives "5", "" and "7".
            if (++slashes > 2) return fail("a face corner is v, v/vt, v//vn or v/vt/vn: '" + word + "'");
          } else {
            fields[slashes].push_back(c);
          }
        }
        Corner corner{};
        // The counts are those of the lines read so far, so a face can refer only to elements that
        // stand above it.
        if (!ReadIndex(fields[0], positions.size(), true, corner.v))
          return fail("no position " + (fields[0].empty() ? std::string("given") : "'" + fields[0] + "'") + " in '" + word + "'");
        // An empty texture field is right in "5//7" but not in "5/", where a single slash promises
        // one.
        if (!ReadIndex(fields[1], uvs.size(), false, corner.vt) || (slashes >= 1 && slashes < 2 && fields[1].empty()))
          return fail("no texture coordinate '" + fields[1] + "' in '" + word + "'");
        if (!ReadIndex(fields[2], normals.size(), slashes == 2, corner.vn))
          return fail("no normal '" + fields[2] + "' in '" + word + "'");
        face.push_back(corner);
      }
      if (face.size() < 3) return fail("a face has at least three corners");
      faces.push_back(face);
    } else if (keyword == "o" || keyword == "g" || keyword == "s" || keyword == "usemtl" || keyword == "mtllib" ||
               keyword == "l" || keyword == "p" || keyword == "vp") {
      continue;  // names, groups, materials and non-surface elements: nothing to draw here
    } else {
      return fail("unknown OBJ statement '" + keyword + "'");
    }
  }
  if (faces.empty()) {
    error = path + ": the OBJ file holds no face";
    return false;
  }

  // Without normals in the file, each position gets the average of its faces' normals.
  std::vector<D3DXVECTOR3> averaged(positions.size(), D3DXVECTOR3(0, 0, 0));
  const bool computeNormals = normals.empty();
  if (computeNormals)
    for (const auto& face : faces)
      for (size_t k = 1; k + 1 < face.size(); ++k) {
        const D3DXVECTOR3& a = positions[face[0].v - 1];
        D3DXVECTOR3 e1 = positions[face[k].v - 1] - a, e2 = positions[face[k + 1].v - 1] - a, n;
        D3DXVec3Cross(&n, &e1, &e2);  // outward for the device's clockwise front faces
        // The cross products are added at full length, which is twice the triangle's area, so
        // large triangles weigh more in the average than small ones.
        for (long v : {face[0].v, face[k].v, face[k + 1].v}) averaged[v - 1] += n;
      }

  mesh = MeshData{};
  // Maps a corner's three indices to its vertex. A position used with two different normals
  // becomes two vertices: a cube of 8 positions with one normal per side ends up with 24.
  std::map<std::tuple<long, long, long>, DWORD> made;
  for (const auto& face : faces) {
    std::vector<DWORD> corners;
    for (const Corner& c : face) {
      auto key = std::make_tuple(c.v, c.vt, c.vn);
      auto it = made.find(key);
      if (it == made.end()) {
        // Stays zero when the file has normals but this corner names none.
        D3DXVECTOR3 normal(0, 0, 0);
        if (c.vn) {
          normal = normals[c.vn - 1];
        } else if (computeNormals) {
          D3DXVec3Normalize(&normal, &averaged[c.v - 1]);
          if (!std::isfinite(normal.x)) normal = D3DXVECTOR3(0, 0, 0);
        }
        const D3DXVECTOR2 uv = c.vt ? uvs[c.vt - 1] : D3DXVECTOR2(0, 0);
        mesh.AddVertex(positions[c.v - 1], normal, uv.x, uv.y);
        it = made.emplace(key, static_cast<DWORD>(mesh.positions.size() - 1)).first;
      }
      corners.push_back(it->second);
    }
    // A face 0 1 2 3 becomes the triangles 0 1 2 and 0 2 3, which keeps the winding of the file.
    for (size_t k = 1; k + 1 < corners.size(); ++k)
      mesh.indices.insert(mesh.indices.end(), {corners[0], corners[k], corners[k + 1]});
  }
  return true;
}

bool WriteVertexPicture(Daz_DX8_ObjectDataChannel& mesh, const std::string& path) {
  constexpr int kSize = 512, kMargin = 16, kRadius = 3;
  std::vector<uint8_t> rgb(kSize * kSize * 3, 0);
  const int count = mesh.GetVertexCount();
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const D3DXVECTOR3 p = mesh.GetVertexPosition(static_cast<DWORD>(i));
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
    // The first finite vertex sets all four bounds, so the initial zeros do not pull the origin
    // into the extent.
    minX = any ? std::min(minX, p.x) : p.x;
    maxX = any ? std::max(maxX, p.x) : p.x;
    minZ = any ? std::min(minZ, p.z) : p.z;
    maxZ = any ? std::max(maxZ, p.z) : p.z;
    any = true;
  }
  // One scale for both axes, so the picture keeps the layout's proportions.
  const float extent = std::max(maxX - minX, maxZ - minZ);
  // 512 - 2 * 16 leaves 480 pixels, so an extent of 10 units gives 48 pixels a unit. With no
  // extent the scale is 0 and the vertices land in the middle.
  const float scale = extent > 0 ? float(kSize - 2 * kMargin) / extent : 0.0f;
  const float midX = (minX + maxX) / 2, midZ = (minZ + maxZ) / 2;
  for (int i = 0; i < count && any; ++i) {
    const D3DXVECTOR3 p = mesh.GetVertexPosition(static_cast<DWORD>(i));
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
    const int cx = kSize / 2 + static_cast<int>(std::lround((p.x - midX) * scale));
    // Subtracted because picture rows count downwards while z is to point up.
    const int cy = kSize / 2 - static_cast<int>(std::lround((p.z - midZ) * scale));
    const DWORD colour = mesh.GetVertexColor(static_cast<DWORD>(i));
    for (int dy = -kRadius; dy <= kRadius; ++dy)
      for (int dx = -kRadius; dx <= kRadius; ++dx) {
        const int x = cx + dx, y = cy + dy;
        // Keeps offsets within the circle: (3, 0) gives 9 and is drawn, (3, 1) gives 10 and is
        // not. Where discs overlap, the later vertex wins.
        if (dx * dx + dy * dy > kRadius * kRadius || x < 0 || y < 0 || x >= kSize || y >= kSize) continue;
        uint8_t* px = &rgb[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 3];
        // The colour is 0xAARRGGBB; its alpha is dropped.
        px[0] = static_cast<uint8_t>(colour >> 16);
        px[1] = static_cast<uint8_t>(colour >> 8);
        px[2] = static_cast<uint8_t>(colour);
      }
  }
  return stbi_write_png(path.c_str(), kSize, kSize, 3, rgb.data(), kSize * 3) != 0;
}
