// The page around the game (index.html): checks what the browser offers,
// loads the program (gazeflight.js), drives its frames, and feeds it the
// player's input, in flat mode and in a WebXR session.
//
// Flat mode: the mouse turns the head (the pointer is captured on the first
// click), the left button or Space is the touchpad, Esc or Backspace is
// back, every other key reaches the game by name ("p" pauses). On a touch
// screen a finger turns the head and a touch is the touchpad.
//
// In a session: the viewer pose is the head (orientation and position);
// each eye is drawn with the runtime's view and projection into the layer's
// framebuffer and viewports. Any input source's primary action (trigger,
// screen tap, viewer button) is the touchpad, squeeze or the browser's back
// is back. While the autopilot flies, the headset's pose is left alone.
// Leaving the session returns to flat mode with the game where it was.
//
// WebXR and the game's axes: WebXR is right-handed looking down -Z; the
// game is left-handed looking down +Z. Poses and matrices are mirrored in
// Z on the way in.
'use strict';

const kMouseDegreesPerPixel = 0.12;  // as the desktop window
const kTouchDegreesPerPixel = 0.25;

const canvas = document.getElementById('canvas');
const enterVr = document.getElementById('enter-vr');
const messages = document.getElementById('messages');
const shown = new Set();

// Each message can be closed; the list sits in a corner, clear of the
// panels, which the game draws in the middle of the view. In a session the
// game shows them in the world too, for the player in the headset, who
// cannot see the page: those said during it, and on entering it those
// still on the page.
function say(text, kind = 'info', { inWorld = true } = {}) {
  if (shown.has(text)) return;
  shown.add(text);
  if (inWorld && xrSession) sayInWorld(text);
  const p = document.createElement('p');
  p.className = kind;
  const words = document.createElement('span');
  words.textContent = text;
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'close';
  close.setAttribute('aria-label', 'Dismiss');
  close.textContent = '\u00d7';
  close.addEventListener('click', () => p.remove());
  p.append(words, close);
  if (!inWorld) p.dataset.pageOnly = 'yes';
  messages.appendChild(p);
}

function sayInWorld(text) {
  if (running) withName(text, (ptr) => Module._gf_web_say(ptr));
}

function sayPageMessagesInWorld() {
  for (const p of messages.querySelectorAll('p:not([data-page-only])')) sayInWorld(p.querySelector('span').textContent);
}

// ---- What the browser offers ------------------------------------------

function hasWebGl2() {
  try {
    return !!document.createElement('canvas').getContext('webgl2');
  } catch (e) {
    return false;
  }
}

// Phones without WebXR: the polyfill's Cardboard path draws the
// lens-corrected view. It fetches a list of viewers; offline it keeps its
// built-in one without asking.
function loadPolyfill() {
  if (navigator.xr) return Promise.resolve();
  return new Promise((resolve) => {
    const script = document.createElement('script');
    script.src = 'webxr-polyfill.min.js';
    script.onload = () => {
      try {
        const config = { cardboard: true, cardboardConfig: navigator.onLine ? {} : { DPDB_URL: null } };
        new WebXRPolyfill(config);  // eslint-disable-line no-new
      } catch (e) {
        console.warn('webxr-polyfill: ' + e);
      }
      resolve();
    };
    script.onerror = () => resolve();
    document.head.appendChild(script);
  });
}

// ---- The program -------------------------------------------------------

let running = false;
let xrSession = null;
let lastFrameTime = null;

