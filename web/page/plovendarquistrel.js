// <plovendarquistrel-request>: the program in a web page. The module is the
// whole program on an emulated PC; this element is its screen, its keyboard,
// its speaker and its clock, and hands the finished request to the caller
// (a download) and to the host page (a POST, a DOM event).
//
//   <script type="module" src="plovendarquistrel.js"></script>
//   <plovendarquistrel-request post="/requests"></plovendarquistrel-request>
//
// Attributes: `post`, an address the finished NAME.REQ is POSTed to (as the
// file field "request" of a multipart form); `host-files`, the host page takes
// the request from the `request` event itself. With either, the closing screen
// says the request has been filed. A `post` query parameter of the page's own
// address does what the attribute does, for an address on the page's own site.
//
// For the page's readers, its tests and bench/web/budgets.mjs: screenText(),
// cursor, waitingForKey, exitCode, moduleMemoryBytes, stats, and with the
// `measure` attribute, trace.
//
// Events (they bubble): `request` (cancelable; detail {name, bytes}: the file's
// name and its code page 437 bytes; cancel it to keep the POST from being
// made), `posted` (detail {name, ok, status}) and `sessionend` (detail
// {exitCode}: 0 after an orderly end, 255 after Ctrl-C, a DOS error number
// after a failed write).
import createPlovendarquistrel from './plovendarquistrel-module.js';

// The modifier bits of src/web/browser_keys.h.
const kShift = 1;
const kAlt = 2;
const kCtrl = 4;
const kMeta = 8;

const kWidth = 640;
const kHeight = 400;
const kCellWidth = 8;
const kCellHeight = 16;
const kFontBytes = 256 * kCellHeight;
// The BIOS's beep for BEL: timer 2 divided by 1331 (896 Hz) for 31/64 s.
const kBeepHz = 1193182 / 1331;
const kBeepSeconds = 31 / 64;
const kBeepGain = 0.05;
// Room under the screen for the line that offers the download.
const kPanelPx = 48;

const kStyle = `
  :host { display: block; background: #000; color: #aaa; font: 16px/1.5 system-ui, sans-serif; }
  .screen { position: relative; margin: 0 auto; width: max-content; }
  canvas { display: block; image-rendering: pixelated; image-rendering: crisp-edges; }
  textarea { position: absolute; inset: 0; width: 100%; height: 100%; margin: 0; padding: 0; border: 0;
             opacity: 0; resize: none; background: transparent; color: transparent; caret-color: transparent;
             font-size: 16px; outline: none; cursor: default; }
  .panel { min-height: ${kPanelPx}px; display: flex; gap: 1em; align-items: center; justify-content: center; flex-wrap: wrap; }
  .panel a, .panel button { color: #5ff; background: #00a; border: 1px solid #5ff; padding: 0.25em 0.75em;
                            font: inherit; text-decoration: none; cursor: pointer; }
  [hidden] { display: none !important; }
`;

function HeldModifiers(event) {
  let held = (event.shiftKey ? kShift : 0) | (event.altKey ? kAlt : 0) | (event.ctrlKey ? kCtrl : 0) |
             (event.metaKey ? kMeta : 0);
  // AltGr reports Ctrl and Alt on some systems; the character it typed is the key.
  if (event.getModifierState && event.getModifierState('AltGraph')) held &= ~(kAlt | kCtrl);
  return held;
}

// Ctrl+V and Shift+Insert stay the browser's: they paste, and the paste is
// typed into the program.
function IsPasteShortcut(event, held) {
  return ((held & (kCtrl | kAlt)) === kCtrl && (event.key === 'v' || event.key === 'V')) ||
         (held === kShift && event.key === 'Insert');
}

// An address for the finished request: the element's, or the page's query
// parameter when it names the page's own site.
function PostAddress(element) {
  const attribute = element.getAttribute('post');
  if (attribute) return new URL(attribute, document.baseURI).href;
  const parameter = new URLSearchParams(location.search).get('post');
  if (!parameter) return null;
  const address = new URL(parameter, location.href);
  return address.origin === location.origin ? address.href : null;
}

