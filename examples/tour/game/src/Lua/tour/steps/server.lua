-- The game-server link: connect, take the greeting, send pings one at a time and time their
-- echoes, then say bye and close.
local PINGS = 10
local step = { name = "server", timeout = 10 }

local function send(text)
  local buf = SocketManager.getBufSend()
  buf[1] = 0  -- with 0 here the host's count byte and this one make a 16-bit length
  for i = 1, #text do buf[i + 1] = text:byte(i) end
  SocketManager.send(#text + 2)
end

local function median(values)
  local sorted = { unpack(values) }
  table.sort(sorted)
  return sorted[math.floor((#sorted + 1) / 2)]
end

function step.start(tour)
  local server = tour.servers.game
  local target = server.host .. ":" .. server.port
  local recv, times = {}, {}
  local expected, sentAt = "welcome", nil
  SocketManager.setup(recv)
  SocketManager.onConnect = tour:callback(function()
    tour:status("connected to " .. target)
    tour.waitingFor = "the greeting"
  end)
  SocketManager.onDisconnect = tour:callback(function()
    tour:done(false, "no connection to " .. target .. " (is the game server running?)")
  end)
  SocketManager.onRecv = tour:callback(function(n)
    local chars = {}
    for i = 1, n do chars[i] = string.char(recv[i]) end
    local body = table.concat(chars)
    if body ~= expected then
      return tour:done(false, string.format("expected %q from the server, got %q", expected, body))
    end
    if sentAt then times[#times + 1] = (Engine.Time.realtimeSinceStartup - sentAt) * 1000 end
    if body == "bye" then
      return tour:done(true, string.format("%s: greeting, %d echoes, %.0f ms a round trip (median)", target, #times - 1,
                                           median(times)))
    end
    expected = #times < PINGS and ("ping " .. (#times + 1)) or "bye"
    tour:status(#times .. " of " .. PINGS .. " echoes")
    tour.waitingFor = "the echo of " .. expected
    sentAt = Engine.Time.realtimeSinceStartup
    send(expected)
  end)
  tour:status("connecting to " .. target)
  tour.waitingFor = "the connection to " .. target
  SocketManager.connect(server.host, server.port)
end

function step.stop()
  SocketManager.close()
  SocketManager.onConnect = nil
  SocketManager.onDisconnect = nil
  SocketManager.onRecv = nil
end

return step
