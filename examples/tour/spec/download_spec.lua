-- The tour's download step against the tour's HTTP server (run.sh --test starts it and writes its
-- address into tour/servers.lua): the first answer breaks off half-way, the step resumes and checks
-- the file byte for byte.
local step = require "tour.steps.download"

-- Just enough of the tour for one step: callbacks run as they are, done() records the result.
local function fakeTour()
  local tour = { servers = require "tour.servers", statuses = {} }
  tour.misc = Engine.SceneObject.New("SpecDecoder"):AddComponent(Misc)
  function tour:callback(fn) return fn end
  function tour:status(text) table.insert(self.statuses, text) end
  function tour:done(ok, figure) self.result = { ok = ok, figure = figure } end
  return tour
end

describe("tour.steps.download", function()
  it("resumes a broken download and checks what it got", function()
    local tour = fakeTour()
    step.start(tour)
    Test.waitUntil(function() return tour.result end, step.timeout)
    step.stop()
    assert.is_true(tour.result.ok, tour.result.figure)
    assert.matches("resumed from byte %d+ after a broken answer, content checked", tour.result.figure)
  end)
end)
