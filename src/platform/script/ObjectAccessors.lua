return function(getters, methods, setters, refuse)
  return function(o, k)
    local get = getters[k]
    if get ~= nil then return get(o) end
    return methods[k]
  end, function(o, k, v)
    local set = setters[k]
    if set then return set(o, v) end
    return refuse(o, k, v)
  end
end
