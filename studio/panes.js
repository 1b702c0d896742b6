// The studio's panes wired together: the opening's three files as the studio holds them, each
// pane changing one (the story as it is typed, the title picture, the font), the screen that
// plays them, and the zip and link that keep them. window.studioPage shows the state to
// whoever looks (the tests do): the runs so far, the current run's moments, when the last edit
// was told, and, with ?frames in the address, the digest of each picture put on the screen.

const config = document.currentScript.dataset;
const $ = (id) => document.getElementById(id);
const screen = $('screen');

// The shipped opening, beside the studio (studio/CMakeLists.txt puts it there).
const SHIPPED = 'studio-data/';
const OPENING = [FONT_FILE, STORY_FILE, TITLE_FILE];

const studio = {
  files: new Map(),   // the opening as it stands: name -> bytes
  shipped: new Map(),
  runs: 0,
  moments: {},
  listeners: [],
  state: 'loading',
  toldAt: null,       // performance.now() when the last edit was told, and its run's number
  toldRun: 0,
  frames: new URLSearchParams(location.search).has('frames') ? [] : null,
  when(name) {
    if (this.moments[name]) return Promise.resolve(this.moments[name]);
    return new Promise((resolve) => this.listeners.push({name, resolve}));
  },
  tell(name, moment) {
    this.moments[name] = moment;
    const waiting = this.listeners.filter((l) => l.name === name);
    this.listeners = this.listeners.filter((l) => l.name !== name);
    for (const l of waiting) l.resolve(moment);
  },
  entries() {
    return OPENING.filter((name) => this.files.has(name)).map((name) => [name, this.files.get(name)]);
  },
};
window.studioPage = studio;

// Words where the modder looks: each pane's own box (a live region), the run's under the screen.
function tell(box, messages) {
  const element = $(box);
  element.replaceChildren(...messages.map(({kind, text}) => {
    const line = document.createElement('div');
    line.className = kind;
    line.textContent = kind === 'note' ? text : `${kind}: ${text}`;
    return line;
  }));
}

// ---- the screen

let session = null;
function play(scene) {
  if (session) session.close();
  if (studio.frames) studio.frames.length = 0;
  studio.moments = {};
  studio.runs += 1;
  studio.startedAt = performance.now();
  studio.state = 'running';
  studio.scene = scene;
  $('run-wrong').textContent = '';
  $('run-state').textContent = scene === 'crawl' ? 'Playing from the crawl ...' : 'Playing from the title ...';
  const mine = new StudioSession(screen, (name, moment) => {
    if (name === 'key-wait') {
      studio.state = 'key-wait';
      $('run-state').textContent = 'At the title: press Enter on the screen, or click it, to go on.';
    }
    studio.tell(name, moment);
  }, studio.frames);
  session = mine;
  loadFactory(config.program, 'createMachine')
    .then((createMachine) => startRun(createMachine, mine, studio.entries(), scene, (status, errors) => {
      studio.state = 'ended';
      $('run-state').textContent = status === 0 ? 'The opening has ended.' : '';
      if (status !== 0) {
        const why = errors.length ? ': ' + errors[errors.length - 1] : '';
        $('run-wrong').textContent = `The opening ended with status ${status}${why}.`;
      }
    }))
    .catch((error) => {
      if (mine === session) $('run-wrong').textContent = `The program could not start: ${error.message}`;
    });
}
$('play-crawl').addEventListener('click', () => play('crawl'));
$('play-title').addEventListener('click', () => play('title'));

// ---- the check, of the opening as it stands (only the latest edit's findings are shown)

let checks = 0;
async function check() {
  const mine = ++checks;
  let lines;
  try {
    lines = await checkOpening(studio.entries());
  } catch (error) {
    lines = [`${STORY_FILE}: error: the check could not run (${error.message})`];
  }
  if (mine !== checks) return;
  const placed = lines.map(placeFinding);
  editor.setFindings(placed.filter((f) => f.file === STORY_FILE || f.file === null));
  for (const [file, list] of [[FONT_FILE, 'font-findings'], [TITLE_FILE, 'picture-findings']]) {
    $(list).replaceChildren(...placed.filter((f) => f.file === file).map((f) => {
      const item = document.createElement('li');
      item.className = f.kind;
      item.textContent = f.text;
      return item;
    }));
  }
  studio.checked = lines;
}

// A file of the opening changed: kept, checked, and played from `scene`.
function changed(name, bytes, scene) {
  studio.files.set(name, bytes);
  check();
  play(scene);
}

// ---- the story

const editor = new StoryEditor($('story'), $('story-backdrop'), $('story-findings'), (bytes) => {
  studio.toldAt = performance.now();
  studio.toldRun = studio.runs + 1;
  studio.editedAt = editor.lastInputAt;
  changed(STORY_FILE, bytes, 'crawl');
});

// ---- the font

