/*
 * Names libzip.so.4 as the library supplying the functions in LUAHOST_ZIP_FUNCTIONS.
 */
#include "archive/ZipLibrary.h"

LUAHOST_OPEN_LIBRARY(ZipLibrary, LUAHOST_ZIP_FUNCTIONS, "libzip.so.4", "zip archive")
