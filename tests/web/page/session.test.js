// A run's side of the page (pc/backends/web/session.js), which the player and the studio extend,
// under Node's own test runner, on a document, a clock and timers of the test's own:
// node --test tests/web/page/
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {load} = require('./load.js');

// A page whose time passes when the test says: `pass(ms)` runs the timers due meanwhile,
// `hidden(yes)` hides or shows the tab.
function fakePage() {
  const page = {now: 1000, timers: [], document: Object.assign(new EventTarget(), {hidden: false})};
  const rooms = load({
    document: page.document,
    performance: {now: () => page.now},
    setTimeout: (run, ms) => page.timers.push({at: page.now + ms, run}),
  });
  page.pass = async (ms) => {
    const until = page.now + ms;
    for (;;) {
      await new Promise(setImmediate);  // what the last timer started goes on first
      page.timers.sort((a, b) => a.at - b.at);
      if (!page.timers.length || page.timers[0].at > until) break;
      const timer = page.timers.shift();
      page.now = timer.at;
      timer.run();
    }
    page.now = until;
    await new Promise(setImmediate);
  };
  // A run's side on the page's screen (nothing is drawn on it here), which takes its keys too.
  page.screen = new EventTarget();
  page.session = (Kind = rooms.Session) => new Kind(page.screen, page.screen, null);
  page.hidden = async (yes) => {
    page.document.hidden = yes;
    page.document.dispatchEvent(new Event('visibilitychange'));
    await new Promise(setImmediate);
  };
  return {page, rooms};
}

// Whether a sleep or a wait, `start(done)`, has ended: {woke}.
function asleep(start) {
  const state = {woke: false};
  start(() => { state.woke = true; });
  return state;
}

test('the clock stops while the tab is hidden, and a sleep waits for the tab and then for the rest of its time', async () => {
  const {page} = fakePage();
  const session = page.session();
  assert.equal(session.clock(), 1000);
  // One whose time has come goes on at once, without a timer.
  assert.equal(asleep((done) => session.sleepUntil(1000, done)).woke, true);
  const sleep = asleep((done) => session.sleepUntil(1100, done));
  await page.pass(50);
  await page.hidden(true);
  await page.pass(200);  // its deadline passes on the page's time, not on the run's
  assert.equal(sleep.woke, false);
  assert.equal(session.clock(), 1050);
  await page.hidden(false);
  await page.pass(49);
  assert.equal(sleep.woke, false);
  await page.pass(1);
  assert.equal(sleep.woke, true);
  assert.equal(session.clock(), 1100);
  // Hidden again, and hidden twice over (a second hide is no new start): both times left out.
  await page.hidden(true);
  await page.pass(30);
  await page.hidden(true);
  await page.pass(30);
  await page.hidden(false);
  await page.pass(10);
  assert.equal(session.clock(), 1110);
  // A run that starts behind another tab has its clock stopped from the start.
  await page.hidden(true);
  const behind = page.session();
  await page.pass(500);
  await page.hidden(false);
  assert.equal(behind.clock(), page.now - 500);
});

test('a closed session never wakes and hears nothing more', async () => {
  const {page, rooms} = fakePage();
  const heard = [];
  class Heard extends rooms.Session {
    keyDown(event) { heard.push(event.type); }
    pointerDown(event) { heard.push(event.type); }
  }
  const session = page.session(Heard);
  const screen = page.screen;
  screen.dispatchEvent(new Event('keydown'));
  screen.dispatchEvent(new Event('pointerdown'));
  const sleep = asleep((done) => session.sleepUntil(1010, done));
  const wait = asleep((done) => session.waitInput(done));
  const longSleep = asleep((done) => session.sleepUntil(2000, done));
  session.close();
  session.push({tap: true});
  screen.dispatchEvent(new Event('keydown'));
  screen.dispatchEvent(new Event('pointerdown'));
  await page.pass(5000);
  assert.deepEqual([sleep.woke, wait.woke, longSleep.woke], [false, false, false]);
  assert.deepEqual(heard, ['keydown', 'pointerdown']);
  // Nor does the tab's hiding stop its clock any more, nor a sleep asked after it wake.
  await page.hidden(true);
  await page.pass(100);
  assert.equal(session.clock(), page.now);
  const late = asleep((done) => session.sleepUntil(0, done));
  await page.pass(1);
  assert.equal(late.woke, false);
});

test('an input queued ends the wait at once, a later one wakes it; a tap answers only a wait', async () => {
  const {page} = fakePage();
  const session = page.session();
  session.tap();  // no wait: nothing queued
  assert.equal(session.nextInput(), undefined);
  const key = {code: 'KeyA', letter: 97, mods: 0};
  session.push(key);
  assert.equal(asleep((done) => session.waitInput(done)).woke, true);
  assert.deepEqual(session.nextInput(), key);
  const tapped = asleep((done) => session.waitInput(done));
  await page.pass(1000);
  assert.equal(tapped.woke, false);
  session.tap();
  session.tap();  // the wait is over: one tap answers it
  await page.pass(0);
  assert.equal(tapped.woke, true);
  assert.deepEqual([session.nextInput(), session.nextInput()], [{tap: true}, undefined]);
});

test('a moment is had by whoever waits for it, before or after it is told', async () => {
  const {rooms} = fakePage();
  const moments = new rooms.Moments();
  const keyWait = moments.when('key-wait');
  moments.tell('start', {waits: 0});
  moments.tell('key-wait', {waits: 5});
  assert.deepEqual(await keyWait, {waits: 5});
  assert.deepEqual(await moments.when('start'), {waits: 0});
  assert.deepEqual(moments.listeners, []);
});
