-- The stock reference bot: LuaJIT with LuaSocket, a frame loop paced by a 1/60 s sleep, one frame a
-- second to the server and its echo checked, as the luahost bot does. Ends after DURATION seconds.
--   luajit stock_bot.lua PORT DURATION
local socket = require("socket")
local port, duration = tonumber(arg[1]), tonumber(arg[2])
local c = assert(socket.tcp())
assert(c:connect("127.0.0.1", port))
c:settimeout(0)
local start = socket.gettime()
local nextSend = start + 1
local sent, echoed, lost = 0, 0, 0
local pending = ""
while true do
  local now = socket.gettime()
  if now >= nextSend and now - start < duration - 1 then
    sent = sent + 1
    nextSend = nextSend + 1
    c:send(string.char(4, 0, sent % 256, math.floor(sent / 256) % 256, 0, 0))
  end
  local data, err, partial = c:receive(8192)
  local got = data or partial
  if got and #got > 0 then
    pending = pending .. got
    while #pending >= 3 do
      local length = pending:byte(1) + 256 * pending:byte(2) + 3
      if #pending < length then break end
      echoed = echoed + 1
      if pending:byte(3) + 256 * pending:byte(4) ~= echoed % 65536 then lost = lost + 1 end
      pending = pending:sub(length + 1)
    end
  end
  if err == "closed" or now - start >= duration then break end
  socket.sleep(1 / 60)
end
print(string.format("bot sent %d echoed %d lost %d", sent, echoed, lost + sent - echoed))
