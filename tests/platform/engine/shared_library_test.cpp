// Libraries opened on first use: what a missing library or symbol tells the user.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/HostError.h"
#include "platform/engine/SharedLibrary.h"

namespace {

// The parameter is a plain function pointer, so the lambdas handed in cannot capture anything. A
// HostError becomes its message, while an exception of another type passes through and fails the
// test.
std::string failure(void (*attempt)()) {
  try {
    attempt();
  } catch (const engine::HostError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(SharedLibrary, OpensASystemLibraryAndNamesWhatIsMissing) {
  const engine::SharedLibrary libm("libm.so.6", "maths");
  double (*cosine)(double) = nullptr;
  libm.take(cosine, "cos");
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);

  const std::string noLibrary = failure([] { engine::SharedLibrary("libluahost-none.so.0", "test"); });
  EXPECT_NE(noLibrary.find("cannot load the test library libluahost-none.so.0: "), std::string::npos) << noLibrary;
  // This library opens, as the first part of the test showed, so the message has to come from take
  // and its symbol lookup.
  const std::string noSymbol = failure([] {
    void (*f)() = nullptr;
    engine::SharedLibrary("libm.so.6", "maths").take(f, "luahost_none");
  });
  EXPECT_EQ(noSymbol, "cannot use the maths library libm.so.6: it has no luahost_none");
}
