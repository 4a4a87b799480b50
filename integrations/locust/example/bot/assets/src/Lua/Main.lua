-- A load-test bot: the tour's server round trip, over and over. It connects to the game server,
-- takes the greeting, then sends one ping at a time and reports how long each echo took.
--   luahost run --dir bot --data DIR --report fd:N -- USER HOST:PORT [PAUSE]
-- USER numbers the bot (it goes into its pings), PAUSE is the seconds between pings (default 1).
-- A lost connection is a failed "echo" (or "connect"); the bot connects again a second later.
local user = arg[1] or "0"
local host, port = (arg[2] or "127.0.0.1:7701"):match("^(.*):(%d+)$")
local pause = tonumber(arg[3]) or 1

local recv = {}
local state, since, pings = "idle", 0, 0
local retryAt, nextPingAt = 0, 0

local function now() return Engine.Time.realtimeSinceStartup end
local function elapsed() return (now() - since) * 1000 end

local function send(text)
  local buf = SocketManager.getBufSend()
  buf[1] = 0  -- with 0 here the host's count byte and this one make a 16-bit length
  for i = 1, #text do buf[i + 1] = text:byte(i) end
  SocketManager.send(#text + 2)
end

local function connect()
  state, since = "connecting", now()
  SocketManager.connect(host, tonumber(port))
end

local function lost(why)
  if state == "idle" then return end  -- our own close
  local name = state == "echo" and "echo" or "connect"
  Engine.Report.Request(name, elapsed(), false, why)
  state, retryAt = "idle", now() + 1
end

local function received(n)
  local chars = {}
  for i = 1, n do chars[i] = string.char(recv[i]) end
  local body = table.concat(chars)
  if state == "greeting" and body == "welcome" then
    Engine.Report.Request("connect", elapsed(), true)
    state, nextPingAt = "ready", now()
  elseif state == "echo" and body == "ping " .. user .. " " .. pings then
    Engine.Report.Request("echo", elapsed(), true)
    state, nextPingAt = "ready", now() + pause
  else
    Engine.Report.Request(state == "echo" and "echo" or "connect", elapsed(), false,
                          string.format("unexpected %q from the server", body))
    SocketManager.close()
    state, retryAt = "idle", now() + 1
  end
end

local function tick()
  local t = now()
  if state == "idle" and t >= retryAt then
    connect()
  elseif state == "ready" and t >= nextPingAt then
    pings = pings + 1
    state, since = "echo", t
    send("ping " .. user .. " " .. pings)
  end
end

function Main()
  SocketManager.setup(recv)
  SocketManager.onConnect = function() state = "greeting" end
  SocketManager.onDisconnect = function() lost("the server closed the connection") end
  SocketManager.onRecv = received
  Engine.SceneObject.New("Bot"):AddComponent(LuaBehaviour)
end

-- The host hands every new LuaBehaviour component here while AddComponent runs.
function bind(component)
  component.onUpdate = tick
end
