-- The tour's screen: a title, one status line per step, a button, and places for the pictures the
-- steps put up. Positions are screen pixels from the top-left corner of a 1280x720 screen.
local M = {}

local colours = {
  title = Engine.Color.New(1, 1, 1, 1),
  waiting = Engine.Color.New(0.55, 0.55, 0.6, 1),
  running = Engine.Color.New(1, 0.85, 0.3, 1),
  ok = Engine.Color.New(0.4, 0.9, 0.45, 1),
  failed = Engine.Color.New(1, 0.35, 0.3, 1),
  button = Engine.Color.New(0.2, 0.4, 0.85, 1),
  pressed = Engine.Color.New(0.25, 0.7, 0.35, 1),
  backdrop = Engine.Color.New(0.08, 0.09, 0.12, 1),
}
M.colours = colours

local canvas

local function object(name, parent)
  local o = Engine.SceneObject.New(name)
  o.parent = parent or canvas
  return o
end

function M.text(name, x, y, width, height, size, parent)
  local text = object(name, parent):AddComponent(Engine.UI.Text)
  text.rect = Engine.Rect.New(x, y, width, height)
  text.fontSize = size
  text.color = colours.title
  text.text = ""
  return text
end

function M.rawImage(name, x, y, width, height)
  local image = object(name):AddComponent(Engine.UI.RawImage)
  image.rect = Engine.Rect.New(x, y, width, height)
  return image
end

-- Builds the screen for the named steps, over the loading screen, which the tour no longer needs.
function M.build(stepNames)
  canvas = Engine.SceneObject.Find("Canvas")
  local loading = Engine.SceneObject.Find("Canvas/Loading")
  if loading then loading:SetActive(false) end
  local backdrop = object("TourBackdrop"):AddComponent(Engine.UI.Image)
  backdrop.rect = Engine.Rect.New(0, 0, Engine.Screen.width, Engine.Screen.height)
  backdrop.color = colours.backdrop
  M.title = M.text("TourTitle", 40, 24, 900, 52, 40)
  M.title.text = "luahost tour"
  M.lines = {}
  for i, name in ipairs(stepNames) do
    local line = M.text("TourStep" .. i, 200, 90 + (i - 1) * 52, 1040, 44, 24)
    line.color = colours.waiting
    line.text = name .. ": waiting"
    M.lines[i] = line
  end
  M.summary = M.text("TourSummary", 40, 640, 1200, 48, 28)

  local button = object("TourButton")
  M.button = button:AddComponent(Engine.UI.Image)
  M.button.rect = Engine.Rect.New(200, 420, 280, 80)
  M.button.color = colours.button
  M.buttonLabel = M.text("Label", 220, 440, 240, 40, 28, button)
  M.buttonLabel.text = "click me"

  M.logo = M.rawImage("TourLogo", 40, 90, 128, 128)
  M.logo.color = Engine.Color.New(1, 1, 1, 0)  -- shown once the picture step has loaded it
  M.picture = M.rawImage("TourPicture", 560, 400, 128, 128)
  M.picture.color = Engine.Color.New(1, 1, 1, 0)
  M.pictureLabel = M.text("TourPictureLabel", 710, 420, 500, 80, 22)
end

function M.show(i, name, state, detail)
  local line = M.lines[i]
  line.color = colours[state]
  line.text = name .. ": " .. state .. (detail and detail ~= "" and " — " .. detail or "")
end

return M
