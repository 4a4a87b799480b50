// The user documentation of a script class's members: one line each, and the names of a function's
// arguments after self. Kept beside the member table, keyed by member name; only `luahost api` reads
// it, and a test fails on a member without one or an entry that names no member.
#pragma once

namespace script {

struct MemberDoc {
  const char* member;       // as in the member table ("New" for the constructor, "[i]" for indexing)
  const char* text;         // one line
  const char* params = "";  // "path, front": the argument names by position, for every form
};

}  // namespace script
