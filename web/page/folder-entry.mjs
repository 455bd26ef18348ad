// The page as a folder for a web server: the engine's module beside it.
import { startViewer } from './viewer.mjs';

fetch(new URL('kelvara.wasm', document.baseURI))
  .then((r) => r.arrayBuffer())
  .then(startViewer);
