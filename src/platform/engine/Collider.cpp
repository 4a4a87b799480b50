/*
 * Answers box queries by reducing each axis to a low and high bound and testing the axes
 * separately. Boxes overlap only when all three axes do, while the pointer test ignores z.
 */
#include "platform/engine/Collider.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

struct Span {
  float low, high;
};
Span span(float centre, float size) {
  // A negative size gives the same box as a positive one: centre 2 with size -4 spans 0 to 4.
  float half = std::fabs(size) / 2;
  return {centre - half, centre + half};
}
// Bounds are inclusive, so boxes that merely touch count as overlapping.
bool meet(Span a, Span b) { return a.low <= b.high && b.low <= a.high; }
// Midpoint of the shared stretch: 0 to 4 and 3 to 9 share 3 to 4, giving 3.5.
float middle(Span a, Span b) { return (std::max(a.low, b.low) + std::min(a.high, b.high)) / 2; }

}  // namespace

bool Collider::containsScreenPoint(Vector2 p) const {
  Span x = span(center_.x, size_.x), y = span(center_.y, size_.y);
  return p.x >= x.low && p.x <= x.high && p.y >= y.low && p.y <= y.high;
}

bool Collider::overlaps(const Collider& o) const {
  return meet(span(center_.x, size_.x), span(o.center_.x, o.size_.x)) &&
         meet(span(center_.y, size_.y), span(o.center_.y, o.size_.y)) &&
         meet(span(center_.z, size_.z), span(o.center_.z, o.size_.z));
}

Vector3 Collider::contactPoint(const Collider& o) const {
  return {middle(span(center_.x, size_.x), span(o.center_.x, o.size_.x)),
          middle(span(center_.y, size_.y), span(o.center_.y, o.size_.y)),
          middle(span(center_.z, size_.z), span(o.center_.z, o.size_.z))};
}

float Collider::nearZ() const { return span(center_.z, size_.z).low; }

}  // namespace engine
