-- Std.ByteArray index reads and writes against the same loop over a Lua table; Std.MemoryStream
-- writes and reads of 16-byte pieces against table.concat and string.sub.
local Bench = require "Bench"

local N = 10000000
local function fill(a)
  for i = 0, N - 1 do a[i] = i % 256 end
  local s = 0
  for i = 0, N - 1 do s = s + a[i] end
  return s
end

local PIECES, PIECE = 1000000, 16
local function streamRoundTrip()
  local s = Std.MemoryStream.New()
  local buf = Std.ByteArray.FromString("0123456789abcdef")
  for _ = 1, PIECES do s:Write(buf, 0, PIECE) end
  s.Position = 0
  local n = 0
  for _ = 1, PIECES do n = n + s:Read(buf, 0, PIECE) end
  return n
end
local function concatRoundTrip()
  local parts, piece = {}, "0123456789abcdef"
  for i = 1, PIECES do parts[i] = piece end
  local all = table.concat(parts)
  local n = 0
  for i = 1, PIECES do n = n + #all:sub((i - 1) * PIECE + 1, i * PIECE) end
  return n
end

function Main()
  Bench.compare{names = {"ByteArrayIndex", "TableIndex"}, reps = 5,
    system = fill, setupSystem = function() return Std.ByteArray.New(N) end,
    reference = fill, setupReference = function()
      local t = {}
      for i = 0, N - 1 do t[i] = 0 end
      return t
    end}
  Bench.compare{names = {"MemoryStreamRoundTrip", "ConcatSubRoundTrip"}, reps = 7,
    system = streamRoundTrip, reference = concatRoundTrip}
  Engine.Application.Quit()
end
