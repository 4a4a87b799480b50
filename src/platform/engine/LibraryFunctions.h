// A system library's functions as a struct of pointers, filled from the library opened on first use
// (SharedLibrary) instead of linked. A library lists the functions it needs once, by their C names:
//   #define PNG_FUNCTIONS(F) F(png_read_info) F(png_read_end)
//   LUAHOST_LIBRARY_FUNCTIONS(PngLibrary, PNG_FUNCTIONS)                        // its header
//   LUAHOST_OPEN_LIBRARY(PngLibrary, PNG_FUNCTIONS, "libpng16.so.16", "PNG picture")  // one source
// and callers write PngLibrary::get().png_read_info(...), each pointer of its C function's own type.
// get() throws engine::HostError naming the library when it cannot be opened; a later call tries
// again.
#pragma once
#include "platform/engine/SharedLibrary.h"

#define LUAHOST_LIBRARY_MEMBER(name) decltype(&::name) name;
#define LUAHOST_LIBRARY_FUNCTIONS(Library, LIST) \
  struct Library {                               \
    LIST(LUAHOST_LIBRARY_MEMBER)                 \
    static const Library& get();                 \
  };

#define LUAHOST_LIBRARY_TAKE(name) library.take(functions.name, #name);
#define LUAHOST_OPEN_LIBRARY(Library, LIST, soname, purpose)     \
  const Library& Library::get() {                                \
    /* a throw leaves it unset, so the next call tries again */  \
    static const Library opened = [] {                           \
      const ::engine::SharedLibrary library(soname, purpose);    \
      Library functions{};                                       \
      LIST(LUAHOST_LIBRARY_TAKE)                                 \
      return functions;                                          \
    }();                                                         \
    return opened;                                               \
  }
