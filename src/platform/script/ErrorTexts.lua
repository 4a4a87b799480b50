-- The texts of script errors, word for word as the binder's C++ writes them (ErrorTexts.h).
local format = string.format
local texts = {}
function texts.member(class, member, message) return class .. "." .. member .. ": " .. message end
function texts.badArgument(n, expected, got)
  if n < 1 then return format("bad self (%s expected, got %s)", expected, got) end
  return format("bad argument #%d (%s expected, got %s)", n, expected, got)
end
function texts.noField(class, key) return format("%s has no field '%s'", class, key) end
function texts.readOnly(class, key) return format("%s.%s is read-only", class, key) end
function texts.badKey(class, keyType) return format("%s: cannot assign a %s key", class, keyType) end
return texts
