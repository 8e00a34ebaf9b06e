// The page around the game: module set-up, orientation notice, and a small hook for tests
// and tools (window.kalvex).
(function () {
  'use strict';
  var body = document.body;
  var status = document.getElementById('status');
  var canvas = document.getElementById('canvas');

  function fail(text) {
    body.dataset.state = 'failed';
    status.textContent = text;
  }

  function isPortrait() {
    return window.innerHeight > window.innerWidth;
  }
  function updateOrientation() {
    body.classList.toggle('portrait', isPortrait());
  }
  window.addEventListener('resize', updateOrientation);
  window.addEventListener('orientationchange', updateOrientation);
  updateOrientation();

  // Only plain names may be passed on: ?scene=Build&gun=MagazineRifle.
  var args = [];
  var query = new URLSearchParams(window.location.search);
  var plainName = /^[A-Za-z][A-Za-z0-9_]{0,63}$/;
  if (plainName.test(query.get('scene') || '')) args.push('--scene', query.get('scene'));
  if (plainName.test(query.get('gun') || '')) args.push('--gun', query.get('gun'));

  if (!('WebGL2RenderingContext' in window)) {
    fail('This browser cannot show Kalvex: it has no WebGL 2.');
  }

  var hook = {
    ready: false,
    firstFrameMs: -1,
    mainMs: -1,
    logs: [],
    frames: function () { return Module._kx_web_frame_count(); },
    state: function () { return JSON.parse(Module.UTF8ToString(Module._kx_web_game_state())); },
    dump: function () { return JSON.parse(Module.UTF8ToString(Module._kx_web_dump())); },
    setPaused: function (paused) { Module._kx_web_set_paused(paused ? 1 : 0); },
    setPref: function (key, value) { Module.ccall('kx_web_pref_set', null, ['string', 'string'], [key, value]); },
    setPrefInt: function (key, value) { Module.ccall('kx_web_pref_set_int', null, ['string', 'number'], [key, value]); },
    getPref: function (key) { return Module.ccall('kx_web_pref_get', 'string', ['string'], [key]); },
    saved: 0,
    // True while written player data is still on its way to browser storage.
    syncing: function () { return !!(Module.kalvexSyncing || Module.kalvexSyncAgain); }
  };
  window.kalvex = hook;

  function keep(kind, text) {
    hook.logs.push(kind + ': ' + text);
    if (hook.logs.length > 500) hook.logs.shift();
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    print: function (text) { keep('out', text); console.log(text); },
    printErr: function (text) { keep('err', text); console.warn(text); },
    // The game's log, by level: debug 0, info 1, warning 2, error 3.
    kalvexLog: function (level, text) {
      var kinds = ['debug', 'info', 'warning', 'error'];
      keep(kinds[Math.min(Math.max(level, 0), 3)], text);
      if (level >= 3) console.error(text);
      else if (level === 2) console.warn(text);
      else if (level === 1) console.info(text);
      else console.debug(text);
    },
    onAbort: function (what) { fail('Kalvex stopped: ' + what); },
    setStatus: function (text) { if (text && !hook.ready) status.textContent = text; },
    onKalvexFirstFrame: function (ms, mainMs) {
      hook.firstFrameMs = ms;
      hook.mainMs = mainMs;  // when the compiled game started running
      hook.ready = true;
      if (body.dataset.state !== 'failed') body.dataset.state = 'running';
    },
    onKalvexOrientation: function (portrait) { body.classList.toggle('portrait', portrait); },
    onKalvexSaved: function () { hook.saved++; },
    onKalvexError: function (text) { fail(text); }
  };

  // Player data is stored after every write, so a page whose graphics were lost starts again.
  canvas.addEventListener('webglcontextlost', function (e) {
    e.preventDefault();
    fail('The graphics were reset. Kalvex restarts when they are back.');
  });
  canvas.addEventListener('webglcontextrestored', function () { window.location.reload(); });

  window.addEventListener('error', function (e) {
    if (!hook.ready) fail('Kalvex could not start: ' + (e.message || 'script error'));
  });
})();