var Module = {
  canvas,
  print: (line) => console.log(line),
  printErr: (line) => {
    console.warn(line);
    const m = /^gazeflight: (?:warning: )?(.*)$/.exec(line);
    if (m) say(m[1], line.includes('warning:') ? 'info' : 'error');
  },
  gfStarted() {
    running = true;
    useButton(matchMedia('(pointer: coarse)').matches ? kTouch : kMouse);
    document.body.dataset.state = 'running';
    takeGhostLink();
    offerShare();
    requestAnimationFrame(flatFrame);
    offerVr();
  },
  gfEnded() {
    running = false;
    document.body.dataset.state = 'ended';
    if (xrSession) xrSession.end().catch(() => {});
    say('The run has ended. Reload the page to play again.');
  },
  gfRecordsUnavailable(why) {
    say('Records cannot be kept in this browser (' + why + '); this session\'s records are kept in memory only.', 'error');
  },
  gfRecordsInAnotherTab() {
    say('The game is open in another tab, which keeps the records: this tab\'s records are kept in memory only. ' +
        'Close the other tab and reload this one to keep them here.', 'error');
  },
  // The finish screen's "Share my best": its level and ghost code.
  gfShare(level, code) {
    shareLink(level, code);
  },
  gfRecordsSaved() {
    document.body.dataset.recordsSaved = String(Number(document.body.dataset.recordsSaved || 0) + 1);
  },
  onExit(status) {
    if (!running) document.body.dataset.state = 'exited';
    document.body.dataset.exitStatus = String(status);
  },
};

// A friend's ghost in the link (`#ghost=CODE`): taken once, then cleared
// from the address bar so a reload does not take it again. The text goes
// only to the game's ghost decoder, which refuses anything it cannot trust;
// a refused code is shown and the game plays on.
function takeGhostLink() {
  const hash = location.hash;
  if (!hash.startsWith('#ghost=')) return;
  history.replaceState(null, '', location.pathname + location.search);
  let code;
  try {
    code = decodeURIComponent(hash.substring('#ghost='.length)).trim();
  } catch (e) {
    code = null;
  }
  if (code === '') return;
  let ok = false;
  let message = 'the link is not valid text';
  if (code !== null) {
    withName(code, (ptr) => {
      ok = Module._gf_web_store_ghost(ptr) === 1;
    });
    // The game words its refusal for the command line; the page has its own lead.
    message = UTF8ToString(Module._gf_web_ghost_message()).replace(/^The ghost code was refused: /, '').replace(/\.$/, '');
  }
  document.body.dataset.ghostLink = ok ? 'stored' : 'refused';
  if (ok) say('Ghost link taken. ' + message);
  else say('Ghost link refused: ' + message, 'error');
}

// A setting's value as the game holds it (a choice by its index). Read
// every frame by the page (canvas size, stick turns), so each is asked of
// the game once and kept until the game's settings change: the call costs
// a string copied into the program's memory and a search of the keys.
const settingsKept = new Map();
let settingsVersionKept = -1;
function setting(name) {
  const version = Module._gf_web_settings_version();
  if (version !== settingsVersionKept) {
    settingsVersionKept = version;
    settingsKept.clear();
  }
  let value = settingsKept.get(name);
  if (value === undefined) {
    value = 0;
    withName(name, (ptr) => {
      value = Module._gf_web_setting(ptr);
    });
    settingsKept.set(name, value);
  }
  return value;
}

// The canvas's size on the page, kept by an observer rather than read every
// frame: reading clientWidth forces the browser to lay the page out when
// anything on it moved (a message shown, say) inside the frame.
let canvasCss = null;
new ResizeObserver(() => {
  canvasCss = null;
}).observe(canvas);
window.addEventListener('resize', () => {
  canvasCss = null;  // the pixel ratio too: a zoom or another screen
});

// The canvas at the device's pixel ratio, but never more pixels than the
// player's cap (canvasMegapixels): a phone's full ratio costs frames and
// battery for detail nobody sees at arm's length.
let canvasKept = { cap: 0, size: [1, 1] };
function canvasSize() {
  const cap = Math.max(0.25, setting('canvasMegapixels')) * 1e6;
  if (canvasCss && canvasKept.cap === cap) return canvasKept.size;
  if (!canvasCss) canvasCss = [Math.max(1, canvas.clientWidth), Math.max(1, canvas.clientHeight)];
  const [cssW, cssH] = canvasCss;
  const ratio = Math.min(window.devicePixelRatio || 1, Math.sqrt(cap / (cssW * cssH)));
  const w = Math.max(1, Math.round(cssW * ratio));
  const h = Math.max(1, Math.round(cssH * ratio));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  canvasKept = { cap, size: [w, h] };
  return canvasKept.size;
}

