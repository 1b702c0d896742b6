// The share link: the player's address with the opening's zip in its fragment, base64url
// (RFC 4648 section 5, without padding): index.html#data=..., which the player plays as it
// plays a dropped zip, with no web host between. A plain function of its input
// (tests/web/studio runs it in Node).

function base64url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// {link} for the player at `player` (an absolute address) playing `zip`, or {tooLarge} with
// the zip's size when it is more than the player takes from a link (drop.js, FRAGMENT_LIMIT).
function shareLink(zip, player) {
  if (zip.length > FRAGMENT_LIMIT) return {tooLarge: zip.length};
  const address = new URL(player);
  address.hash = 'data=' + base64url(zip);
  return {link: address.href};
}
