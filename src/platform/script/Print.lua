local ffi, line = ...
local write = ffi.cast("bool (*)(const char*, size_t)", line)
local stock, select, type, concat, error = tostring, select, type, table.concat, error
local function text(v)
  if type(v) == "string" and tostring == stock then return v end
  local s = tostring(v)
  if type(s) == "number" then return stock(s) end
  if type(s) ~= "string" then error("'tostring' must return a string to 'print'", 0) end
  return s
end
return function(...)
  local n = select("#", ...)
  local s
  if n == 1 then
    s = text((...))
  elseif n == 0 then
    s = ""
  else
    local parts = {...}
    for i = 1, n do parts[i] = text(parts[i]) end
    s = concat(parts, "\t", 1, n)
  end
  if not write(s, #s) then error("print: the log could not take the line", 0) end
end
