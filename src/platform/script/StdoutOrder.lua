-- io.write and file:write with the hook called through the FFI before a write to standard output,
-- so that a loop writing to a file stays compiled. Only writes to standard output wait for the hook.
local ffi, hook = ...
local before = ffi.cast("void (*)(void)", hook)
local stdout, output, write = io.stdout, io.output, io.write
io.write = function(...)  -- luacheck: ignore 122 (the point: io.write is replaced)
  if output() == stdout then before() end
  return write(...)
end
local methods = getmetatable(stdout).__index
local fileWrite = methods.write
methods.write = function(file, ...)
  if file == stdout then before() end
  return fileWrite(file, ...)
end
