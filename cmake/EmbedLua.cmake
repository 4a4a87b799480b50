# Turns one Lua file into a header holding it as a string: cmake -DIN=X.lua -DOUT=X.lua.h -P EmbedLua.cmake
# The header defines luasource::<file name without .lua>, a std::string_view of the file as it stands.
file(READ "${IN}" content)
set(delimiter "luahost_chunk")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN}: holds )${delimiter}\", which ends the embedded string early")
endif()
get_filename_component(name "${IN}" NAME_WE)
get_filename_component(file "${IN}" NAME)
set(text "// Made by the build from ${file}: edit that file, not this one.\n#pragma once\n#include <string_view>\n\nnamespace luasource {\ninline constexpr std::string_view ${name}{R\"${delimiter}(${content})${delimiter}\"};\n}  // namespace luasource\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
