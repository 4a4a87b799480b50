-- The tour: one step for each thing a game asks of its host, shown on screen as it runs and
-- summed up in the log at the end. tour/servers.lua names the servers it talks to.
local behaviours = require "tour.behaviours"
local runner = require "tour.runner"

function Main()
  runner.start(require "tour.servers", {
    require "tour.steps.behaviour",
    require "tour.steps.screen",
    require "tour.steps.pointer",
    require "tour.steps.server",
    require "tour.steps.download",
    require "tour.steps.bundle",
  })
end

function bind(component)
  behaviours.bind(component)
end

function OnQuit()
  print("tour: bye")
end
