-- YmCustomMessage Write + getBytes + Read of 100,000 records in the player's scene, against a Base64
-- round trip of the same record bytes through LuaSocket's MIME core (a plain C loop), both from Lua.
local Bench = require "Bench"
local mime = require "mime.core"
local b64, unb64 = mime.b64, mime.unb64

local N = 100000

local function records()
  local list, readers, bytes = {}, {}, {}
  for i = 1, N do
    local m = YmCustomMessage.New()
    m.chatChannel, m.vipLv = i % 4, i % 10
    m.accountId, m.sendName = "account-" .. i, "player" .. i
    m.guildName, m.teamId = "guild" .. (i % 50), "team" .. (i % 7)
    m:Write()
    list[i], readers[i], bytes[i] = m, YmCustomMessage.New(), m:getBytes():ToString()
  end
  return {list = list, readers = readers, bytes = bytes}
end

function Main()
  local set = records()
  Bench.compare{names = {"YmRecordRoundTrip", "Base64RoundTrip"}, reps = 7,
    system = function()
      local list, readers = set.list, set.readers
      for i = 1, N do
        local m = list[i]
        local text = m:Write()
        m:getBytes()
        readers[i]:Read(text)
      end
    end,
    reference = function()
      local bytes = set.bytes
      for i = 1, N do unb64((b64(bytes[i]))) end
    end}
  Engine.Application.Quit()
end
