-- UI text and an image: the step lines are texts, and the logo is a PNG read out of the package
-- and decoded into a texture.
local step = { name = "screen", timeout = 5 }

local LOGO = "tour/logo.png"

function step.start(tour)
  local bytes = AndroidZip.loadZipFile(LOGO, true)
  if not bytes then return tour:done(false, LOGO .. " is not in the package") end
  local texture = Engine.Texture.New(2, 2)
  if not texture:LoadImage(bytes) then return tour:done(false, LOGO .. " is no PNG or JPEG picture") end
  texture:Apply()  -- what is drawn is the uploaded copy
  tour.screen.logo.texture = texture
  tour.screen.logo.color = Engine.Color.New(1, 1, 1, 1)
  tour:done(true, string.format("%dx%d logo (%d bytes) from the package, %d texts", texture.width, texture.height,
                                bytes.Length, #tour.screen.lines + 2))
end

return step
