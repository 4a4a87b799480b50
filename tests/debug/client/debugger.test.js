// The player's debugger driven by a real protocol client (@vscode/debugadapter-testsupport): a game
// folder and the same game packed, bad input from the client. Usage: node debugger.test.js LUAHOST
'use strict';
const assert = require('assert');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { spawn, spawnSync, execFileSync } = require('child_process');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const player = process.argv[2];
const players = [];  // killed when a case fails, so that the next one starts clean
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'luahost-debug-'));

// Line numbers matter: the tests stop on them.
const MAIN = [
  'local counter = { frames = 0 }',                                        // 1
  'local function add(a, b)',                                              // 2
  '  local sum = a + b',                                                   // 3  breakpoint in a local function
  '  return sum',                                                          // 4  step over lands here
  'end',                                                                   // 5
  'local behaviour = {}',                                                  // 6
  'function behaviour.onUpdate(self)',                                     // 7
  '  self.frames = self.frames + 1',                                       // 8  conditional breakpoint
  '  if self.frames == 8 then',                                            // 9
  '    local broken = nil',                                                // 10
  '    return broken.field',                                               // 11 raises
  '  end',                                                                 // 12
  '  if self.frames >= (tonumber(arg[1]) or 10) then Engine.Application.Quit() end', // 13
  'end',                                                                   // 14
  'function Main()',                                                       // 15
  '  print("hello from Main")',                                            // 16
  '  local total = add(2, 3)',                                             // 17
  '  print("total " .. total)',                                            // 18
  '  local driver = Engine.SceneObject.New("driver"):AddComponent(LuaBehaviour)', // 19
  '  driver.component = counter',                                          // 20
  '  driver.onUpdate = behaviour.onUpdate',                                // 21
  'end',                                                                   // 22
].join('\n') + '\n';

function makeGame() {
  const game = path.join(work, 'game');
  fs.mkdirSync(path.join(game, 'assets/src/Lua'), { recursive: true });
  fs.writeFileSync(path.join(game, 'assets/cfg'), 'debug-test-1\n');
  fs.writeFileSync(path.join(game, 'assets/src/Lua/Main.lua'), MAIN);
  const apk = path.join(work, 'game.apk');
  execFileSync(player, ['pack', '--assets', path.join(game, 'assets'), '-o', apk]);
  return { game, apk };
}

// Starts the player with a debugger on a free port; resolves once it says where it listens. `wrap`
// turns the player's command line into another that runs it (under a virtual display).
function startPlayer(args, wrap = (argv) => argv) {
  const data = fs.mkdtempSync(path.join(work, 'data-'));
  const dashes = args.indexOf('--');  // the start script's arguments stay last
  const own = dashes < 0 ? args : args.slice(0, dashes);
  const script = dashes < 0 ? [] : args.slice(dashes);
  const argv = wrap([player, 'run', ...own, '--data', data, '--debug', '127.0.0.1:0', ...script]);
  const child = spawn(argv[0], argv.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { child, stdout: '', stderr: '' };
  players.push(child);
  run.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  child.stderr.on('data', (d) => { run.stderr += d; });
  run.port = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      run.stdout += d;
      const m = /\[debug\] listening on 127\.0\.0\.1:(\d+)/.exec(run.stdout);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code) => reject(new Error(`player ended (${code}) before listening:\n${run.stdout}${run.stderr}`)));
  });
  return run;
}

// The client waits without limit when it talks to a port; every wait here has one.
function within(promise, what, ms = 20000) {
  let timer;
  const limit = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms); });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// After the game ended there is no one to answer a disconnect.
function hangUp(dc) {
  dc.stopAdapter();
}

