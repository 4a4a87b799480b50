// Script binding of WebDownload, a component: no New; Download on an object, its two callbacks given
// as script functions (or nil).
#include "net/WebDownload.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Value.h"

namespace {
using script::check;

// Stack slot 1 holds the component, so the script's five arguments sit in slots 2 to 6. All of
// them are converted before Download is entered.
int l_Download(lua_State* L) {
  WebDownload& self = script::self<WebDownload>(L);
  std::string webPath = check<std::string>(L, 2);
  std::string savePath = check<std::string>(L, 3);
  auto complete = check<WebDownload::Completion>(L, 4);
  auto progress = check<WebDownload::Progress>(L, 5);
  bool resumeBroken = check<bool>(L, 6);
  // The callbacks are moved because the locals are not used again. Download's bool becomes the
  // single script result, which the returned 1 counts.
  script::push(L, self.Download(webPath, savePath, std::move(complete), std::move(progress), resumeBroken));
  return 1;
}

using K = script::Kind;
// l_Download is a raw Lua function whose C++ type says nothing about its parameters, so the
// signature is spelled out here. It has to stay in step with the check calls above.
const script::Member members[] = {
    {"Download", K::Method, &l_Download, nullptr,
     script::typed<bool(std::string, std::string, WebDownload::Completion, WebDownload::Progress, bool)>},
};
}  // namespace

const script::MemberDoc webDownloadDocs[] = {
    {"Download", "Downloads url into savePath; complete(nil, size) or complete(error, -1) and progress(loaded, total) are called on later frames; resume continues a broken file. False, with a log line, while another download runs.", "url, savePath, complete, progress, resume"},
};

void bindWebDownload(lua_State* L) {
  script::registerClass(L, {.name = "WebDownload",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<WebDownload>(),
                            .members = members,
                            .component = script::componentOps<WebDownload>(),
                            .doc = "HTTP and HTTPS file downloads on the download worker, one at a time, resumable; results arrive on a later frame.",
                            .docs = webDownloadDocs});
}
