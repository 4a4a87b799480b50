-- A bundle decode: the packaged sample bundle goes to the decode worker through the package
-- reader; its texture comes back as RGBA bytes, which the tour puts on screen, and its
-- description dictionary as a table.
local BUNDLE = "tour/sample.bundle"
local BYTES_PER_PIXEL = 4
local step = { name = "bundle", timeout = 10 }

local function textureOf(info)
  local texture = Engine.Texture.New(info.a, info.b)
  local bytes = info.bytes
  for y = 0, info.b - 1 do
    for x = 0, info.a - 1 do
      local at = (y * info.a + x) * BYTES_PER_PIXEL
      local r, g, b, a = bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]
      texture:SetPixel(x, y, Engine.Color.New(r / 255, g / 255, b / 255, a / 255))
    end
  end
  texture:Apply()
  return texture
end

function step.start(tour)
  tour.waitingFor = "the decode of " .. BUNDLE
  local decoded = tour:callback(function(err, tag, info)
    if err then return tour:done(false, BUNDLE .. ": " .. err) end
    if tag ~= "sample" then return tour:done(false, "the decode came back with tag " .. tostring(tag)) end
    if info.bytes.Length < info.a * info.b * BYTES_PER_PIXEL then
      return tour:done(false, string.format("%d bytes for a %dx%d picture", info.bytes.Length, info.a, info.b))
    end
    local screen = tour.screen
    screen.picture.texture = textureOf(info)
    screen.picture.color = Engine.Color.New(1, 1, 1, 1)
    local described = info.list[1]
    local names = "none"
    if described then
      names = string.format("%s, value %d, scale %g", described.m_Name, described.m_Value, described.m_Scale)
    end
    screen.pictureLabel.text = "from " .. BUNDLE .. "\n" .. names
    tour:done(true, string.format("%dx%d picture (format %d), %d description(s): %s", info.a, info.b,
                                  info.textureFormat, #info.list, names))
  end)
  AndroidHelper.MiscRead(tour.misc, BUNDLE, false, "sample", nil, false, BYTES_PER_PIXEL, decoded)
end

return step
