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

function say(text, kind = 'info') {
  if (shown.has(text)) return;
  shown.add(text);
  const p = document.createElement('p');
  p.className = kind;
  p.textContent = text;
  messages.appendChild(p);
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
    document.body.dataset.state = 'running';
    takeGhostLink();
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

function canvasSize() {
  const ratio = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  return [w, h];
}

function elapsed(time) {
  const dt = lastFrameTime === null ? 1 / 60 : (time - lastFrameTime) / 1000;
  lastFrameTime = time;
  return dt;
}

function flatFrame(time) {
  if (!running || xrSession) return;
  const [w, h] = canvasSize();
  Module._gf_web_clear_eyes();
  const more = Module._gf_web_frame(elapsed(time), w, h, 0);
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
}

function setTouchpad(held) {
  if (running) Module._gf_web_set_touchpad(held ? 1 : 0);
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
  setTouchpad(true);
});
window.addEventListener('mouseup', (e) => {
  if (e.button === 0) setTouchpad(false);
});
canvas.addEventListener('mousemove', (e) => {
  if (!running || xrSession) return;
  Module._gf_web_turn_head(e.movementX * kMouseDegreesPerPixel, e.movementY * kMouseDegreesPerPixel);
});

let lastTouch = null;
canvas.addEventListener('touchstart', (e) => {
  gesture();
  e.preventDefault();
  const t = e.touches[0];
  lastTouch = { x: t.clientX, y: t.clientY };
  setTouchpad(true);
}, { passive: false });
canvas.addEventListener('touchmove', (e) => {
  e.preventDefault();
  const t = e.touches[0];
  if (lastTouch && running && !xrSession)
    Module._gf_web_turn_head((t.clientX - lastTouch.x) * kTouchDegreesPerPixel, (t.clientY - lastTouch.y) * kTouchDegreesPerPixel);
  lastTouch = { x: t.clientX, y: t.clientY };
}, { passive: false });
canvas.addEventListener('touchend', (e) => {
  if (e.touches.length === 0) {
    lastTouch = null;
    setTouchpad(false);
  }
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
  session.addEventListener('selectstart', () => setTouchpad(true));
  session.addEventListener('selectend', () => setTouchpad(false));
  session.addEventListener('squeezestart', () => pressBack());
  watchSessionVisibility(session);
  session.addEventListener('end', () => {
    xrSession = null;
    referenceSpace = null;
    layerFramebuffer = null;
    document.body.dataset.xr = 'off';
    enterVr.textContent = 'Enter VR';
    if (!running) return;
    setTouchpad(false);
    Module._gf_web_clear_eyes();
    Module._gf_web_clear_pose();
    lastFrameTime = null;
    requestAnimationFrame(flatFrame);
  });
  // A headset browser's back button is the browser's back.
  history.pushState({ gazeflight: true }, '');
  lastFrameTime = null;
  session.requestAnimationFrame(xrFrame);
}

window.addEventListener('popstate', () => {
  if (!xrSession) return;
  pressBack();
  history.pushState({ gazeflight: true }, '');
});

function xrFrame(time, frame) {
  const session = frame.session;
  if (!running || session !== xrSession) return;
  const layer = session.renderState.baseLayer;
  const pose = frame.getViewerPose(referenceSpace);
  Module._gf_web_clear_eyes();
  if (pose) {
    if (!Module._gf_web_autopilot()) {
      const p = pose.transform.position;
      const q = pose.transform.orientation;
      Module._gf_web_set_pose(-q.x, -q.y, q.z, q.w, p.x, p.y, -p.z);
    } else {
      Module._gf_web_clear_pose();
    }
    const headInverse = pose.transform.inverse.matrix;
    const matrices = Module._gf_web_eye_matrices() >> 2;
    for (const view of pose.views) {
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
  const ok = Module._gf_web_frame(elapsed(time), layer.framebufferWidth, layer.framebufferHeight,
                                  framebufferId(layer.framebuffer));
  if (ok) session.requestAnimationFrame(xrFrame);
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
