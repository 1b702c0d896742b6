// The font's pane: a BDF font chosen is compiled by quorvane-font's own code (the tools'
// module), its messages shown in the pane, its specimen beside them, and the crawl plays with
// it; or the shipped font is kept.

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
