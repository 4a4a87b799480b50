-- The demo game's start script: greets through a module of its own, then quits.
local greeting = require "demo.greeting"

function Main()
  print(greeting.text())
  Engine.Application.Quit()
end

function OnQuit()
  print("demo: bye")
end

function OnSceneLoaded(buildIndex)
  print("demo: scene " .. buildIndex .. " loaded")
end
