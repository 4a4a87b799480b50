local ffi = require("ffi")
local i64, u64, istype = ffi.typeof("int64_t"), ffi.typeof("uint64_t"), ffi.istype
return {
  function() return i64(0) end,
  function() return u64(0) end,
  function(v)
    if istype(i64, v) then return 1 elseif istype(u64, v) then return 2 end
    return 0
  end,
}
