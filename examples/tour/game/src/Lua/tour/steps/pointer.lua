-- Pointer input: a click on the tour's button, through the UI event system. run.sh scripts the
-- press and release with --pointer; in a window (--window) the mouse does it.
local step = { name = "pointer", timeout = 10 }

local CLICK = 4  -- the UI event system's pointer-click kind

function step.start(tour)
  local screen = tour.screen
  screen.buttonLabel.text = "click me"
  Eventer.add(screen.button, CLICK, tour:callback(function(data)
    screen.button.color = screen.colours.pressed
    screen.buttonLabel.text = "clicked"
    tour:done(true, string.format("click at %d,%d (pressed at %d,%d) on frame %d", data.position.x, data.position.y,
                                  data.pressPosition.x, data.pressPosition.y, Engine.Time.frameCount))
  end))
  tour:status("click the button")
  tour.waitingFor = "a click on the button"
end

function step.stop(tour)
  Eventer.remove(tour.screen.button)
end

return step
