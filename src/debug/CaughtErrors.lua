-- pcall and xpcall as the debugger's "error" filter has them: each catches as the stock one does,
-- with the same results, but first hands the error to stop(e) while the raising frame is still on
-- the stack. `state.on` is read at every call: a script that kept these in a local goes back to the
-- stock behaviour once the filter is cleared.
local stop, state = ...
local pcall, xpcall, select, type = pcall, xpcall, select, type

-- The stock call decides every case it would refuse (no arguments, a handler that is no function),
-- so that its messages stay its own. The calls are tail calls: no frame of ours stays between the
-- caller and the function it called, and a traceback reads as it would without the debugger.
local function catching(...)
  if not state.on or select("#", ...) == 0 then return pcall(...) end
  return xpcall((...), stop, select(2, ...))
end

local function catchingWith(...)
  local f, handler = ...
  if not state.on or type(handler) ~= "function" then return xpcall(...) end
  return xpcall(f, function(e)
    stop(e)
    return handler(e)
  end, select(3, ...))
end

return catching, catchingWith
