/*
 * Keeps one process-wide table from bound C functions to their type descriptions.
 */
#include "platform/script/Signature.h"

#include <unordered_map>

namespace script {
namespace {

std::unordered_map<lua_CFunction, Signature>& signatures() {
  // Built on first use, so registration before main works in whatever order files are initialised.
  static std::unordered_map<lua_CFunction, Signature> all;
  return all;
}

}  // namespace

void describeFunction(lua_CFunction fn, Signature signature) { signatures()[fn] = signature; }

const Signature* signatureOf(lua_CFunction fn) {
  auto it = signatures().find(fn);
  return it == signatures().end() ? nullptr : &it->second;
}

}  // namespace script
