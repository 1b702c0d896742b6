// The title picture fitted to the screen in the page, with the geometry of quorvane-pcx's
// --fit (tools/pcx/fit.cpp, planFit): the screen is 320x200 shown 4:3, so its pixels are 1.2
// times as tall as wide, and a picture of square pixels is fitted into 320x240 and squeezed
// into 200 rows. crop fills the screen and cuts the overflow evenly; pad fits it whole with
// bars of colour 0; stretch takes the screen in each direction on its own. The resampling is
// the browser's (drawImage at its high quality), not the tool's Lanczos.

const SCREEN_WIDTH = 320, SCREEN_HEIGHT = 200, SQUARE_HEIGHT = 240;

const clamp = (v, low, high) => Math.min(Math.max(v, low), high);
// C's lround: halves away from zero (the picture's sizes are positive).
const lround = (v) => Math.floor(v + 0.5);

// {keptWidth, keptHeight, boxWidth, boxHeight, left, top}: the middle part of a width x
// height picture that is kept, and the box on the screen it is resampled to.
function planFit(fit, width, height) {
  const plan = {keptWidth: width, keptHeight: height, boxWidth: SCREEN_WIDTH, boxHeight: SCREEN_HEIGHT, left: 0, top: 0};
  if (fit === 'crop') {
    const scale = Math.max(SCREEN_WIDTH / width, SQUARE_HEIGHT / height);
    plan.keptWidth = clamp(lround(SCREEN_WIDTH / scale), 1, width);
    plan.keptHeight = clamp(lround(SQUARE_HEIGHT / scale), 1, height);
  } else if (fit === 'pad') {
    const scale = Math.min(SCREEN_WIDTH / width, SQUARE_HEIGHT / height);
    plan.boxWidth = clamp(lround(width * scale), 1, SCREEN_WIDTH);
    plan.boxHeight = clamp(lround(height * scale * (SCREEN_HEIGHT / SQUARE_HEIGHT)), 1, SCREEN_HEIGHT);
    plan.left = Math.floor((SCREEN_WIDTH - plan.boxWidth) / 2);
    plan.top = Math.floor((SCREEN_HEIGHT - plan.boxHeight) / 2);
  }
  return plan;
}

// The pixels in padded bars (one byte a pixel, 1 in a bar), or null when there are none.
function barsOf(plan) {
  if (plan.boxWidth === SCREEN_WIDTH && plan.boxHeight === SCREEN_HEIGHT) return null;
  const bars = new Uint8Array(SCREEN_WIDTH * SCREEN_HEIGHT).fill(1);
  for (let y = plan.top; y < plan.top + plan.boxHeight; ++y) {
    bars.fill(0, y * SCREEN_WIDTH + plan.left, y * SCREEN_WIDTH + plan.left + plan.boxWidth);
  }
  return bars;
}

// `bitmap` (an ImageBitmap, or anything drawImage takes, with its width and height as shown)
// fitted as `fit` says: {rgba, bars, plan}, rgba 320x200x4 bytes.
function fitPicture(bitmap, fit) {
  const plan = planFit(fit, bitmap.width, bitmap.height);
  const canvas = document.createElement('canvas');
  canvas.width = SCREEN_WIDTH;
  canvas.height = SCREEN_HEIGHT;
  const context = canvas.getContext('2d', {willReadFrequently: true});
  context.fillStyle = '#000';
  context.fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  const sx = Math.floor((bitmap.width - plan.keptWidth) / 2), sy = Math.floor((bitmap.height - plan.keptHeight) / 2);
  context.drawImage(bitmap, sx, sy, plan.keptWidth, plan.keptHeight, plan.left, plan.top, plan.boxWidth, plan.boxHeight);
  const rgba = context.getImageData(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT).data;
  for (let i = 3; i < rgba.length; i += 4) rgba[i] = 255;
  return {rgba: new Uint8Array(rgba.buffer), bars: barsOf(plan), plan};
}
