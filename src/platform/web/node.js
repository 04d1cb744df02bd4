// Module.chess for a program of the web build that runs under node (the benchmark): it shows no
// frames or texts, keeps no files and reads no keys.
Module.chess = {
  seed: -1,
  takeKeyCode: () => -1,
  nextInput: () => Promise.reject(new Error('no keyboard under node')),
  offer: () => {},
  frame: () => {},
  texts: () => {},
  storeFile: () => Promise.resolve(),
};