async function connect(port) {
  const dc = new DebugClient('node', 'unused', 'luahost');
  dc.defaultTimeout = 20000;
  dc.outputs = [];
  dc.on('output', (e) => dc.outputs.push(e.body.output));
  if (process.env.TRACE) {  // TRACE=1 shows each request and event, to see where a case waits
    const send = dc.send.bind(dc);
    dc.send = (command, args) => {
      console.log('->', command, JSON.stringify(args));
      return send(command, args).then((r) => { console.log('<-', command, JSON.stringify(r.body).slice(0, 300)); return r; });
    };
    for (const name of ['stopped', 'exited', 'terminated', 'breakpoint']) dc.on(name, (e) => console.log('event', name, JSON.stringify(e.body)));
  }
  await dc.start(port);
  dc.initialized = within(dc.waitForEvent('initialized'), 'initialized');
  dc.capabilities = (await dc.initializeRequest({ adapterID: 'luahost', linesStartAt1: true, columnsStartAt1: true, pathFormat: 'path' })).body;
  return dc;
}

// Sends what resumes the game (the event may come before the answer) and waits for the next stop.
async function stoppedAt(dc, reason, line, resume) {
  const stopped = within(dc.waitForEvent('stopped'), `a stop at line ${line}`);
  await resume();
  const e = await stopped;
  assert.strictEqual(e.body.reason, reason, JSON.stringify(e.body));
  const st = await dc.stackTraceRequest({ threadId: 1 });
  const top = st.body.stackFrames[0];
  assert.strictEqual(top.line, line, JSON.stringify(st.body.stackFrames.slice(0, 3)));
  return { event: e, frames: st.body.stackFrames };
}

async function variablesOf(dc, reference) {
  const r = await dc.variablesRequest({ variablesReference: reference });
  return Object.fromEntries(r.body.variables.map((v) => [v.name, v]));
}

async function locals(dc, frameId) {
  const scopes = (await dc.scopesRequest({ frameId })).body.scopes;
  assert.deepStrictEqual(scopes.map((s) => s.name), ['Locals', 'Upvalues', 'Globals']);
  return variablesOf(dc, scopes[0].variablesReference);
}

async function rejects(promise, pattern) {
  await assert.rejects(promise, (e) => { assert.match(String(e.message), pattern); return true; });
}

