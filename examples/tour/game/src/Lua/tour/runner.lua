-- Runs the tour's steps one after the other from the onUpdate of a LuaBehaviour, gives each a
-- time limit, prints the summary and quits. A step is a table with a name, a timeout in seconds,
-- start(tour) and optionally update(tour) (every frame) and stop(tour) (when it has ended); it
-- ends by calling tour:done(ok, figure). Host callbacks that a step hands out go through
-- tour:callback, so that an error in one fails the step and a late call after it ended is ignored.
local behaviours = require "tour.behaviours"
local screen = require "tour.screen"

local M = {}
local Tour = {}
Tour.__index = Tour

local HOLD_SECONDS = 2.5  -- the summary stays on screen this long before the tour quits

local function now()
  return Engine.Time.realtimeSinceStartup
end

local function firstLine(text)
  return (tostring(text):match("^[^\n]*"))
end

function M.start(servers, steps)
  local names = {}
  for i, step in ipairs(steps) do names[i] = step.name end
  screen.build(names)
  local tour = setmetatable({ servers = servers, steps = steps, screen = screen, results = {}, index = 0,
                              began = now() }, Tour)
  tour.misc = Engine.SceneObject.New("TourDecoder"):AddComponent(Misc)
  behaviours.attach(Engine.SceneObject.New("Tour"), tour)
  return tour
end

-- Ends the current step; the next one starts on the next frame.
function Tour:done(ok, figure)
  if self.result then return end
  self.result = { ok = ok, figure = figure or "", ms = math.floor((now() - self.startedAt) * 1000 + 0.5) }
end

-- Shows what the current step is doing on its line.
function Tour:status(detail)
  if not self.result then screen.show(self.index, self.steps[self.index].name, "running", detail) end
end

-- Runs fn(...); when it raises, the traceback goes to the log and the current step fails.
function Tour:guard(fn, ...)
  local ok, err = xpcall(fn, debug.traceback, ...)
  if not ok then
    Engine.Log.Error(err)
    self:done(false, "error: " .. firstLine(err))
  end
end

function Tour:callback(fn)
  local index = self.index
  return function(...)
    if self.index == index and not self.result then self:guard(fn, ...) end
  end
end

function Tour:finishStep()
  local step = self.steps[self.index]
  if step.stop then self:guard(step.stop, self) end
  local r = self.result
  self.results[self.index] = r
  screen.show(self.index, step.name, r.ok and "ok" or "failed", r.figure)
  local line = string.format("tour: step %s %s: %s (%d ms)", step.name, r.ok and "ok" or "failed", r.figure, r.ms)
  if r.ok then print(line) else Engine.Log.Warning(line) end
end

function Tour:startStep()
  self.result = nil
  self.startedAt = now()
  local step = self.steps[self.index]
  screen.show(self.index, step.name, "running")
  self:guard(step.start, self)
end

function Tour:summarise()
  local failed = 0
  print("tour: summary")
  for i, step in ipairs(self.steps) do
    local r = self.results[i]
    if not r.ok then failed = failed + 1 end
    print(string.format("tour:   %-10s %-6s %s", step.name, r.ok and "ok" or "failed", r.figure))
  end
  local seconds = now() - self.began
  local verdict
  if failed == 0 then
    verdict = string.format("all %d steps ok in %.1f s", #self.steps, seconds)
  else
    verdict = string.format("%d of %d steps failed in %.1f s", failed, #self.steps, seconds)
  end
  print("tour: " .. verdict)
  screen.summary.text = verdict
  screen.summary.color = failed == 0 and screen.colours.ok or screen.colours.failed
end

function Tour:onUpdate()
  if self.quitAt then
    if now() >= self.quitAt then
      self.quitAt = math.huge
      Engine.Application.Quit()
    end
    return
  end
  local step = self.steps[self.index]
  if step and not self.result then
    if step.update then self:guard(step.update, self) end
    if not self.result and now() - self.startedAt > step.timeout then
      local waiting = self.waitingFor and (", waiting for " .. self.waitingFor) or ""
      self:done(false, "nothing came in " .. step.timeout .. " s" .. waiting)
    end
  end
  if step and not self.result then return end
  if step then self:finishStep() end
  self.waitingFor = nil
  self.index = self.index + 1
  if self.steps[self.index] then
    self:startStep()
  else
    self:summarise()
    self.quitAt = now() + HOLD_SECONDS
  end
end

return M