async function useFont(bdf) {
  tell('font-messages', [{kind: 'note', text: 'Compiling the font ...'}]);
  try {
    const done = await callTool('studio_font', {'/font.bdf': bdf}, ['/font.bdf', '/font.fnt', '/specimen.png'],
                                ['/font.fnt', '/specimen.png']);
    tell('font-messages', done.messages);
    if (done.status !== 0 || !done.outputs['/font.fnt']) {
      if (done.messages.length === 0) tell('font-messages', [{kind: 'error', text: 'the font was not compiled'}]);
      return;
    }
    showFont(done.outputs['/font.fnt'], done.outputs['/specimen.png']);
  } catch (error) {
    tell('font-messages', [{kind: 'error', text: error.message}]);
  }
}
function showFont(fnt, specimen) {
  editor.setGlyphs(fontGlyphs(fnt));
  const image = $('specimen');
  if (image.src) URL.revokeObjectURL(image.src);
  image.hidden = !specimen;
  if (specimen) image.src = URL.createObjectURL(new Blob([specimen], {type: 'image/png'}));
  changed(FONT_FILE, fnt, 'crawl');
}
$('font-file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  if (file) await useFont(new Uint8Array(await file.arrayBuffer()));
});
$('font-shipped').addEventListener('click', () => {
  tell('font-messages', []);
  $('font-file').value = '';
  showFont(studio.shipped.get(FONT_FILE), null);
});

// ---- the title picture

let picture = null;   // the picture's file, as {name, bytes}
let mask = null;      // the rising mask's, or null
let pictures = 0;

// The width and height a PNG's header gives, or null for a file that is no PNG.
function pngSize(bytes) {
  const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (bytes.length < 24 || png.some((b, i) => bytes[i] !== b)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return {width: view.getUint32(16), height: view.getUint32(20)};
}
const screenSizedPng = (file) => {
  const size = file && pngSize(file.bytes);
  return size && size.width === SCREEN_WIDTH && size.height === SCREEN_HEIGHT;
};

async function decoded(file) {
  try {
    return await createImageBitmap(new Blob([file.bytes]), {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
  } catch (error) {
    throw new Error(`${file.name} is not a picture this browser can read`);
  }
}

// The title made again from the picture, the mask and the fit chosen: a 320x200 PNG (and a
// mask that is one, or none) goes to quorvane-pcx's own code as it is; any other picture is
// fitted here first.
async function makeTitle() {
  if (!picture) return;
  const mine = ++pictures;
  const fit = document.querySelector('input[name="fit"]:checked').value;
  tell('picture-messages', [{kind: 'note', text: 'Making the title picture ...'}]);
  try {
    let done;
    if (screenSizedPng(picture) && (!mask || screenSizedPng(mask))) {
      const inputs = {'/picture.png': picture.bytes};
      if (mask) inputs['/rising.png'] = mask.bytes;
      done = await callTool('studio_title_png', inputs, ['/picture.png', mask ? '/rising.png' : '', '/title.pcx'],
                            ['/title.pcx']);
    } else {
      const fitted = fitPicture(await decoded(picture), fit);
      const inputs = {'/picture.rgba': fitted.rgba};
      if (fitted.bars) inputs['/bars'] = fitted.bars;
      if (mask) inputs['/rising'] = risingOf(fitPicture(await decoded(mask), fit).rgba);
      done = await callTool('studio_title_rgba', inputs,
                            ['/picture.rgba', fitted.bars ? '/bars' : '', mask ? '/rising' : '', '/title.pcx'],
                            ['/title.pcx']);
    }
    if (mine !== pictures) return;
    tell('picture-messages', done.messages);
    const pcx = done.outputs['/title.pcx'];
    if (done.status !== 0 || !pcx) {
      if (done.messages.length === 0) tell('picture-messages', [{kind: 'error', text: 'the title picture was not made'}]);
      return;
    }
    await showTitle(pcx);
    studio.files.set(TITLE_FILE, pcx);
    studio.pictureCount = (studio.pictureCount || 0) + 1;
    check();
    play('title');
  } catch (error) {
    if (mine === pictures) tell('picture-messages', [{kind: 'error', text: error.message}]);
  }
}

// The title's preview: the PCX as the title screen shows it at its key wait.
async function showTitle(pcx) {
  const done = await callTool('studio_preview', {'/shown.pcx': pcx}, ['/shown.pcx', '/preview.rgba'], ['/preview.rgba']);
  const rgba = done.outputs['/preview.rgba'];
  if (done.status !== 0 || !rgba) return;
  const preview = $('title-preview');
  const image = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, SCREEN_WIDTH * SCREEN_HEIGHT * 4),
                              SCREEN_WIDTH, SCREEN_HEIGHT);
  preview.getContext('2d').putImageData(image, 0, 0);
}

async function choosePicture(file) {
  picture = {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())};
  await makeTitle();
}
$('picture-file').addEventListener('change', (event) => {
  if (event.target.files[0]) choosePicture(event.target.files[0]);
});
$('rising-file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  mask = file ? {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())} : null;
  await makeTitle();
});
$('rising-clear').addEventListener('click', () => {
  $('rising-file').value = '';
  mask = null;
  makeTitle();
});
for (const radio of document.querySelectorAll('input[name="fit"]')) radio.addEventListener('change', () => makeTitle());
$('picture-shipped').addEventListener('click', () => {
  picture = null;
  ++pictures;
  $('picture-file').value = '';
  tell('picture-messages', []);
  studio.files.set(TITLE_FILE, studio.shipped.get(TITLE_FILE));
  showTitle(studio.shipped.get(TITLE_FILE)).catch(() => {});
  check();
});
const dropzone = $('picture-drop');
dropzone.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropzone.classList.add('dropping');
});
dropzone.addEventListener('dragleave', () => dropzone.classList.remove('dropping'));
dropzone.addEventListener('drop', (event) => {
  event.preventDefault();
  event.stopPropagation();
  dropzone.classList.remove('dropping');
  const file = event.dataTransfer.files[0];
  if (file) choosePicture(file);
});