class PlovendarquistrelRequest extends HTMLElement {
  #module = null;
  #loading = null;
  #canvas;
  #context;
  #picture = null;
  #keys;
  #download;
  #again;
  #status;
  #frame = 0;
  #wake = null;
  #audio = null;
  #running = false;
  #resumedAt = 0;
  #reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
  #onResize = () => this.#fit();

  // What the page costs, for bench/web/budgets.mjs: the program's work from
  // each wait's end to the next wait, and the drawing of each frame that drew.
  // With the `measure` attribute, `trace` keeps every wait and every drawing.
  stats = { waits: 0, workMs: 0, maxWorkMs: 0, drawnFrames: 0, drawMs: 0, maxDrawMs: 0, firstFrameAt: null };
  trace = null;

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    root.innerHTML = `<style>${kStyle}</style>
      <div class="screen"><canvas width="${kWidth}" height="${kHeight}" role="img"
        aria-label="The request program's 80 by 25 text screen"></canvas>
        <textarea aria-label="Keys for the request program" autocapitalize="off" autocomplete="off"
          autocorrect="off" spellcheck="false" enterkeyhint="enter"></textarea></div>
      <div class="panel"><a class="download" hidden></a><span class="status" role="status"></span>
        <button class="again" hidden>Start again</button></div>`;
    this.#canvas = root.querySelector('canvas');
    this.#context = this.#canvas.getContext('2d');
    this.#keys = root.querySelector('textarea');
    this.#download = root.querySelector('.download');
    this.#again = root.querySelector('.again');
    this.#status = root.querySelector('.status');
    this.#keys.addEventListener('keydown', (event) => this.#onKeyDown(event));
    this.#keys.addEventListener('beforeinput', (event) => this.#onBeforeInput(event));
    this.#keys.addEventListener('input', () => this.#onInput());
    this.#keys.addEventListener('paste', (event) => this.#onPaste(event));
    this.#again.addEventListener('click', () => this.#startSession());
  }

  async connectedCallback() {
    addEventListener('resize', this.#onResize);
    this.#fit();
    this.#frame = requestAnimationFrame((now) => this.#draw(now));
    this.#loading ??= this.#load();
    try {
      await this.#loading;
    } catch (failure) {
      this.#status.textContent = `The request program could not be loaded: ${failure.message}`;
      return;
    }
    if (!this.#running && this.exitCode === null) this.#startSession();
    // A caller can type at once, unless the host page has put the focus elsewhere.
    if (document.activeElement === document.body || document.activeElement === null) {
      this.#keys.focus({ preventScroll: true });
    }
  }

  disconnectedCallback() {
    removeEventListener('resize', this.#onResize);
    cancelAnimationFrame(this.#frame);
  }

  // The exit code of the last session, once it has ended.
  exitCode = null;

  // Whether the program waits for a key.
  get waitingForKey() { return this.#wake !== null; }

  // The screen's 25 rows of text, each ended by a line feed.
  screenText() {
    if (!this.#module) return '';
    const heap = this.#module.HEAPU8;
    const start = this.#module._web_screen_text();
    return new TextDecoder().decode(heap.subarray(start, heap.indexOf(0, start)));
  }

  // The module's memory, which never grows.
  get moduleMemoryBytes() { return this.#module ? this.#module.HEAPU8.buffer.byteLength : 0; }

  // The cursor's cell and the lines of it that it covers, or null while hidden.
  get cursor() {
    const packed = this.#module ? this.#module._web_cursor() >>> 0 : 0;
    if (packed === 0) return null;
    return { column: packed & 0xFF, row: (packed >>> 8) & 0xFF, top: (packed >>> 16) & 0xFF, bottom: packed >>> 24 };
  }

  async #load() {
    const page = {
      sleep: (ms, waitMs) => this.#sleep(ms, waitMs),
      waitPassed: (waitMs) => this.trace?.waits.push({ waitMs, asked: performance.now(), woke: performance.now() }),
      awaitInput: () => this.#awaitInput(),
      beep: () => this.#beep(),
      requestClosed: (name, bytes) => this.#requestClosed(name, bytes),
    };
    const [module, font] = await Promise.all([
      createPlovendarquistrel({ page }),
      fetch(new URL('vga-8x16.f16', import.meta.url)).then((response) => response.arrayBuffer()),
    ]);
    if (font.byteLength !== kFontBytes) throw new Error(`the font has ${font.byteLength} bytes, not ${kFontBytes}`);
    module.HEAPU8.set(new Uint8Array(font), module._web_font());
    module._web_font_loaded();
    this.#picture = new ImageData(
        new Uint8ClampedArray(module.HEAPU8.buffer, module._web_picture(), kWidth * kHeight * 4), kWidth, kHeight);
    this.#module = module;
  }

  async #startSession() {
    this.#running = true;
    this.exitCode = null;
    this.#again.hidden = true;
    this.#download.hidden = true;
    this.#status.textContent = '';
    if (this.hasAttribute('measure')) this.trace = { waits: [], draws: [] };
    this.#keys.focus({ preventScroll: true });
    const toHost = PostAddress(this) !== null || this.hasAttribute('host-files');
    this.#resumedAt = performance.now();
    const exitCode = await this.#module.ccall('web_run', 'number', ['number'], [toHost ? 1 : 0], { async: true });
    this.#running = false;
    this.exitCode = exitCode;
    this.#again.hidden = false;
    this.dispatchEvent(new CustomEvent('sessionend', { bubbles: true, detail: { exitCode } }));
  }

  // --- The program's waits.

  #workDone() {
    const work = performance.now() - this.#resumedAt;
    this.stats.waits += 1;
    this.stats.workMs += work;
    this.stats.maxWorkMs = Math.max(this.stats.maxWorkMs, work);
  }

  #sleep(ms, waitMs) {
    this.#workDone();
    const asked = performance.now();
    return new Promise((resolve) => setTimeout(() => {
      this.#resumedAt = performance.now();
      this.trace?.waits.push({ waitMs, asked, woke: this.#resumedAt });
      resolve();
    }, ms));
  }

  #awaitInput() {
    this.#workDone();
    this.trace?.waits.push({ key: true, asked: performance.now() });
    return new Promise((resolve) => {
      this.#wake = () => {
        this.#resumedAt = performance.now();
        resolve();
      };
    });
  }

  #wakeProgram() {
    const wake = this.#wake;
    this.#wake = null;
    if (wake) wake();
  }

  // --- Keys.

  // Puts text into the module's input buffer as UTF-8; returns how much of it
  // fitted (whole characters) and the bytes that took.
  #putInput(text) {
    const module = this.#module;
    const buffer = module.HEAPU8.subarray(module._web_input(), module._web_input() + module._web_input_size());
    return new TextEncoder().encodeInto(text, buffer);
  }

  #press(key, held) {
    if (!this.#module || !this.#running) return false;
    const { written } = this.#putInput(key);
    const taken = this.#module._web_key(written, held) !== 0;
    if (taken) this.#wakeProgram();
    return taken;
  }

  #type(text) {
    if (!this.#module || !this.#running || !text) return;
    while (text.length > 0) {
      const { read, written } = this.#putInput(text);
      this.#module._web_type(written);
      text = text.slice(read);
    }
    this.#wakeProgram();
  }

  #onKeyDown(event) {
    this.#startAudio();
    // On-screen keyboards and input methods send their text as input events.
    if (event.isComposing || event.key === 'Unidentified' || event.key === 'Process') return;
    const held = HeldModifiers(event);
    if (IsPasteShortcut(event, held)) return;
    if (this.#press(event.key, held)) event.preventDefault();
  }

  #onBeforeInput(event) {
    const keys = { deleteContentBackward: 'Backspace', insertLineBreak: 'Enter', insertParagraph: 'Enter' };
    const key = keys[event.inputType];
    if (!key) return;
    event.preventDefault();
    this.#press(key, 0);
  }

  #onInput() {
    const text = this.#keys.value;
    this.#keys.value = '';
    this.#type(text);
  }

  #onPaste(event) {
    event.preventDefault();
    this.#type(event.clipboardData.getData('text/plain'));
  }

  // --- The speaker. Browsers let a page make sound only after a key or a tap.

  #startAudio() {
    if (this.#audio || typeof AudioContext === 'undefined') return;
    this.#audio = new AudioContext();
  }

  #beep() {
    const audio = this.#audio;
    if (!audio) return;
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = kBeepHz;
    gain.gain.value = kBeepGain;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + kBeepSeconds);
  }

  // --- The screen.

  #fit() {
    const ratio = devicePixelRatio || 1;
    const width = (this.clientWidth || innerWidth) * ratio;
    const height = Math.max(innerHeight - kPanelPx, kHeight / ratio) * ratio;
    const steps = Math.max(1, Math.floor(Math.min(width / kWidth, height / kHeight)));
    this.#canvas.style.width = `${(kWidth * steps) / ratio}px`;
    this.#canvas.style.height = `${(kHeight * steps) / ratio}px`;
  }

  #draw(now) {
    this.#frame = requestAnimationFrame((next) => this.#draw(next));
    if (!this.#module) return;
    const start = performance.now();
    const cells = this.#module._web_draw(start, this.#reducedMotion.matches ? 0 : 1) >>> 0;
    if (cells !== 0) {
      const x = ((cells & 0xFF) - 1) * kCellWidth;
      const y = (((cells >>> 16) & 0xFF) - 1) * kCellHeight;
      const width = (((cells >>> 8) & 0xFF) - (cells & 0xFF) + 1) * kCellWidth;
      const height = ((cells >>> 24) - ((cells >>> 16) & 0xFF) + 1) * kCellHeight;
      this.#context.putImageData(this.#picture, 0, 0, x, y, width, height);
    }
    if (cells === 0) return;
    const end = performance.now();
    this.stats.drawnFrames += 1;
    this.stats.drawMs += end - start;
    this.stats.maxDrawMs = Math.max(this.stats.maxDrawMs, end - start);
    this.stats.firstFrameAt ??= end;
    this.trace?.draws.push(end - start);
  }

  // --- The finished request.

  #requestClosed(nameBytes, bytes) {
    const name = new TextDecoder().decode(nameBytes);
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    if (this.#download.href) URL.revokeObjectURL(this.#download.href);
    this.#download.href = url;
    this.#download.download = name;
    this.#download.textContent = `Download ${name}`;
    this.#download.hidden = false;
    // Out of the module's call: the host page's handlers run on their own.
    setTimeout(() => this.#handOver(name, bytes), 0);
  }

  async #handOver(name, bytes) {
    const handed = new CustomEvent('request', { bubbles: true, cancelable: true, detail: { name, bytes } });
    if (!this.dispatchEvent(handed)) return;
    const address = PostAddress(this);
    if (!address) return;
    const form = new FormData();
    form.append('request', new Blob([bytes], { type: 'application/octet-stream' }), name);
    let detail;
    try {
      const response = await fetch(address, { method: 'POST', body: form });
      detail = { name, ok: response.ok, status: response.status };
    } catch (failure) {
      detail = { name, ok: false, status: 0 };
    }
    this.#status.textContent = detail.ok ? `${name} has been sent to the group.`
                                         : `${name} could not be sent: please download it and upload it by hand.`;
    this.dispatchEvent(new CustomEvent('posted', { bubbles: true, detail }));
  }
}

customElements.define('plovendarquistrel-request', PlovendarquistrelRequest);
