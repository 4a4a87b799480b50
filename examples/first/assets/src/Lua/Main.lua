-- A first game: a title, a coloured square that turns yellow when clicked, and a frame counter.
-- Run it from the top of the repository:
--   build/luahost run --dir examples/first --data /tmp/first-data --window

local function widget(name, Class, x, y, width, height)
  local object = Engine.SceneObject.New(name)
  -- Only widgets under "Canvas" get pointer events.
  object.parent = Engine.SceneObject.Find("Canvas")
  local w = object:AddComponent(Class)
  w.rect = Engine.Rect.New(x, y, width, height)
  return w
end

-- A one-colour texture: a raw image draws it over its whole rect.
local function flat(color)
  local texture = Engine.Texture.New(4, 4)
  for x = 0, 3 do
    for y = 0, 3 do texture:SetPixel(x, y, color) end
  end
  texture:Apply()
  return texture
end

local counter

function Main()
  -- The loading screen stays until the game hides it.
  Engine.SceneObject.Find("Canvas/Loading"):SetActive(false)

  local title = widget("Title", Engine.UI.Text, 0, 40, Engine.Screen.width, 80)
  title.text, title.fontSize, title.alignment = "Hello from luahost", 48, "MiddleCenter"

  local square = widget("Square", Engine.UI.RawImage, 540, 260, 200, 200)
  square.texture = flat(Engine.Color.New(0.2, 0.4, 1, 1))
  local clicked = flat(Engine.Color.New(1, 0.85, 0, 1))
  -- 4 is a click (docs/api.md lists the kinds under Eventer).
  Eventer.add(square, 4, function()
    square.texture = clicked
    print("square clicked")
  end)

  counter = widget("Counter", Engine.UI.Text, 0, 600, Engine.Screen.width, 60)
  counter.fontSize, counter.alignment = 32, "MiddleCenter"
  local ticker = Engine.SceneObject.New("Ticker"):AddComponent(LuaBehaviour)
  ticker.onUpdate = function() counter.text = "frame " .. Engine.Time.frameCount end
end
