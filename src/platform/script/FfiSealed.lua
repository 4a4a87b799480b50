local ffi = ...
return function(name, declarations)
  ffi.cdef("struct " .. name .. "_fields { " .. declarations .. " };")
  local fields = ffi.typeof("struct " .. name .. "_fields")
  local size, align = ffi.sizeof(fields), ffi.alignof(fields)
  assert(size % 4 == 0 and align <= 8, name .. ": fields cannot be sealed")
  ffi.cdef("struct " .. name .. " { " .. string.rep("uint32_t : 32; ", size / 4) .. "} __attribute__((aligned(8)));")
  return ffi.typeof("struct " .. name), ffi.typeof("$*", fields)
end
