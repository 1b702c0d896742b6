// The title picture's pane: a picture chosen or dropped, fitted as chosen (crop, pad or
// stretch) and made into the title by quorvane-pcx's own code (the tools' module), shown as the
// title screen will show it, and played from the title; or the shipped picture is kept.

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
      // The mask fitted as the picture is: the module takes its light pixels, as topcx --rising does.
      if (mask) inputs['/rising'] = fitPicture(await decoded(mask), fit).rgba;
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
