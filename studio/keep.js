// Keep and share: the opening downloaded as a zip, a share link that carries it, and an
// opening's zip opened to change it.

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
