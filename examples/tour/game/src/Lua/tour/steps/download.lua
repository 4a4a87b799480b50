-- A resumed download: the tour's HTTP server breaks off the first answer half-way ("cut"), the
-- tour downloads again with resume on, and the finished file is read back on the decode worker
-- and checked byte for byte against the server's pattern.
local bit = require "bit"

local SIZE = 65536
local step = { name = "download", timeout = 20 }

-- The body the test server sends for every path: byte i is (i * 131 + (i >> 8)) & 0xFF.
local function patternByte(i)
  return bit.band(i * 131 + bit.rshift(i, 8), 0xFF)
end

local function firstMismatch(bytes, size)
  for i = 0, size - 1 do
    if bytes[i] ~= patternByte(i) then return i end
  end
end

function step.start(tour)
  local url = tour.servers.http .. "/cut/tour/" .. SIZE
  local path = Engine.Application.persistentDataPath .. "/tour/download.bin"
  if FileUtils.fileExists(path) then FileUtils.delete(path) end
  local downloader = Engine.SceneObject.New("TourDownload"):AddComponent(WebDownload)
  step.object = downloader.sceneObject
  local cutAt
  local progress = tour:callback(function(loaded, total)
    tour:status(string.format("%d of %d bytes", loaded, total))
  end)

  local checked = tour:callback(function(err, _, bytes)
    if err then return tour:done(false, "reading " .. path .. " back: " .. err) end
    local at = firstMismatch(bytes, SIZE)
    if at then return tour:done(false, "byte " .. at .. " of the file differs from the server's") end
    local how = cutAt and string.format("resumed from byte %d after a broken answer", cutAt) or "whole at the first try"
    tour:done(true, string.format("%d bytes, %s, content checked", SIZE, how))
  end)

  local finished = tour:callback(function(err, size)
    if err then return tour:done(false, err) end
    if size ~= SIZE then return tour:done(false, "size " .. size .. ", expected " .. SIZE) end
    tour:status("checking the file")
    tour.waitingFor = "the file read"
    if not tour.misc:readFile(path, "download", checked) then tour:done(false, "the decode worker is busy") end
  end)

  local broken = tour:callback(function(err, size)
    if not err then return finished(err, size) end
    cutAt = FileUtils.fileExists(path) and FileUtils.getSize(path) or 0
    if cutAt <= 0 then return tour:done(false, err) end
    print("tour: the first download broke off at byte " .. cutAt .. ": " .. err)
    tour:status("broken off at " .. cutAt .. " bytes, resuming")
    tour.waitingFor = "the resumed download"
    if not downloader:Download(url, path, finished, progress, true) then tour:done(false, "the downloader is busy") end
  end)

  tour.waitingFor = "the download of " .. url
  if not downloader:Download(url, path, broken, progress, true) then tour:done(false, "the downloader is busy") end
end

function step.stop()
  if step.object then Engine.SceneObject.Destroy(step.object) end
end

return step