function elapsed(time) {
  const dt = lastFrameTime === null ? 1 / 60 : (time - lastFrameTime) / 1000;
  lastFrameTime = time;
  return dt;
}

function flatFrame(time) {
  if (!running || xrSession) return;
  const [w, h] = canvasSize();
  const dt = elapsed(time);
  pollPads(dt);
  feedTouchTaps();
  Module._gf_web_clear_eyes();
  const more = Module._gf_web_frame(dt, w, h, 0);
  sendPulse([]);
  // Page load to the first frame drawn, for the figures (scripts/web bench).
  if (!document.body.dataset.firstFrameMs) document.body.dataset.firstFrameMs = performance.now().toFixed(1);
  if (more) requestAnimationFrame(flatFrame);
}

// ---- Flat mode input ----------------------------------------------------

const keyNames = { ' ': 'space', Escape: 'escape', Backspace: 'backspace', Enter: 'return', Tab: 'tab',
                   ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down' };

function keyName(event) {
  if (keyNames[event.key]) return keyNames[event.key];
  return event.key.length === 1 ? event.key.toLowerCase() : event.key.toLowerCase();
}

function withName(name, fn) {
  const bytes = lengthBytesUTF8(name) + 1;
  const ptr = Module._malloc(bytes);
  stringToUTF8(name, ptr, bytes);
  fn(ptr);
  Module._free(ptr);
}

let audioResumed = false;
function gesture() {
  if (audioResumed) return;
  audioResumed = true;
  if (Module.gfResumeAudio) Module.gfResumeAudio();
  askMotion();
}

// A phone in a viewer follows the head by its motion sensors, which some
// browsers open only when asked from a tap.
function askMotion() {
  for (const kind of [window.DeviceMotionEvent, window.DeviceOrientationEvent]) {
    if (!kind || typeof kind.requestPermission !== 'function') continue;
    try {
      const asked = kind.requestPermission();
      document.body.dataset.motionAsked = 'yes';
      if (asked && asked.then)
        asked.then((answer) => {
          if (answer !== 'granted') say('Motion sensors were not allowed, so a viewer will not follow your head.');
        }, () => {});
    } catch (e) { /* not from a gesture after all */ }
  }
}

function setTouchpad(held) {
  if (running) Module._gf_web_set_touchpad(held ? 1 : 0);
}

// Which button the game's lessons name: 1 trigger, 2 mouse button, 3 touch.
const kTrigger = 1, kMouse = 2, kTouch = 3;
function useButton(kind) {
  if (running && Module._gf_web_set_button) Module._gf_web_set_button(kind);
}

function pressBack() {
  if (running) Module._gf_web_press_back();
}

canvas.addEventListener('mousedown', (e) => {
  gesture();
  if (e.button !== 0) return;
  if (!xrSession && document.pointerLockElement !== canvas && canvas.requestPointerLock) {
    try {
      const p = canvas.requestPointerLock();
      if (p && p.catch) p.catch(() => {});
    } catch (err) { /* look still works without capture */ }
  }
  if (!xrSession) useButton(kMouse);
  setTouchpad(true);
});
window.addEventListener('mouseup', (e) => {
  if (e.button === 0) setTouchpad(false);
});
canvas.addEventListener('mousemove', (e) => {
  if (!running || xrSession) return;
  Module._gf_web_turn_head(e.movementX * kMouseDegreesPerPixel, e.movementY * kMouseDegreesPerPixel);
});

// On a touch screen a drag only looks; a touch held still for a moment is
// the touchpad (held until the finger lifts); a quick double tap is the
// double click. The taps go to the game one edge a frame, as the headset's
// touchpad would give them.
const kLongPressMs = 350;
const kTapMoveLimit = 10;  // CSS pixels a tap or a long-press may wander
let lastTouch = null;
let touchStart = null;
let touchHeld = false;
let lastTapAt = -1;
const tapEdges = [];

// Once a frame, before the game's: a finger held still long enough is the
// touchpad. Decided here and not by a timer, because the browser hands the
// page a frame's moves before its frame callback: a drag whose first move
// came during a long frame is still a drag, never a press and then a drag.
function feedTouchTaps() {
  if (touchStart && !touchStart.moved && !touchHeld && performance.now() - touchStart.at >= kLongPressMs) {
    touchHeld = true;
    setTouchpad(true);
  }
  if (tapEdges.length) setTouchpad(tapEdges.shift());
}

canvas.addEventListener('touchstart', (e) => {
  gesture();
  e.preventDefault();
  const t = e.touches[0];
  lastTouch = { x: t.clientX, y: t.clientY };
  if (e.touches.length > 1) return;
  if (!xrSession) useButton(kTouch);
  touchStart = { x: t.clientX, y: t.clientY, at: performance.now(), moved: false };
}, { passive: false });
canvas.addEventListener('touchmove', (e) => {
  e.preventDefault();
  const t = e.touches[0];
  if (touchStart && Math.hypot(t.clientX - touchStart.x, t.clientY - touchStart.y) > kTapMoveLimit) touchStart.moved = true;
  if (lastTouch && running && !xrSession)
    Module._gf_web_turn_head((t.clientX - lastTouch.x) * kTouchDegreesPerPixel, (t.clientY - lastTouch.y) * kTouchDegreesPerPixel);
  lastTouch = { x: t.clientX, y: t.clientY };
}, { passive: false });
canvas.addEventListener('touchend', (e) => {
  if (e.touches.length > 0) return;
  lastTouch = null;
  const start = touchStart;
  touchStart = null;
  if (touchHeld) {
    touchHeld = false;
    setTouchpad(false);
    return;
  }
  if (!start || start.moved) return;
  const now = performance.now();
  if (lastTapAt >= 0 && now - lastTapAt < 300) {
    tapEdges.push(true, false, true, false);
    lastTapAt = -1;
  } else {
    lastTapAt = now;
  }
});
canvas.addEventListener('touchcancel', () => {
  touchStart = lastTouch = null;
  if (touchHeld) setTouchpad(false);
  touchHeld = false;
});

window.addEventListener('keydown', (e) => {
  gesture();
  if (!running || e.repeat || e.target === enterVr) return;
  const name = keyName(e);
  if (name === 'space') setTouchpad(true);
  else if (name === 'escape' || name === 'backspace') pressBack();
  withName(name, (ptr) => Module._gf_web_key(ptr, 1));
  if (name === 'space' || name === 'backspace' || name === 'tab') e.preventDefault();
});
window.addEventListener('keyup', (e) => {
  if (!running) return;
  const name = keyName(e);
  if (name === 'space') setTouchpad(false);
  withName(name, (ptr) => Module._gf_web_key(ptr, 0));
});

// ---- WebXR ---------------------------------------------------------------

async function offerVr() {
  if (!navigator.xr) {
    say('This browser offers no WebXR, so there is no VR view; the game plays here in the page.');
    return;
  }
  let supported = false;
  try {
    supported = await navigator.xr.isSessionSupported('immersive-vr');
  } catch (e) {
    supported = false;
  }
  if (!supported) {
    say('No VR headset is available to this browser; the game plays here in the page.');
    return;
  }
  enterVr.hidden = false;
  enterVr.addEventListener('click', () => (xrSession ? xrSession.end().catch(() => {}) : startSession()));
}

// Mirrors a column-major 4x4 matrix in Z on both sides (S M S).
function mirrorZ(m) {
  const out = new Float32Array(16);
  for (let c = 0; c < 4; ++c)
    for (let r = 0; r < 4; ++r) out[c * 4 + r] = (r === 2) !== (c === 2) ? -m[c * 4 + r] : m[c * 4 + r];
  return out;
}

function multiply(a, b) {
  const out = new Float32Array(16);
  for (let c = 0; c < 4; ++c)
    for (let r = 0; r < 4; ++r) {
      let s = 0;
      for (let k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
  return out;
}

// A WebGLFramebuffer made known to the program's GL layer by number.
let layerFramebuffer = null;
let layerFramebufferId = 0;
function framebufferId(fb) {
  if (!fb) return 0;
  if (fb !== layerFramebuffer) {
    const GL = Module.GL;
    layerFramebufferId = GL.getNewId(GL.framebuffers);
    fb.name = layerFramebufferId;
    GL.framebuffers[layerFramebufferId] = fb;
    layerFramebuffer = fb;
  }
  return layerFramebufferId;
}

let referenceSpace = null;

async function startSession() {
  gesture();
  if (xrSession) return;
  let session;
  try {
    session = await navigator.xr.requestSession('immersive-vr', { optionalFeatures: ['local-floor'] });
  } catch (e) {
    say('The VR session could not start: ' + (e.message || e.name || e) + '.', 'error');
    return;
  }
  try {
    const gl = Module.GL.currentContext.GLctx;
    await gl.makeXRCompatible();
    session.updateRenderState({ baseLayer: new XRWebGLLayer(session, gl) });
    referenceSpace = await session.requestReferenceSpace('local');
  } catch (e) {
    say('The VR session could not start: ' + (e.message || e) + '.', 'error');
    session.end().catch(() => {});
    return;
  }
  xrSession = session;
  document.body.dataset.xr = 'on';
  enterVr.textContent = 'Exit VR';  // seen where the page stays in view (a tethered headset, the emulator)
  useButton(kTrigger);
  sayPageMessagesInWorld();
  session.addEventListener('selectstart', () => setTouchpad(true));
  session.addEventListener('selectend', () => setTouchpad(false));
  session.addEventListener('squeezestart', () => pressBack());
  askForComfort(session);
  watchSessionVisibility(session);
  session.addEventListener('end', () => {
    xrSession = null;
    referenceSpace = null;
    layerFramebuffer = null;
    document.body.dataset.xr = 'off';
    enterVr.textContent = 'Enter VR';
    releaseBrowserBack();
    if (!running) return;
    setTouchpad(false);
    useButton(matchMedia('(pointer: coarse)').matches ? kTouch : kMouse);
    Module._gf_web_clear_eyes();
    Module._gf_web_clear_pose();
    Module._gf_web_clear_controller();
    sessionYaw = 0;
    lastFrameTime = null;
    requestAnimationFrame(flatFrame);
  });
  armBrowserBack();
  lastFrameTime = null;
  session.requestAnimationFrame(xrFrame);
}

// A headset browser's back button is the browser's back: a session holds
// one history entry of its own, taken back when it ends, so the page's
// history is what it was before.
let ownPopPending = false;
function armBrowserBack() {
  if (!(history.state && history.state.gazeflight)) history.pushState({ gazeflight: true }, '');
}
function releaseBrowserBack() {
  if (history.state && history.state.gazeflight) {
    ownPopPending = true;
    history.back();
  }
}

window.addEventListener('popstate', () => {
  if (ownPopPending) {
    ownPopPending = false;
    return;
  }
  if (!xrSession) return;
  pressBack();
  armBrowserBack();
});

function xrFrame(time, frame) {
  const session = frame.session;
  if (!running || session !== xrSession) return;
  const layer = session.renderState.baseLayer;
  const pose = frame.getViewerPose(referenceSpace);
  Module._gf_web_clear_eyes();
  const dt = elapsed(time);
  feedTouchTaps();
  stickTurn(session, dt);
  if (pose) {
    if (!Module._gf_web_autopilot()) {
      const [q, p] = turned(pose.transform.orientation, pose.transform.position);
      Module._gf_web_set_pose(q[0], q[1], q[2], q[3], p[0], p[1], p[2]);
    } else {
      Module._gf_web_clear_pose();
    }
    if (!Module._gf_web_autopilot()) trackController(frame, session);
    else Module._gf_web_clear_controller();
    const headInverse = pose.transform.inverse.matrix;
    const matrices = Module._gf_web_eye_matrices() >> 2;  // 0 until the run has started
    for (const view of matrices ? pose.views : []) {
      const vp = layer.getViewport(view);
      if (!vp || vp.width <= 0 || vp.height <= 0) continue;
      const eyeFromHead = mirrorZ(multiply(headInverse, view.transform.matrix));
      const projection = Float32Array.from(view.projectionMatrix);
      for (let i = 8; i < 12; ++i) projection[i] = -projection[i];  // P * S: the game looks down +Z
      Module.HEAPF32.set(eyeFromHead, matrices);
      Module.HEAPF32.set(projection, matrices + 16);
      Module._gf_web_set_eye(vp.x, vp.y, vp.width, vp.height);
    }
  }
  const ok = Module._gf_web_frame(dt, layer.framebufferWidth, layer.framebufferHeight,
                                  framebufferId(layer.framebuffer));
  sendPulse(session.inputSources);
  if (ok) session.requestAnimationFrame(xrFrame);
}

// ---- Hands, sticks and pads ----------------------------------------------
// In a session a tracked controller's ray points (the game draws it and
// fills what it meets, unless the player points with the head), and its
// thumbstick turns the view in snap steps, smoothly, or not at all
// (snapTurn). In the page a standard gamepad plays: either stick looks,
// A is the touchpad, B back, Start pause.

let sessionYaw = 0;  // degrees the player turned by stick, on top of the headset's own turn
let snapArmed = true;

const kSnapDegrees = [null, 0, 15, 30, 45, 90];  // by snapTurn's index: off, smooth, steps

function stickTurn(session, dt) {
  let x = 0;
  for (const source of session.inputSources) {
    const axes = source.gamepad ? source.gamepad.axes : [];
    const v = axes.length >= 4 ? axes[2] : 0;  // xr-standard: the thumbstick's x
    if (Math.abs(v) > Math.abs(x)) x = v;
  }
  const step = kSnapDegrees[Math.round(setting('snapTurn'))];
  if (step === null || step === undefined) return;
  if (step === 0) {
    if (Math.abs(x) > 0.15) sessionYaw += x * 120 * dt;
  } else if (Math.abs(x) > 0.7 && snapArmed) {
    sessionYaw += Math.sign(x) * step;
    snapArmed = false;
  } else if (Math.abs(x) < 0.3) {
    snapArmed = true;
  }
  sessionYaw = ((sessionYaw + 540) % 360) - 180;
  document.body.dataset.turn = sessionYaw.toFixed(1);
}

// A WebXR pose in the game's axes (mirrored in Z), turned by the stick's
// yaw about the rig's vertical: [quaternion x, y, z, w], [position].
function turned(q, p) {
  const a = (sessionYaw * Math.PI) / 360;
  const [sy, cy] = [Math.sin(a), Math.cos(a)];
  const g = [-q.x, -q.y, q.z, q.w];
  const r = [cy * g[0] + sy * g[2], cy * g[1] + sy * g[3], cy * g[2] - sy * g[0], cy * g[3] - sy * g[1]];
  const [px, pz] = [p.x, -p.z];
  const c2 = Math.cos(2 * a), s2 = Math.sin(2 * a);
  return [r, [c2 * px + s2 * pz, p.y, -s2 * px + c2 * pz]];
}

// The right hand's controller where one points (a tracked pointer, not a
// viewer's gaze or a screen tap), else the first. Its position is the
// reference space's, as the head's is: the game measures both from the rig.
function trackController(frame, session) {
  let chosen = null;
  for (const source of session.inputSources) {
    if (source.targetRayMode !== 'tracked-pointer' || !source.targetRaySpace) continue;
    if (!chosen || source.handedness === 'right') chosen = source;
  }
  // (A controller whose position is only estimated still aims truly.)
  const pose = chosen ? frame.getPose(chosen.targetRaySpace, referenceSpace) : null;
  if (!pose) {
    Module._gf_web_clear_controller();
    return;
  }
  const [q, p] = turned(pose.transform.orientation, pose.transform.position);
  Module._gf_web_set_controller(q[0], q[1], q[2], q[3], p[0], p[1], p[2]);
}

// The game's pulse for this frame, to every controller or pad that has an
// actuator.
function sendPulse(sources) {
  const ms = Module._gf_web_take_pulse();
  if (!ms) return;
  const strength = Module._gf_web_pulse_strength();
  let sent = 0;
  const pads = [...sources].map((s) => s.gamepad).filter(Boolean);
  if (!xrSession && navigator.getGamepads) pads.push(...[...navigator.getGamepads()].filter(Boolean));
  for (const pad of pads) {
    try {
      const actuator = (pad.hapticActuators && pad.hapticActuators[0]) || pad.vibrationActuator;
      if (!actuator) continue;
      if (actuator.pulse) actuator.pulse(strength, ms);
      else if (actuator.playEffect) actuator.playEffect('dual-rumble', { duration: ms, strongMagnitude: strength, weakMagnitude: strength });
      ++sent;
    } catch (e) { /* a pad that went away */ }
  }
  document.body.dataset.pulses = String(Number(document.body.dataset.pulses || 0) + sent);
}

const kStickDegreesPerSecond = 150;  // as the desktop window
const padWas = { a: false, b: false, start: false };

function pollPads(dt) {
  if (!running || !navigator.getGamepads) return;
  let look = [0, 0];
  const now = { a: false, b: false, start: false };
  for (const pad of navigator.getGamepads()) {
    if (!pad || pad.mapping !== 'standard') continue;
    for (const [x, y] of [[pad.axes[0], pad.axes[1]], [pad.axes[2], pad.axes[3]]]) {
      if (Math.hypot(x || 0, y || 0) > Math.hypot(look[0], look[1])) look = [x || 0, y || 0];
    }
    now.a = now.a || !!(pad.buttons[0] && pad.buttons[0].pressed);
    now.b = now.b || !!(pad.buttons[1] && pad.buttons[1].pressed);
    now.start = now.start || !!(pad.buttons[9] && pad.buttons[9].pressed);
  }
  if (Math.hypot(look[0], look[1]) > 0.15)
    Module._gf_web_turn_head(look[0] * kStickDegreesPerSecond * dt, look[1] * kStickDegreesPerSecond * dt);
  if (now.a !== padWas.a) setTouchpad(now.a);
  if (now.b && !padWas.b) pressBack();
  if (now.start !== padWas.start) withName('p', (ptr) => Module._gf_web_key(ptr, now.start ? 1 : 0));
  Object.assign(padWas, now);
}

// The help line speaks of what this device has: a touch screen, a pad, a mouse.
function showHelp(kind) {
  const help = document.getElementById('help');
  if (!help) return;
  const lines = {
    touch: 'Drag to look, touch and hold to thrust and fill bars, double tap the ship to pause',
    pad: 'Either stick looks, hold A to thrust and fill bars, B goes back, Start pauses',
    mouse: 'Move the mouse to look, hold the left button or Space to thrust and fill bars, Esc or Backspace to go back, P to pause',
  };
  help.textContent = lines[kind];
  document.body.dataset.help = kind;
}
showHelp(window.matchMedia && matchMedia('(pointer: coarse)').matches ? 'touch' : 'mouse');
window.addEventListener('gamepadconnected', () => showHelp('pad'));
window.addEventListener('touchstart', () => { if (document.body.dataset.help !== 'pad') showHelp('touch'); }, { once: true });

// ---- Comfort and rate ------------------------------------------------------
// 90 Hz where the headset offers it (smoother for most than 72, and the
// game's physics does not care), and fixed foveation where the layer has it:
// only the edges are coarser, the panels ahead stay sharp.
function askForComfort(session) {
  const rates = session.supportedFrameRates ? [...session.supportedFrameRates] : [];
  if (session.updateTargetFrameRate && rates.length) {
    const wanted = rates.includes(90) ? 90 : Math.max(...rates.filter((r) => r <= 90), ...rates.slice(0, 1));
    document.body.dataset.frameRate = String(wanted);
    session.updateTargetFrameRate(wanted).catch(() => {});
  }
  const layer = session.renderState.baseLayer;
  if (layer && 'fixedFoveation' in layer) {
    try {
      layer.fixedFoveation = 0.5;
      document.body.dataset.foveation = String(layer.fixedFoveation);
    } catch (e) { /* read-only on this browser */ }
  }
}

// ---- Share my best --------------------------------------------------------
// A `#ghost=` link of the best run of the level played last, copied for a
// friend (and shown, where the browser will not copy).

function offerShare() {
  const button = document.getElementById('share-best');
  if (!button) return;
  button.hidden = false;
  button.addEventListener('click', shareBest);
}

function shareBest() {
  gesture();
  const level = Module._gf_web_share_best();
  const text = UTF8ToString(Module._gf_web_share_text());
  if (!level) {
    say('Nothing to share yet: ' + text + '.');
    return;
  }
  shareLink(level, text);
}

// Copied where the browser lets the page (a gesture not long ago: the page's
// button, a trigger held on the finish screen), else shown for the player to
// copy. The finish screen is told which.
async function shareLink(level, code) {
  const link = location.origin + location.pathname + '#ghost=' + encodeURIComponent(code);
  document.body.dataset.shared = link;
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
    sayOnce('Copied a link to your best run of level ' + level + ': a friend who opens it races it.');
  } catch (e) {
    sayOnce('Your best run of level ' + level + ', for a friend to open: ' + link);
  }
  if (running) {
    withName(copied ? 'Link copied: a friend who opens it races your best' : 'The link is on the page, to copy',
             (ptr) => Module._gf_web_share_shown(ptr));
  }
}

// A message that may come again (each share), replacing its last showing.
function sayOnce(text) {
  for (const p of messages.querySelectorAll('p.share')) p.remove();
  shown.delete(text);
  say(text, 'share', { inWorld: false });  // a link is for the page: the screen says where it went
}

// ---- Away from the game -------------------------------------------------------
// A hidden page, or a session the headset's system menu blurs or hides,
// pauses a level in play at the next frame (which the pause holds still),
// and the gap is never a frame's time. Coming back shows the pause screen.

function awayFromGame() {
  lastFrameTime = null;
  if (running) Module._gf_web_lose_focus();
}

document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') awayFromGame();
  else lastFrameTime = null;
});

function watchSessionVisibility(session) {
  session.addEventListener('visibilitychange', () => {
    if (session.visibilityState !== 'visible') awayFromGame();
    else lastFrameTime = null;
  });
}

// ---- Start -----------------------------------------------------------------

(async () => {
  if (!hasWebGl2()) {
    say('This browser offers no WebGL2, which the game needs to draw. A current Chrome, Edge, Firefox or Safari ' +
        'with hardware acceleration turned on has it.', 'error');
    document.body.dataset.state = 'no-webgl2';
    return;
  }
  await loadPolyfill();
  const script = document.createElement('script');
  script.src = 'gazeflight.js';
  script.onerror = () => say('The game could not be loaded (gazeflight.js).', 'error');
  document.body.appendChild(script);
})();
