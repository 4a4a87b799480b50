-- The reference of frames.lua on stock LuaJIT: each frame pcalls 10,000 closures, each adding to a
-- field of its own table; after the warm-up frames, the median time between one frame's start and
-- the next is printed in the same form.
local ffi = require("ffi")
ffi.cdef [[
typedef struct { long tv_sec; long tv_nsec; } lh_timespec;
int clock_gettime(int clock, lh_timespec *t);
]]
local CLOCK_MONOTONIC = 1
local t = ffi.new("lh_timespec")
local function now()
  ffi.C.clock_gettime(CLOCK_MONOTONIC, t)
  return tonumber(t.tv_sec) + tonumber(t.tv_nsec) * 1e-9
end

local COMPONENTS, WARM, MEASURED = 10000, 30, 200
local fns, tables = {}, {}
for i = 1, COMPONENTS do
  tables[i] = {n = 0}
  fns[i] = function(self) self.n = self.n + 1 end
end
local starts = {}
while #starts < WARM + MEASURED + 1 do
  starts[#starts + 1] = now()
  for i = 1, COMPONENTS do
    local ok, err = pcall(fns[i], tables[i])
    if not ok then error(err) end
  end
end
local gaps = {}
for i = WARM + 1, #starts - 1 do gaps[#gaps + 1] = starts[i + 1] - starts[i] end
table.sort(gaps)
print(string.format("frame median %.4f ms", gaps[math.floor(#gaps / 2) + 1] * 1e3))