// ---- keep and share

function keepSays(messages) {
  tell('keep-messages', messages);
}
$('download').addEventListener('click', async () => {
  const zip = await writeZip(studio.entries());
  studio.lastZip = zip;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([zip], {type: 'application/zip'}));
  link.download = 'opening.zip';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  keepSays([{kind: 'note', text: `opening.zip (${zip.length} bytes): unpack it and play it with quorvane --data, or drop it onto the player.`}]);
});
$('make-link').addEventListener('click', async () => {
  const zip = await writeZip(studio.entries());
  const made = shareLink(zip, new URL('index.html', location.href).href);
  const field = $('share-link');
  if (made.tooLarge) {
    field.value = '';
    keepSays([{kind: 'error', text: `the opening's zip is ${made.tooLarge} bytes, more than the ${FRAGMENT_LIMIT} a link carries: ` +
            'download it and publish it beside the player, then give out index.html?data=opening.zip (README, "Zip it and give out a link")'}]);
    return;
  }
  field.value = made.link;
  field.focus();
  field.select();
  keepSays([{kind: 'note', text: `A link of ${made.link.length} characters that carries the opening itself: copy it and give it out.`}]);
});

// ---- an opening opened: a zip (the studio's, or any the player takes), read by the player's
// zip reader with its limits and names' rules; its files in place of the studio's, the shipped
// ones kept for what it lacks.

async function openZip(file) {
  try {
    const files = dataFiles(await readZip(await file.arrayBuffer(), file.name), ['FONTS', 'misc', 'graphics']);
    const found = OPENING.map((name) => files.find(([path]) => path.toLowerCase() === name.toLowerCase()));
    if (!found.some((f) => f)) throw new Refusal(`${shown(file.name)} holds none of ${OPENING.join(', ')}`);
    OPENING.forEach((name, i) => studio.files.set(name, found[i] ? found[i][1] : studio.shipped.get(name)));
    const kept = OPENING.filter((name, i) => !found[i]);
    keepSays([{kind: 'note', text: `Opened ${shown(file.name)}` + (kept.length ? `; the shipped ${kept.join(', ')} kept` : '')}]);
  } catch (error) {
    keepSays([{kind: 'error', text: `Nothing opened: ${error.message}`}]);
    return;
  }
  editor.show(studio.files.get(STORY_FILE));
  editor.setGlyphs(fontGlyphs(studio.files.get(FONT_FILE)));
  showTitle(studio.files.get(TITLE_FILE)).catch(() => {});
  check();
  play('crawl');
}
$('opening-file').addEventListener('change', (event) => {
  if (event.target.files[0]) openZip(event.target.files[0]);
});
// A drop anywhere but the picture's place: a zip is opened; nothing else is taken (and the
// browser does not leave the studio for the file).
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  const file = event.dataTransfer.files[0];
  if (file && /\.zip$/i.test(file.name)) openZip(file);
  else if (file) keepSays([{kind: 'error', text: `${shown(file.name)} is no zip: drop a picture onto the picture's place`}]);
});

// ---- the start: the shipped opening, its story in the editor, played from the crawl

async function begin() {
  try {
    for (const name of OPENING) {
      const response = await fetch(SHIPPED + name);
      if (!response.ok) throw new Error(`${SHIPPED + name}: HTTP ${response.status}`);
      studio.shipped.set(name, new Uint8Array(await response.arrayBuffer()));
    }
  } catch (error) {
    $('run-wrong').textContent = `The shipped opening could not be fetched (${error.message}).`;
    return;
  }
  for (const [name, bytes] of studio.shipped) studio.files.set(name, bytes);
  editor.show(studio.files.get(STORY_FILE));
  editor.setGlyphs(fontGlyphs(studio.files.get(FONT_FILE)));
  showTitle(studio.files.get(TITLE_FILE)).catch(() => {});
  check();
  play('crawl');
}

if (location.protocol === 'file:') {
  $('run-wrong').textContent = 'The studio must be served over HTTP, not opened as a file: use its published address, ' +
      'or serve its folder (python3 -m http.server there; ./dev.sh serve in the source)';
} else {
  begin();
}
