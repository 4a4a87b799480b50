// Script binding of WebDownload, a component: no New; Download on an object, its two callbacks given
// as script functions (or nil).
#include <type_traits>

#include "net/WebDownload.h"
#include "platform/script/Binder.h"
#include "platform/script/Call.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Value.h"

namespace {
using script::check;

// A script function as a native callback; nil gives an unset one.
template <class Cb, class... A>
Cb scriptCallback(lua_State* L, int idx) {
  if constexpr (script::CallbackValue<Cb>) {
    return check<Cb>(L, idx);
  } else {
    if (lua_isnil(L, idx)) return Cb();
    if (!lua_isfunction(L, idx)) script::argError(L, idx, "function or nil");
    script::FunctionRef fn = script::FunctionRef::at(L, idx);
    return [fn](const A&... args) {
      script::Call call(fn);
      (call.arg(args), ...);
      call.invoke(0);
    };
  }
}

int l_Download(lua_State* L) {
  WebDownload& self = script::self<WebDownload>(L);
  std::string webPath = check<std::string>(L, 2);
  std::string savePath = check<std::string>(L, 3);
  auto complete = scriptCallback<WebDownload::Completion, std::optional<std::string>, int32_t>(L, 4);
  auto progress = scriptCallback<WebDownload::Progress, int32_t, int32_t>(L, 5);
  bool resumeBroken = check<bool>(L, 6);
  script::push(L, self.Download(webPath, savePath, std::move(complete), std::move(progress), resumeBroken));
  return 1;
}

using K = script::Kind;
const script::Member members[] = {
    {"Download", K::Method, &l_Download},
};
}  // namespace

void bindWebDownload(lua_State* L) {
  script::registerClass(L, {.name = "WebDownload",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<WebDownload>(),
                            .members = members,
                            .component = script::componentOps<WebDownload>()});
}
