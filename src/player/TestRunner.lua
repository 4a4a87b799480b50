-- The Lua half of `luahost test`: busted's core, its output handlers and its spec file loader, run in
-- a coroutine that the host resumes once a frame, and the `Test` table through which a spec waits for
-- frames. Kept to busted's public modules, so that its own handlers and matchers behave as under its
-- command-line runner.
-- luacheck: globals Test, read_globals Engine (Test is the specs' own table; Engine the host's)
local options = ...
local busted = require("busted.core")()
require("busted")(busted)
local loadHandler = require("busted.modules.output_handler_loader")()

local failures, errors = 0, 0
busted.subscribe({ "error" }, function() errors = errors + 1; return nil, true end)
busted.subscribe({ "failure" }, function(element)
  if element.descriptor == "it" then failures = failures + 1 else errors = errors + 1 end
  return nil, true
end)
busted.subscribe({ "error", "output" }, function(element, _, message)
  io.stderr:write("luahost test: cannot load output handler '" .. element.name .. "': " .. tostring(message) .. "\n")
  return nil, true
end)

local function handlerOptions(arguments)
  return { defaultOutput = "plainTerminal", verbose = false, suppressPending = false, language = "en",
           deferPrint = false, arguments = arguments }
end
loadHandler(busted, options.output, handlerOptions({}))
if options.junit then loadHandler(busted, "junit", handlerOptions({ options.junit })) end
require("busted.luajit")()

-- Every wait of a test counts against its limit, so a condition that never holds ends the test.
local runner
local limit = options.limit
local testStarted, testName = 0, "?"
local clock = Engine.Time

-- "describe it" as the handlers name a test.
local function fullName(element)
  local names = { element.name }
  local parent = busted.context.parent(element)
  while parent and parent.descriptor ~= "file" and parent.name do
    table.insert(names, 1, parent.name)
    parent = busted.context.parent(parent)
  end
  return table.concat(names, " ")
end

busted.subscribe({ "test", "start" }, function(element)
  testStarted, testName = clock.realtimeSinceStartup, fullName(element)
  return nil, true
end)

local function checkWaiter(what)
  if coroutine.running() ~= runner then
    error(what .. " waits for the host: call it from a test itself, not inside a coroutine of its own", 3)
  end
end

local function overLimit(what)
  if clock.realtimeSinceStartup - testStarted > limit then
    error(("%s: '%s' has waited longer than the limit of %g s a test"):format(what, testName, limit), 3)
  end
end

Test = {}

-- Lets n frames run: components update, workers hand back.
function Test.frames(n)
  n = n or 1
  checkWaiter("Test.frames")
  if type(n) ~= "number" or n < 0 or n ~= math.floor(n) then
    error("Test.frames: n must be a whole number from 0", 2)
  end
  for _ = 1, n do
    coroutine.yield()
    overLimit("Test.frames")
  end
end

-- Runs frames until fn() is true; fails the test after `seconds` (default: the test's limit).
function Test.waitUntil(fn, seconds)
  checkWaiter("Test.waitUntil")
  if type(fn) ~= "function" then error("Test.waitUntil: the condition must be a function", 2) end
  seconds = seconds or limit
  local began = clock.realtimeSinceStartup
  while not fn() do
    if clock.realtimeSinceStartup - began > seconds then
      error(("Test.waitUntil: the condition did not hold within %g s"):format(seconds), 2)
    end
    coroutine.yield()
    overLimit("Test.waitUntil")
  end
end

runner = coroutine.create(function()
  local loadFiles = require("busted.modules.test_file_loader")(busted, { "lua" })
  loadFiles(options.specs, { "_spec" }, { excludes = {}, verbose = false, recursive = true })
  require("busted.execute")(busted)(1, {})
  busted.publish({ "exit" })
  return failures + errors
end)

-- Called once a frame: nil while the specs run, then the count of failures and errors.
return function()
  local ok, result = coroutine.resume(runner)
  if not ok then error(debug.traceback(runner, result), 0) end
  if coroutine.status(runner) == "dead" then return result end
  return nil
end
