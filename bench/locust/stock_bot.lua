-- The reference bot of bench/locust_farm.sh: stock LuaJIT with LuaSocket doing what the example bot
-- does (connect, greeting, one ping at a time, each echo timed), and taking the same command line
-- as the player, so that LuahostUser runs it and reads its report descriptor unchanged:
--   luajit stock_bot.lua run ... --report fd:N ... -- USER HOST:PORT [PAUSE]
local socket = require "socket"

local fd, rest
for i = 1, #arg do
  if arg[i] == "--report" then fd = arg[i + 1]:match("^fd:(%d+)$") end
  if arg[i] == "--" then rest = i break end
end
assert(fd and rest, "stock_bot: needs --report fd:N and the arguments after --")
local user, address, pause = arg[rest + 1], arg[rest + 2], tonumber(arg[rest + 3]) or 1
local host, port = address:match("^(.*):(%d+)$")
local out = assert(io.open("/dev/fd/" .. fd, "w"))
out:setvbuf("line")

local function report(name, ms, ok, message)
  out:write(string.format('{"type":"request","name":"%s","ms":%.3f,"ok":%s%s}\n', name, ms, tostring(ok),
                          message and ',"message":"' .. message:gsub('[^%w%s%.:_-]', '?') .. '"' or ""))
end

-- A server frame: L (16-bit little-endian), then L + 1 bytes.
local function frame(c)
  local head, err = c:receive(2)
  if not head then return nil, err end
  return c:receive(head:byte(1) + head:byte(2) * 256 + 1)
end

while true do
  local started = socket.gettime()
  local c = socket.tcp()
  c:settimeout(10)
  local ok, err = c:connect(host, tonumber(port))
  if ok then
    c:setoption("tcp-nodelay", true)
    local body
    body, err = frame(c)
    ok = body == "welcome"
  end
  report("connect", (socket.gettime() - started) * 1000, ok and true or false, not ok and tostring(err) or nil)
  local pings = 0
  while ok do
    socket.sleep(pause)
    pings = pings + 1
    local text = "ping " .. user .. " " .. pings
    local sentAt = socket.gettime()
    local sent, body
    sent, err = c:send(string.char(#text % 256, math.floor(#text / 256)) .. text)
    if sent then body, err = frame(c) end
    ok = body == text
    report("echo", (socket.gettime() - sentAt) * 1000, ok, not ok and tostring(err) or nil)
  end
  c:close()
  socket.sleep(1)
end
