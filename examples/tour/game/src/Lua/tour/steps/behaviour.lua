-- A component whose behaviour is a script table: onStart once, then onUpdate on every frame (it
-- makes the title glow), counted against the engine's frame counter.
local behaviours = require "tour.behaviours"

local UPDATES = 30
local step = { name = "behaviour", timeout = 5 }

function step.start(tour)
  local counter = { starts = 0, updates = 0 }
  function counter.onStart(self)
    self.starts = self.starts + 1
  end
  function counter.onUpdate(self)
    self.updates = self.updates + 1
    self.startsBeforeFirst = self.startsBeforeFirst or self.starts
    self.firstFrame = self.firstFrame or Engine.Time.frameCount
    self.lastFrame = Engine.Time.frameCount
    local glow = 0.75 + 0.25 * math.sin(self.updates / 3)
    tour.screen.title.color = Engine.Color.New(glow, glow, 1, 1)
  end
  step.object = Engine.SceneObject.New("TourCounter")
  step.counter = counter
  behaviours.attach(step.object, counter)
  tour.waitingFor = "onUpdate calls"
end

function step.update(tour)
  local c = step.counter
  tour:status(c.updates .. " of " .. UPDATES .. " updates")
  if c.updates < UPDATES then return end
  local frames = c.lastFrame - c.firstFrame + 1
  local figure = string.format("%d onUpdate calls in %d frames, onStart %d time(s) before them", c.updates, frames,
                               c.startsBeforeFirst)
  tour:done(frames == c.updates and c.startsBeforeFirst == 1 and c.starts == 1, figure)
end

function step.stop(tour)
  Engine.SceneObject.Destroy(step.object)
  tour.screen.title.color = tour.screen.colours.title
end

return step
