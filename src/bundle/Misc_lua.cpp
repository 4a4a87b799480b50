// Script binding of Misc, a component: no New; init on the class, the four requests on an object
// (their state is class-wide all the same), the buffer size constant and the three callback types.
// Also the table QX.BF, which holds only the bundle reader's two stream-decompressor callback types.
#include "bundle/BF.h"
#include "bundle/Misc.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::getter;

// A class-wide request called with the method form: self must be a live Misc, then the arguments.
template <auto F>
struct OnObject;
// Matching on the function pointer's type recovers R and A, so the argument conversion and the
// signature follow the C++ declaration; changing a request's parameters needs no edit here.
template <class R, class... A, R (*F)(A...)>
struct OnObject<F> {
  static constexpr script::Signature signature{&script::kindsOf<A...>, &script::kindOf<R>};
  // Lua passes the object at stack index 1 and the arguments after it: for obj:readFile(path, tag,
  // done) they lie at 2, 3 and 4. F is a plain function and never receives the object.
  static int call(lua_State* L) {
    (void)script::detail::Described<&OnObject::call, OnObject>::done;
    // Called for its check alone, and ahead of the arguments, so a wrong self is reported before a
    // wrong argument; the returned reference is dropped.
    script::self<Misc>(L);
    // The 2 is the index of the first argument, and the index sequence gives each parameter its
    // place after it. The lambda takes the converted values by reference and passes them on to F.
    return script::detail::callWith<R, A...>(
        L, 2, [](script::Bare<A>&... a) -> R { return F(a...); }, std::index_sequence_for<A...>{});
  }
};
// Gives each request its own C function with F fixed at compile time, so the member table can hold
// it as an ordinary pointer.
template <auto F>
constexpr lua_CFunction onObject = &OnObject<F>::call;

using K = script::Kind;
// init goes through adapt and is called on the class, without a self. The requests go through
// onObject and need the colon form; moving one to the other adapter changes which stack index its
// first argument is read from.
const script::Member members[] = {
    {"init", K::Static, &adapt<&Misc::init>},
    {"read", K::Method, onObject<&Misc::read>},
    {"readBuffer", K::Method, onObject<&Misc::readBuffer>},
    {"readFile", K::Method, onObject<&Misc::readFile>},
    {"readFileIntPtr", K::Method, onObject<&Misc::readFileIntPtr>},
    {"MAX_BUFF_SIZE", K::StaticField, &getter<&Misc::MAX_BUFF_SIZE>},
    {"CREATE_FILE", K::Static, &script::makeCallback<Misc::CREATE_FILE>},
    {"DEC", K::Static, &script::makeCallback<Misc::DEC>},
    {"DECH", K::Static, &script::makeCallback<Misc::DECH>},
};

// Kept apart from the table above because these are registered as a class of their own, under QX.
const script::Member bfMembers[] = {
    {"STREAM_DECOMPRESS", K::Static, &script::makeCallback<BF::STREAM_DECOMPRESS>},
    {"STREAM_DECOMPRESS_SIZE", K::Static, &script::makeCallback<BF::STREAM_DECOMPRESS_SIZE>},
};
}  // namespace

// Each entry repeats a name from the member table, so a renamed member has to be renamed here as
// well. The last string lists the parameters in the order a script passes them, without self; the
// constant has none.
const script::MemberDoc miscDocs[] = {
    {"init", "Sets the decoders the jobs use: a file maker (kept, not called), the two stream decompressors and the two block decoders.", "createFile, decompress, decompressSize, dec, dech"},
    {"read", "Decodes the bundle file at path; done(error, tag, info) on a later frame. outPath (nil: none) receives the output, useDech picks the second block decoder, bytesPerPixel sizes the pixels. False when refused.", "path, tag, outPath, useDech, bytesPerPixel, done"},
    {"readBuffer", "The same for a bundle held in bytes.", "bytes, tag, outPath, useDech, bytesPerPixel, done"},
    {"readFile", "Reads the whole file at path on the worker; done(error, tag, bytes) on a later frame.", "path, tag, done"},
    {"readFileIntPtr", "Reads the whole file at path on the worker; done(error, tag, address, length) on a later frame.", "path, tag, done"},
    {"MAX_BUFF_SIZE", "The size of the shared read buffer, in bytes."},
    {"CREATE_FILE", "Makes a callback object of the file-maker type.", "fn, self"},
    {"DEC", "Makes a callback object of the first block-decoder type.", "fn, self"},
    {"DECH", "Makes a callback object of the second block-decoder type.", "fn, self"},
};

void bindMisc(lua_State* L) {
  // No construct function is given, unlike for Misc.INFO, so scripts get no New; componentOps
  // supplies the component side instead.
  script::registerClass(L, {.name = "Misc",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<Misc>(),
                            .members = members,
                            .component = script::componentOps<Misc>(),
                            .doc = "The decode job runner: decodes engine asset bundles and reads whole files on the decode worker, one job at a time; results arrive on a later frame.",
                            .docs = miscDocs});
}

const script::MemberDoc bfDocs[] = {
    {"STREAM_DECOMPRESS", "Makes a callback object of the stream-decompressor type.", "fn, self"},
    {"STREAM_DECOMPRESS_SIZE", "Makes a callback object of the sized stream-decompressor type.", "fn, self"},
};

// Registered as a static class with neither a type nor a constructor: it yields no objects of its
// own, just the callback makers whose results suit the two decompressor parameters of Misc.init.
void bindQXBF(lua_State* L) {
  script::registerClass(L, {.name = "BF", .table = "QX", .kind = script::ClassKind::Static, .members = bfMembers,
                            .doc = "The bundle reader's two stream-decompressor callback types.",
                            .docs = bfDocs});
}