// The whole walk through a game: breakpoints, stack, locals, evaluate, step, setVariable, a later
// frame's conditional stop, an exception stop, output and the exit status.
async function fullSession(runArgs, clientPath) {
  const run = startPlayer([...runArgs, '--fps', '0', '--strict', '--debug-wait']);
  const dc = await connect(await run.port);
  await dc.initialized;
  await dc.attachRequest({});
  const set = await dc.setBreakpointsRequest({
    source: { path: clientPath },
    breakpoints: [{ line: 3 }, { line: 8, condition: 'self.frames == 4' }],
  });
  assert.strictEqual(set.body.breakpoints.length, 2);
  const missing = await dc.setBreakpointsRequest({ source: { path: '/nowhere/src/Lua/missing.lua' }, breakpoints: [{ line: 1 }] });
  assert.strictEqual(missing.body.breakpoints[0].verified, false);
  assert.match(missing.body.breakpoints[0].message, /no script/);
  await dc.setExceptionBreakpointsRequest({ filters: ['error'] });

  // In the local function, called from Main.
  let stop = await stoppedAt(dc, 'breakpoint', 3, () => dc.configurationDoneRequest());
  assert.strictEqual(stop.frames[0].name, 'add');
  assert.strictEqual(stop.frames[0].source.name, 'src/Lua/Main.lua');
  assert.strictEqual(stop.frames[0].source.path, clientPath, 'the file the client set its breakpoints in');
  assert.strictEqual(stop.frames[1].name, 'Main');
  assert.strictEqual(stop.frames[1].line, 17);
  let vars = await locals(dc, stop.frames[0].id);
  assert.strictEqual(vars.a.value, '2');
  assert.strictEqual(vars.b.value, '3');
  const ev = await dc.evaluateRequest({ expression: 'a * b + 1', frameId: stop.frames[0].id, context: 'repl' });
  assert.strictEqual(ev.body.result, '7');
  await rejects(dc.evaluateRequest({ expression: 'error("boom")', frameId: stop.frames[0].id }), /boom/);
  await rejects(dc.evaluateRequest({ expression: 'a +', frameId: stop.frames[0].id }), /unexpected symbol|near/);
  const counter = await dc.evaluateRequest({ expression: 'counter', frameId: stop.frames[1].id });
  assert.ok(counter.body.variablesReference > 0, 'an upvalue table is expandable');

  // Step over to the return; set the sum there, Main prints what we set.
  stop = await stoppedAt(dc, 'step', 4, () => dc.nextRequest({ threadId: 1 }));
  vars = await locals(dc, stop.frames[0].id);
  assert.strictEqual(vars.sum.value, '5');
  const scopes = (await dc.scopesRequest({ frameId: stop.frames[0].id })).body.scopes;
  const changed = await dc.setVariableRequest({ variablesReference: scopes[0].variablesReference, name: 'sum', value: '40' });
  assert.strictEqual(changed.body.value, '40');

  // onUpdate on its fourth frame, not before; the host objects' fields are there to see.
  stop = await stoppedAt(dc, 'breakpoint', 8, () => dc.continueRequest({ threadId: 1 }));
  vars = await locals(dc, stop.frames[0].id);
  const self = await variablesOf(dc, vars.self.variablesReference);
  assert.strictEqual(self.frames.value, '4');
  const frame = await dc.evaluateRequest({ expression: 'Engine.Time.frameCount', frameId: stop.frames[0].id });
  assert.ok(Number(frame.body.result) > 2, `a later frame: ${frame.body.result}`);
  const driver = await dc.evaluateRequest({ expression: 'Engine.SceneObject.Find("driver")', frameId: stop.frames[0].id });
  assert.ok(driver.body.variablesReference > 0, 'a scene object is expandable');
  const fields = await variablesOf(dc, driver.body.variablesReference);
  assert.strictEqual(fields.name.value, '"driver"');
  assert.strictEqual(fields.activeSelf.value, 'true');

  // The error stops where it was raised.
  const raised = within(dc.waitForEvent('stopped'), 'the exception stop');
  await dc.continueRequest({ threadId: 1 });
  const e = await raised;
  assert.strictEqual(e.body.reason, 'exception');
  assert.match(e.body.text, /attempt to index/);
  const st = await dc.stackTraceRequest({ threadId: 1 });
  assert.strictEqual(st.body.stackFrames[0].line, 11);
  vars = await locals(dc, st.body.stackFrames[0].id);
  assert.strictEqual(vars.broken.value, 'nil');
  const exited = within(dc.waitForEvent('exited'), 'exited');
  const terminated = within(dc.waitForEvent('terminated'), 'terminated');
  await dc.continueRequest({ threadId: 1 });
  assert.strictEqual((await exited).body.exitCode, 3, 'the --strict run ends with 3 at the error');
  await terminated;
  assert.ok(dc.outputs.some((o) => o.includes('hello from Main')), 'print reaches the client');
  assert.ok(dc.outputs.some((o) => o.includes('total 40')), 'setVariable changed the local');
  hangUp(dc);
  assert.strictEqual(await within(run.exited, 'the player to end'), 3);
}

// Errors the script catches itself, in Main and in a coroutine that yields inside its pcall.
const CATCHING = [
  'local function risky(limit)',                                      // 1
  '  local inside = limit * 2',                                       // 2
  '  error({ code = inside })',                                       // 3 raised, caught by pcall
  'end',                                                              // 4
  'function Main()',                                                  // 5
  '  local ok, e = pcall(risky, 21)',                                 // 6
  '  print("caught " .. tostring(ok) .. " " .. e.code)',              // 7
  '  local co = coroutine.wrap(function(n)',                          // 8
  '    return pcall(function()',                                      // 9
  '      local got = coroutine.yield(n)',                             // 10
  '      local missing = nil',                                        // 11
  '      return missing.field + got',                                 // 12 raised after the yield
  '    end)',                                                         // 13
  '  end)',                                                           // 14
  '  print("yielded " .. co(5))',                                     // 15
  '  local ok2, e2 = co(6)',                                          // 16
  '  print("coroutine " .. tostring(ok2) .. " " .. e2)',              // 17
  'end',                                                              // 18
].join('\n') + '\n';

