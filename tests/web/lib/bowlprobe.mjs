// Reads the bowl on a pet page: its state and the mouth in the bowl's own frame (points, y up
// from its base, r from its centre).
export async function bowlProbe(pet) {
  return (await pet.frameReady()).evaluate(() => {
    const P = window.__pet;
    const W = P.bowl;
    let cup = null;
    P.scene.traverse((o) => { if (o.isMesh && o.geometry.type === 'LatheGeometry') cup = o; });
    const frame = cup && cup.parent.parent;
    const mouth = P.model.getObjectByName('mouth');
    let m = null;
    if (frame && mouth && W.show.shown) {
      P.scene.updateMatrixWorld(true);
      const v = frame.worldToLocal(mouth.getWorldPosition(mouth.position.clone()));
      m = { r: Math.hypot(v.x, v.z), y: v.y };
    }
    return { shown: W.show.shown, fade: W.show.fade, fill: W.fill, x: W.x, clip: P.S.curName || '', dip: W.dip,
      rimR: 0.125 * 1.7 * P.U, rimY: 0.064 * 1.35 * P.U, mouth: m, bits: W.bits.length, budget: { ...W.budget }, face: P.S.face };
  });
}

// A 400 x 220 point picture around the bowl.
export function bowlShot(pet, p, file, SCREEN) {
  const x = Math.max(0, Math.min(SCREEN.w - 400, p.x - 200));
  return pet.page.screenshot({ path: file, clip: { x, y: SCREEN.h - SCREEN.floor - 200, width: 400, height: 220 }, timeout: 120000 });
}
