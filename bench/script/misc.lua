-- Misc:read of a bundle of 100,000 described objects, from the request to the end of its callback,
-- which walks info.list once (reading info.list[i] and a field of each entry), against the direct
-- decode of the same file by bench/misc_direct (the native decode on one thread: no worker, no
-- frames, no script values), run from here between the requests.
local Bench = require "Bench"
local now = Bench.now

local quoted, firstLine = Bench.quoted, Bench.firstLine

local OBJECTS, REPS = 100000, 9

local function walk(info)
  local sum = 0
  for i = 1, #info.list do sum = sum + info.list[i].m_Value end
  return sum
end

function Main()
  local data = Engine.Application.persistentDataPath
  local direct, bundle = Bench.tool("misc_direct"), data .. "/misc.bundle"
  assert(os.execute(direct .. " write " .. quoted(bundle) .. " " .. OBJECTS) == 0, "cannot write the bundle")
  local misc = Engine.SceneObject.New("misc"):AddComponent(Misc)
  local expected = OBJECTS * (OBJECTS - 1) / 2
  local ts, tr = {}, {}
  local function request(rep)
    if rep > REPS then
      Bench.report("MiscRead100kWithListWalk", "DirectDecode100k", ts, tr)
      Engine.Application.Quit()
      return
    end
    collectgarbage()
    local t0 = now()
    misc:read(bundle, "bench", nil, false, 4, function(err, _, info)
      if err then error("misc bench: " .. err) end
      local sum = walk(info)
      ts[rep] = now() - t0
      assert(sum == expected, "misc bench: walked " .. sum)
      tr[rep] = assert(tonumber(firstLine(direct .. " decode " .. quoted(bundle) .. " 1")))
      request(rep + 1)
    end)
  end
  request(1)
end