// "error" stops at both raises with their locals; "uncaught" at neither; the script sees the same.
async function caughtErrors() {
  const game = path.join(work, 'catching');
  fs.mkdirSync(path.join(game, 'assets/src/Lua'), { recursive: true });
  fs.writeFileSync(path.join(game, 'assets/src/Lua/Main.lua'), CATCHING);
  const printed = async (filter, stops) => {
    const run = startPlayer(['--dir', game, '--frames', '3', '--debug-wait']);
    const dc = await connect(await run.port);
    const filters = dc.capabilities.exceptionBreakpointFilters.map((f) => `${f.filter}: ${f.label}`);
    await dc.setExceptionBreakpointsRequest({ filters: [filter] });
    let resume = () => dc.configurationDoneRequest();
    for (const [line, expected] of stops) {
      const stop = await stoppedAt(dc, 'exception', line, resume);
      const vars = await locals(dc, stop.frames[0].id);
      for (const [name, value] of Object.entries(expected)) assert.strictEqual(vars[name].value, value, `${name} at line ${line}`);
      resume = () => dc.continueRequest({ threadId: 1 });
    }
    const exited = within(dc.waitForEvent('exited'), 'exited');
    await resume();
    assert.strictEqual((await exited).body.exitCode, 0);
    hangUp(dc);
    assert.strictEqual(await within(run.exited, 'the player to end'), 0);
    return { lines: run.stdout.split('\n').filter((l) => /^I (caught|yielded|coroutine)/.test(l)), filters };
  };
  const all = await printed('error', [[3, { limit: '21', inside: '42' }], [12, { got: '6', missing: 'nil' }]]);
  const uncaught = await printed('uncaught', []);
  assert.deepStrictEqual(all.lines, [
    'I caught false 42', 'I yielded 5',
    "I coroutine false src/Lua/Main.lua:12: attempt to index local 'missing' (a nil value)",
  ]);
  assert.deepStrictEqual(uncaught.lines, all.lines, 'the filter changed what pcall returned');
  assert.deepStrictEqual(all.filters, ['error: All script errors', 'uncaught: Uncaught script errors']);
}

