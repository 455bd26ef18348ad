// The single-file page: the engine's module is inlined in the script.
import wasm from '../dist/kelvara.wasm';
import { startViewer } from './viewer.mjs';

startViewer(wasm);
