// The studio's start, once all its rooms are there: the shipped opening fetched, its story in
// the editor, played from the crawl.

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
