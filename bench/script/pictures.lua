-- tex:LoadImage of a 1024x1024 RGBA PNG and a 1024x1024 JPEG, from the bytes in a Std.ByteArray to
-- the texture holding the pixels, against libpng and libjpeg-turbo called directly on the same file
-- by bench/picture_direct. Each round times REPS loads here and REPS decodes there, alternating;
-- the ratio is that of the rounds' medians.
local Bench = require "Bench"
local now = Bench.now

local quoted, firstLine = Bench.quoted, Bench.firstLine

local ROUNDS, REPS = 9, 9

local function readAll(file)
  local h = assert(io.open(file, "rb"))
  local s = h:read("*a")
  h:close()
  return s
end

local function compare(direct, file, name, reference)
  local bytes = Std.ByteArray.FromString(readAll(file))
  local tex = Engine.Texture.New(2, 2)
  assert(tex:LoadImage(bytes), file .. " did not load")  -- the warm-up
  local ts, tr = {}, {}
  for round = 1, ROUNDS do
    local times = {}
    for i = 1, REPS do
      collectgarbage()
      local t0 = now()
      local ok = tex:LoadImage(bytes)
      times[i] = now() - t0
      assert(ok and tex.width == 1024 and tex.height == 1024, file .. " did not load")
    end
    ts[round] = Bench.median(times)
    tr[round] = assert(tonumber(firstLine(direct .. " decode " .. quoted(file) .. " " .. REPS)))
  end
  Bench.report(name, reference, ts, tr)
end

function Main()
  local data = Engine.Application.persistentDataPath
  local direct = Bench.tool("picture_direct")
  assert(os.execute(direct .. " write " .. quoted(data)) == 0, "cannot write the pictures")
  compare(direct, data .. "/picture.png", "LoadImagePng1024", "LibpngDirect")
  compare(direct, data .. "/picture.jpg", "LoadImageJpeg1024", "LibjpegTurboDirect")
  Engine.Application.Quit()
end
