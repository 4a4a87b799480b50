// The user documentation in the binder's tables: every class and member has its line and its
// arguments their names, and an entry that names no member is caught.
#include <gtest/gtest.h>

#include "player/ApiModel.h"

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace

TEST(ApiDocs, EveryClassAndMemberIsDescribedWithNamedArguments) {
  Api api = readApi();
  EXPECT_EQ(joined(missingDocs(api)), "");
  ASSERT_GT(api.classes.size(), 30u);
}

// What the check reports, on a small hand-made surface.
TEST(ApiDocs, TheCheckNamesWhatIsMissingOrStray) {
  auto method = [](const char* name, const char* args, const char* doc, std::vector<std::string> params) {
    return ApiMember{name, script::Kind::Method, false, {{args, ""}}, doc, std::move(params)};
  };
  struct Case {
    const char* what;
    ApiClass cls;
    std::vector<std::string> problems;
  } cases[] = {
      {"complete", {"T", script::ClassKind::Plain, false, {method("Load", "string, boolean or nil", "Loads.", {"path", "front"})}, "A T."}, {}},
      {"no class line", {"T", script::ClassKind::Plain, false, {}, ""}, {"T: no description of the class"}},
      {"no member line", {"T", script::ClassKind::Plain, false, {method("Load", "string", "", {"path"})}, "A T."}, {"T.Load: no description"}},
      {"unnamed argument",
       {"T", script::ClassKind::Plain, false, {method("Load", "string, number", "Loads.", {"path"})}, "A T."},
       {"T.Load: 1 argument names for 2 arguments"}},
      {"names on a field",
       {"T", script::ClassKind::Plain, false, {{"size", script::Kind::Field, false, {{"", "number"}}, "Its size.", {"n"}}}, "A T."},
       {"T.size: 1 argument names for 0 arguments"}},
      {"stray entry", {"T", script::ClassKind::Plain, false, {}, "A T.", {"Lod"}}, {"T.Lod: documented, but no such member"}},
  };
  for (const Case& c : cases) {
    Api api;
    api.classes.push_back(c.cls);
    EXPECT_EQ(missingDocs(api), c.problems) << c.what;
  }
  // A longer overload takes the names too.
  Api api;
  ApiMember m = method("Add", "string", "Adds.", {"path"});
  m.forms.push_back({"string, boolean", "boolean"});
  api.classes.push_back({"T", script::ClassKind::Plain, false, {m}, "A T."});
  EXPECT_EQ(missingDocs(api), std::vector<std::string>{"T.Add: 1 argument names for 2 arguments"});
}
