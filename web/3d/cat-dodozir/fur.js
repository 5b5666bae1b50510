// Her fur shells: built in but off. The page imports this and never calls it.
export function installFur() {
  return { edges: 'off', rim: 0, shellTris: 0, update() {}, dispose() {} };
}
