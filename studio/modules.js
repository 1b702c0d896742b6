// The modules the studio runs, each a script beside it that defines a module factory, loaded
// when first needed: the player's program (createMachine), the check (createCheck) and the
// tools' own code (createStudio: quorvane-font's compile and specimen, quorvane-pcx's title).

const loaded = new Map();  // a promise of each script's factory, by its file

function loadFactory(file, name) {
  if (!loaded.has(file)) {
    loaded.set(file, new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = file;
      script.onload = () => (typeof window[name] === 'function' ? resolve(window[name])
                                                             : reject(new Error(`${file} defines no ${name}`)));
      script.onerror = () => {
        loaded.delete(file);
        reject(new Error(`${file} could not be loaded`));
      };
      document.head.appendChild(script);
    }));
  }
  return loaded.get(file);
}

// The check of `files`: its findings as lines, as quorvane-check prints them.
async function checkOpening(files) {
  const createCheck = await loadFactory('quorvane-check.js', 'createCheck');
  const lines = [];
  await createCheck({
    arguments: ['/dropped'],
    preRun: [(module) => writeTree(module, '/dropped', files)],
    onFinding: (problems, line) => lines.push(line),
  });
  return lines;
}

// One instance of the tools' module, made at its first use and kept: each of its calls reads
// and writes files in its file system and leaves it ready for the next.
let tools = null;
let toolMessages = [];
function toolModule() {
  if (!tools) {
    tools = loadFactory('quorvane-studio.js', 'createStudio')
      .then((createStudio) => createStudio({onMessage: (kind, text) => toolMessages.push({kind, text})}))
      .catch((error) => {
        tools = null;
        throw error;
      });
  }
  return tools;
}

// Calls the tools' `name` with `inputs` ({path: bytes}) written first and the string arguments
// `args`; {status, messages, outputs} with the files `outputs` names read back (those it wrote).
async function callTool(name, inputs, args, outputs) {
  const module = await toolModule();
  for (const [path, bytes] of Object.entries(inputs)) module.FS.writeFile(path, bytes);
  for (const path of outputs) {
    if (module.FS.analyzePath(path).exists) module.FS.unlink(path);
  }
  toolMessages = [];
  const status = module.ccall(name, 'number', args.map(() => 'string'), args);
  const out = {};
  for (const path of outputs) {
    if (module.FS.analyzePath(path).exists) out[path] = module.FS.readFile(path);
  }
  return {status, messages: toolMessages, outputs: out};
}
