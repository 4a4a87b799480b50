// The engine mesh: vertex positions, texture coordinates and triangles as vertex indices.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Live.h"
#include "platform/engine/Vector.h"

namespace engine {

struct MeshData {
  std::vector<Vector3> vertices;
  std::vector<Vector2> uv;
  std::vector<int> triangles;
};

class Mesh : public MeshData, public Live<Mesh> {
 public:
  std::string name;

  int64_t memorySize() const {
    return static_cast<int64_t>(vertices.size() * sizeof(Vector3) + uv.size() * sizeof(Vector2) +
                                triangles.size() * sizeof(int));
  }
};

}  // namespace engine