// A client that attaches late gets the latest log lines first (a note says how many were left out),
// then the new ones: in order, none twice, none lost between the two.
async function lateClient() {
  const game = path.join(work, 'chatty');
  fs.mkdirSync(path.join(game, 'assets/src/Lua'), { recursive: true });
  fs.writeFileSync(path.join(game, 'assets/src/Lua/Main.lua'), [
    'function Main()',
    '  for i = 1, 1200 do print("line " .. i) end',
    '  local ticker = Engine.SceneObject.New("ticker"):AddComponent(LuaBehaviour)',
    '  ticker.component = { n = 0 }',
    '  ticker.onUpdate = function(self) self.n = self.n + 1; print("tick " .. self.n) end',
    'end',
  ].join('\n') + '\n');
  const run = startPlayer(['--dir', game, '--fps', '60', '--', '100000']);
  const port = await run.port;
  await within(new Promise((resolve) => { const t = setInterval(() => { if (run.stdout.includes('I tick 20\n')) { clearInterval(t); resolve(); } }, 20); }), 'the lines');
  const dc = await connect(port);
  const ticksSeen = () => dc.outputs.filter((o) => o.startsWith('tick ')).length;
  await within(new Promise((resolve) => { const t = setInterval(() => { if (ticksSeen() > 60) { clearInterval(t); resolve(); } }, 20); }), 'later lines');
  await dc.disconnectRequest({ terminateDebuggee: true });
  assert.strictEqual(await within(run.exited, 'the player to end'), 0);
  const numbers = (word) => dc.outputs.filter((o) => o.startsWith(word + ' ')).map((o) => Number(o.slice(word.length + 1)));
  const consecutive = (list) => list.every((n, i) => i === 0 || n === list[i - 1] + 1);
  const lines = numbers('line'), ticks = numbers('tick');
  const note = dc.outputs.findIndex((o) => /the log's first \d+ lines are left out; the latest 1000 follow/.test(o));
  assert.ok(note >= 0 && note < dc.outputs.findIndex((o) => o.startsWith('line ')), 'the note comes first');
  assert.ok(consecutive(lines) && lines[lines.length - 1] === 1200 && lines.length > 900 && lines.length < 1000, `lines ${lines[0]}..${lines[lines.length - 1]}`);
  assert.ok(consecutive(ticks) && ticks[0] <= 20 && ticks.length > 60, `ticks ${ticks.join(' ')}`);
}

// Bytes that are no protocol: the player drops that client, runs on and takes the next one.
async function garbage(game) {
  const run = startPlayer(['--dir', game, '--fps', '30', '--', '100000']);  // runs until the client ends it
  const port = await run.port;
  await new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1', () => s.write('GET / HTTP/1.0\r\n\r\n'));
    s.on('close', resolve);
    s.on('error', resolve);
  });
  // Framed but not requests, or with fields of the wrong kinds: ignored or answered, never fatal.
  const answered = await new Promise((resolve) => {
    let got = '';
    const s = net.connect(port, '127.0.0.1', () => {
      for (const body of ['{"type":5}', '[1,2]', 'nonsense', '{"seq":"x","type":"request","command":"threads","arguments":7}'])
        s.write(`Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
    });
    s.on('data', (d) => { got += d; if (got.includes('"command":"threads"')) { s.destroy(); resolve(got); } });
    s.on('close', () => resolve(got));
  });
  assert.match(answered, /"threads":\[\{"id":1,"name":"main"\}\]/);
  const dc = await connect(port);
  await rejects(dc.customRequest('frobnicate', {}), /unknown request: frobnicate/);
  await rejects(dc.stackTraceRequest({ threadId: 1 }), /running/);
  await rejects(dc.customRequest('scopes', { frameId: 'x' }), /bad arguments/);
  await dc.configurationDoneRequest();
  await dc.disconnectRequest({ terminateDebuggee: true });
  assert.strictEqual(await within(run.exited, 'the player to end'), 0);
  assert.match(run.stdout, /the client is gone \(bad message from the client/);
}

// A client that goes away in the middle of a step: the game runs on to its end.
async function goneMidStep(game) {
  const run = startPlayer(['--dir', game, '--fps', '0', '--debug-wait']);
  const dc = await connect(await run.port);
  await dc.setBreakpointsRequest({ source: { path: path.join(game, 'assets/src/Lua/Main.lua') }, breakpoints: [{ line: 8 }] });
  await stoppedAt(dc, 'breakpoint', 8, () => dc.configurationDoneRequest());
  dc.nextRequest({ threadId: 1 }).catch(() => {});
  dc._socket.destroy();  // gone without a disconnect request
  assert.strictEqual(await within(run.exited, 'the player to end'), 0);
  assert.match(run.stdout, /the client is gone/);
  assert.match(run.stdout, /attempt to index/);  // frame 8's error is logged: frames went on
}

// Step in and out of a function, then pause the running frames from outside.
async function stepsAndPause(game) {
  const run = startPlayer(['--dir', game, '--fps', '60', '--debug-wait', '--', '100000']);
  const dc = await connect(await run.port);
  const source = { path: `${game}/assets/src/Lua/../Lua//Main.lua` };  // as typed, not as normalised
  const bad = await dc.setBreakpointsRequest({ source, breakpoints: [{ line: 17 }, { line: 3, hitCondition: 'often' }] });
  assert.match(bad.body.breakpoints[1].message, /hit count/);
  let stop = await stoppedAt(dc, 'breakpoint', 17, () => dc.configurationDoneRequest());
  stop = await stoppedAt(dc, 'step', 3, () => dc.stepInRequest({ threadId: 1 }));
  assert.strictEqual(stop.frames[0].name, 'add', 'the bad hit count never stopped at line 3; stepIn did');
  stop = await stoppedAt(dc, 'step', 18, () => dc.stepOutRequest({ threadId: 1 }));
  assert.strictEqual(stop.frames[0].name, 'Main');
  await dc.setBreakpointsRequest({ source, breakpoints: [] });
  await dc.continueRequest({ threadId: 1 });
  await new Promise((r) => setTimeout(r, 300));  // frames run, no hook is left
  const paused = within(dc.waitForEvent('stopped'), 'the pause');
  await dc.pauseRequest({ threadId: 1 });
  assert.strictEqual((await paused).body.reason, 'pause');
  assert.ok(dc.outputs.some((o) => o.includes('pauses at the next line a script runs')), 'the pause is said');
  const st = await dc.stackTraceRequest({ threadId: 1 });
  assert.ok(st.body.stackFrames[0].line >= 8 && st.body.stackFrames[0].line <= 13, JSON.stringify(st.body.stackFrames[0]));
  const frames = await dc.evaluateRequest({ expression: 'self.frames', frameId: st.body.stackFrames[0].id });
  assert.ok(Number(frames.body.result) > 1, `paused on a later frame: ${frames.body.result}`);
  await dc.disconnectRequest({ terminateDebuggee: true });  // ends the game as a quit does
  assert.strictEqual(await within(run.exited, 'the player to end'), 0);
}

// A stopped game's window still answers: closing it ends the hold and the run, as a quit does.
async function windowWhileStopped(game) {
  const xpoke = path.join(path.dirname(player), 'tests/xpoke');
  const hasXvfb = spawnSync('sh', ['-c', 'command -v xvfb-run']).status === 0;
  if (!hasXvfb || !fs.existsSync(xpoke)) return 'skipped: no xvfb-run or xpoke';
  const marker = path.join(work, 'stopped-in-window');
  const quote = (a) => `'${a.replace(/'/g, "'\\''")}'`;
  // Under the sanitizers the display's libraries keep allocations a leak checker blames on us.
  const underDisplay = (argv) => ['xvfb-run', '-a', 'sh', '-c',
    `ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0" ${argv.map(quote).join(' ')} & p=$!; ` +
    `i=0; until [ -e ${quote(marker)} ] || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done; ` +
    `sleep 0.5; ${quote(xpoke)} dbgwin close; wait $p`];
  const run = startPlayer(['--dir', game, '--window', '--title', 'dbgwin', '--size', '320x240', '--debug-wait', '--', '100000'], underDisplay);
  const dc = await connect(await within(run.port, 'the player under xvfb', 60000));
  await dc.setBreakpointsRequest({ source: { path: path.join(game, 'assets/src/Lua/Main.lua') }, breakpoints: [{ line: 8 }] });
  await stoppedAt(dc, 'breakpoint', 8, () => dc.configurationDoneRequest());
  fs.writeFileSync(marker, '');
  assert.strictEqual(await within(run.exited, 'the player to end on the closed window', 40000), 0, run.stdout + run.stderr);
  assert.match(run.stdout, /the client is gone \(the game is ending\)/);
  hangUp(dc);
}

// A game of two colours (green left, blue right) that asks the decode worker for a file on its
// fifth frame and stops right after, with the read under way.
const PAINTED = [
  'local function box(name, x, r, g, b)',                                                // 1
  '  local o = Engine.SceneObject.New(name)',                                            // 2
  '  o.parent = Engine.SceneObject.Find("Canvas")',                                      // 3
  '  local img = o:AddComponent(Engine.UI.RawImage)',                                    // 4
  '  img.rect = Engine.Rect.New(x, 0, 160, 240)',                                        // 5
  '  img.color = Engine.Color.New(r, g, b, 1)',                                          // 6
  'end',                                                                                 // 7
  'function Main()',                                                                     // 8
  '  box("Left", 0, 0, 1, 0)',                                                           // 9
  '  box("Right", 160, 0, 0, 1)',                                                        // 10
  '  local misc = Engine.SceneObject.New("reader"):AddComponent(Misc)',                  // 11
  '  local driver = Engine.SceneObject.New("driver"):AddComponent(LuaBehaviour)',        // 12
  '  driver.component = { frames = 0 }',                                                 // 13
  '  driver.onUpdate = function(self)',                                                  // 14
  '    self.frames = self.frames + 1',                                                   // 15
  '    if self.frames == 5 then',                                                        // 16
  '      misc:readFile(Engine.Application.dataPath .. "/assets/cfg", "cfg", function(err, tag, bytes)', // 17
  '        delivered = true; print("delivered: " .. bytes:ToString()) end)',            // 18
  '      requested = true',                                                            // 19 stops here
  '    end',                                                                             // 20
  '  end',                                                                               // 21
  'end',                                                                                 // 22
].join('\n') + '\n';

// Runs the player under a virtual display with xpoke driving its window in stages: each waits for
// its marker file (written by the test), runs xpoke with its steps, and writes what xpoke printed
// to `<marker>.out`. Resolves with the run; `poked(i)` waits for stage i's output.
function startInWindow(args, title, stages) {
  const xpoke = path.join(path.dirname(player), 'tests/xpoke');
  const hasXvfb = spawnSync('sh', ['-c', 'command -v xvfb-run']).status === 0;
  if (!hasXvfb || !fs.existsSync(xpoke)) return null;
  const quote = (a) => `'${a.replace(/'/g, "'\\''")}'`;
  const markers = stages.map((_, i) => path.join(work, `${title}-stage-${i}`));
  const waits = stages.map((steps, i) =>
    `i=0; until [ -e ${quote(markers[i])} ] || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done; ` +
    `${quote(xpoke)} ${quote(title)} ${steps} > ${quote(markers[i] + '.tmp')} 2>&1; mv ${quote(markers[i] + '.tmp')} ${quote(markers[i] + '.out')}; `).join('');
  // Under the sanitizers the display's libraries keep allocations a leak checker blames on us.
  const underDisplay = (argv) => ['xvfb-run', '-a', '-s', '-screen 0 1024x768x24', 'sh', '-c',
    `ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0" ${argv.map(quote).join(' ')} & p=$!; ${waits}wait $p`];
  const run = startPlayer(['--window', '--title', title, ...args], underDisplay);
  run.stage = async (i) => {
    fs.writeFileSync(markers[i], '');
    const out = markers[i] + '.out';
    for (let t = 0; t < 600 && !fs.existsSync(out); t++) await new Promise((r) => setTimeout(r, 100));
    return fs.readFileSync(out, 'utf8');
  };
  return run;
}

// Stopped, the window is drawn again when uncovered or resized, and what the workers finished waits
// for the game to go on.
async function windowRedrawnWhileStopped() {
  const game = path.join(work, 'painted');
  fs.mkdirSync(path.join(game, 'assets/src/Lua'), { recursive: true });
  fs.writeFileSync(path.join(game, 'assets/cfg'), 'painted-1\n');
  fs.writeFileSync(path.join(game, 'assets/src/Lua/Main.lua'), PAINTED);
  const run = startInWindow(['--dir', game, '--size', '320x240', '--fps', '30', '--debug-wait', '--', '100000'], 'painted', [
    'pixel:80,120 cover:300 wait:600 pixel:80,120 pixel:240,120 resize:640,240 wait:600 pixel:100,120 pixel:200,120 pixel:400,120',
    'close',
  ]);
  if (!run) return 'skipped: no xvfb-run or xpoke';
  const dc = await connect(await within(run.port, 'the player under xvfb', 60000));
  await dc.setBreakpointsRequest({ source: { path: path.join(game, 'assets/src/Lua/Main.lua') }, breakpoints: [{ line: 19 }] });
  const stop = await stoppedAt(dc, 'breakpoint', 19, () => dc.configurationDoneRequest());
  const pixels = await within(run.stage(0), 'xpoke on the stopped window', 60000);
  // Uncovered: the game's colours again, not the cover's magenta; resized to 640x240: the game at
  // its size in the middle, black bars beside it.
  assert.deepStrictEqual(pixels.trim().split('\n'), [
    'pixel 80,120 0 255 0', 'pixel 80,120 0 255 0', 'pixel 240,120 0 0 255',
    'pixel 100,120 0 0 0', 'pixel 200,120 0 255 0', 'pixel 400,120 0 0 255',
  ], pixels);
  // The read has long finished on the worker; its callback waits for the frames to go on.
  const waiting = await dc.evaluateRequest({ expression: 'tostring(delivered)', frameId: stop.frames[0].id });
  assert.strictEqual(waiting.body.result, '"nil"');
  assert.ok(!dc.outputs.some((o) => o.includes('delivered')), dc.outputs.join(''));
  const delivered = within(new Promise((resolve) => dc.on('output', (e) => { if (e.body.output.includes('delivered')) resolve(e.body.output); })), 'the delivery');
  await dc.continueRequest({ threadId: 1 });
  assert.match(await delivered, /delivered: painted-1/);
  await run.stage(1);
  assert.strictEqual(await within(run.exited, 'the player to end on the closed window', 40000), 0, run.stdout + run.stderr);
  hangUp(dc);
}

// os.exit leaves from inside a script: the client still hears the status.
async function osExit() {
  const game = path.join(work, 'exits');
  fs.mkdirSync(path.join(game, 'assets/src/Lua'), { recursive: true });
  fs.writeFileSync(path.join(game, 'assets/src/Lua/Main.lua'), 'function Main() os.exit(7) end\n');
  // os.exit skips the run's own clean-up, which a leak checker reports with or without a debugger.
  const asan = `${process.env.ASAN_OPTIONS ? process.env.ASAN_OPTIONS + ':' : ''}detect_leaks=0`;
  const run = startPlayer(['--dir', game, '--debug-wait'], (argv) => ['env', `ASAN_OPTIONS=${asan}`, ...argv]);
  const dc = await connect(await run.port);
  const exited = within(dc.waitForEvent('exited'), 'exited');
  await dc.configurationDoneRequest();
  assert.strictEqual((await exited).body.exitCode, 7);
  hangUp(dc);
  assert.strictEqual(await within(run.exited, 'the player to end'), 7);
}

async function main() {
  const { game, apk } = makeGame();
  const cases = [
    ['game folder', () => fullSession(['--dir', game], path.join(game, 'assets/src/Lua/Main.lua'))],
    ['package', () => fullSession(['--package', apk], '/home/someone/checkout/src/Lua/Main.lua')],
    ['steps and pause', () => stepsAndPause(game)],
    ['window while stopped', () => windowWhileStopped(game)],
    ['window redrawn while stopped', () => windowRedrawnWhileStopped()],
    ['os.exit status', () => osExit()],
    ['caught errors', () => caughtErrors()],
    ['a client attaching late', () => lateClient()],
    ['garbage from a client', () => garbage(game)],
    ['client gone mid-step', () => goneMidStep(game)],
  ];
  let failed = 0;
  for (const [name, run] of cases) {
    if (process.env.ONLY && !name.includes(process.env.ONLY)) continue;  // ONLY=window runs those cases alone
    try {
      const note = await run();
      console.log(note ? `ok   ${name} (${note})` : `ok   ${name}`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${name}\n${e.stack}`);
      for (const child of players) if (child.exitCode === null) child.kill('SIGKILL');
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
}

main();
