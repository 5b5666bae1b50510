// Variant descriptions: what makes one quadruped page differ from another on the shared engine.
import { LOOPING, DOG_ALIAS, DOG_CHAIN, CAT_ALIAS } from '../core/petcore.js';
import { pounce, pounceAsked } from './pounce.js';
import { installWallRun } from '../wallrun/wallrun.js';
import { clipFrom } from './clipfix.js';
import { moveAccess } from './petways.js';
import { installHoop } from '../hoop/hoop-page.js';
import { installMoveRules } from '../climb/move-rules.js';
import { rigRenames, HORSE_ALIAS, LION_ALIAS, notTheirMove, notMoveLine, hoopRefusal } from '../beasts/bigbeasts.js';
import { rescaleRoot, addMouth, makeBeastParts, beastNote } from '../beasts/beastlook.js';
import { installSway, patchSway, MANE, TUFT } from '../beasts/beastsway.js';

// Dodozir: her own coats, exact clip names only, the pounce, and no sleep.
export function dodozir({ lights, look }) {
  return {
    // her name, which her Chill pause lines use in place of the page id
    id: 'cat-dodozir', name: 'Dodozir', spacingName: 'cat', lights, look,
    roundCatPx: true,
    speeds: { Walk_F_IP: 0.47, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.18, Crouch_F_IP: 0.394, Run_F_IP: 2.406 },
    exactClips: true,
    looping: LOOPING.filter((n) => n !== 'Lie_Sleep_loop' && n !== 'Digging_loop'),
    ears: 'cat',
    sleeps: false, sits: false,
    lifeStand: { bark: false },
    clickClips: ['Idle_3', 'Attack_F'],
    enterExitFree: true, carryNeedsAll: true, earFlop: true, batStrike: true,
    awayWeights: {
      win: { explore: 2, perch: 4, groom: 1.5, bat: 1, look: 1.5, climb: 2 },
      floor: { explore: 2.5, trot: 1.5, climb: 5, groom: 1.5, claws: 1.5, bat: 1.5, look: 1, perch: 1 },
    },
    pounce,
    // the wall run is her way up onto every top that is not low, never her way down
    ways: {
      hoop: (climb, S) => installHoop(climb, S),
      wallRun: (climb, opts, P) => installWallRun(climb, moveAccess(P, P.CLIMB_S), { ...opts, down: false }),
    },
    commandRun(P, word) {
      if (word === 'pounce') { P.run(pounceAsked(P), 'pounce'); return true; }
      return false;
    },
  };
}

// The dog page: designs from the pet's pack, the alias table and chains, naps and barks.
export function dog({ lights, look, id }) {
  return {
    id, spacingName: 'dog', lights, look,
    alias: DOG_ALIAS, chain: DOG_CHAIN, looping: LOOPING,
    awayWeights: {
      win: { explore: 2, climb: 2, groom: 1.5, bat: 1, perch: 4, look: 1.5, nap: 1.5 },
      floor: { explore: 2.5, trot: 1.5, climb: 5, groom: 1.5, claws: 1.5, bat: 1.5, perch: 1, look: 1, nap: 2.5, bark: 0.6 },
    },
  };
}

// The cat page (the seven pack cats): the dog page with the cats' clip names, the sit reach and the
// hind-paw plant of pet.json's plantHind clips.
const isSit = (n) => n.startsWith('Sit_') || n === 'Caress_sit';
export function cat({ lights, look, id }) {
  return {
    ...dog({ lights, look, id }),
    alias: { ...DOG_ALIAS, ...CAT_ALIAS },
    // On the mixer's pose, before the scratch reach. With `still` (a still pose being measured for the
    // level turn) only that pose's hind-paw plant, answering whether it moved a bone.
    afterMixer(P, still) {
      const plant = Array.isArray(P.pet.plantHind) ? P.pet.plantHind : [];
      if (still) {
        if (!plant.includes(still)) return false;
        P.layers.plantHind(1);
        return true;
      }
      P.layers.sitReach(P.namedSum(isSit));
      P.layers.plantHind(P.namedSum((n) => plant.includes(n)));
      return true;
    },
  };
}

// The panther's page: the cat page without the hind-paw plant, its eyes split and lit by designs.json
// (designlook.js), and the fur undercoat its sidecar names, put on once the accessories are on.
export function panther({ lights, look, id, fur }) {
  return {
    ...cat({ lights, look, id }),
    afterMixer(P, still) {
      if (still) return false;
      P.layers.sitReach(P.namedSum(isSit));
      return true;
    },
    async afterDress(P) {
      const file = look.dj && look.dj.fur;
      if (!file || !fur) return;
      // Drawn in software, each shell skins and shades the whole body again: sixteen of them made
      // a frame 15-18 times as costly. `fur=1` in the address draws it anyway (to look at it).
      if (P.softGL && new URLSearchParams(location.search).get('fur') !== '1') { P.log('fur: drawn in software, bare coat'); return; }
      try {
        const sc = await fur.loadFurSidecar(file);
        if (!sc) { P.log(`fur: ${file} not found, bare coat`); return; }
        const f = await fur.applyFurSidecar(P.model, sc, P.renderer, P.scene, P.skinned[0], look.coatMat, { dress: P.dressMaterial, scale: P.U });
        f.info.setCatPx(P.CAT_PX);
        P.fur = f;
        P.afterDraw.push((r) => f.passes(r));
        P.log(`fur: ${f.added.length} parts`);
      } catch (e) {
        P.log(`fur: ${e && e.message ? e.message : e}, bare coat`);
      }
    },
  };
}

// The horse's and the lion's pages: the dog page on a rig of their own (renamed, brought to the pack
// dogs' height), their own clips, see-through hair (the lion's tail and tuft, eyes) wearing the
// design's parts, no way onto windows but the wall run, no hoop, no sitting, lying or sleeping (away
// life's nap is a look); the lion's mane and tuft sway and it roars on a window top.
const TOP_NECK = { horse: 'bip01_horse_neck3', lion: 'bip001_neck1' };
const WALKS = { horse: ['Walk_F_IP', 'Walk_R_RM', 'Crouch_F_IP'], lion: ['Walk_F_IP', 'Walk_R_RM'] };
export function beast({ kind, lights, look, id, roar = null }) {
  const parts = makeBeastParts(kind, look);
  look.ownCoat = { specular: kind === 'horse' };
  const baseCommand = look.command;
  look.command = (P, word, args) => parts.command(P, word, args, baseCommand);
  const baseNote = look.note;
  const made = { renamed: 0, factor: 1, was: 0, mouth: false, sway: null };
  look.note = (P) => `${baseNote(P)}; ${beastNote(kind, { ...made, body: P.skinned[0].name, parts })}`;
  const d = dog({ lights, look, id });
  return {
    ...d,
    alias: kind === 'horse' ? HORSE_ALIAS : LION_ALIAS, chain: {},
    sleeps: false, sits: false, napLook: true,
    renames: (names) => rigRenames(kind, names),
    // the lion's catch over a window top is its landing's end
    makeClips: kind === 'lion' ? (clips) => clipFrom(clips, 'Landing', 'Landing_Over', 0.95) : null,
    afterLoad(P, gltf, renamed) {
      const neck = gltf.scene.getObjectByName(TOP_NECK[kind]);
      Object.assign(made, { renamed }, rescaleRoot(gltf.scene));
      P.pet.wallrunUnit = made.factor;
      let body = null;
      gltf.scene.traverse((o) => { if (o.isSkinnedMesh && !body) body = o; });
      made.mouth = addMouth(body, gltf.scene.getObjectByName('head'), neck);
    },
    async afterDress(P) {
      await parts.dress(P);
      if (kind !== 'lion') return;
      const body = P.skinned[0];
      const all = (m) => Array.from({ length: m.geometry.attributes.position.count }, (_, i) => i);
      const groups = [];
      // the mane never into the front legs or the jaw
      if (parts.meshes.hair) groups.push({ mesh: parts.meshes.hair, index: parts.meshes.hair.geometry.index.array, body: { mesh: body, verts: all(body) }, settings: MANE,
        solids: /^((hip|leg|foot|claw)_f[LR]|bone001)$/ });
      if (parts.meshes.tail && parts.tuft) {
        const tube = [...new Set(parts.tuft.tail)];
        groups.push({ mesh: parts.meshes.tail, index: parts.tuft.tuft, body: { mesh: parts.meshes.tail, verts: tube }, settings: TUFT });
      }
      const sway = installSway(P, groups);
      made.sway = { mane: sway.counts[0] || 0, tuft: sway.counts[1] || 0 };
      for (const g of groups) for (const m of [].concat(g.mesh.material)) patchSway(m);
      parts.onWear = (mesh, mats) => { if (groups.some((g) => g.mesh === mesh)) for (const m of [].concat(mats)) patchSway(m); };
      P.sway = sway;
    },
    frameHook(P) { if (P.sway) P.sway.frame(); },
    pawFloorClips: WALKS[kind],
    pawFloorLine: (lows) => `${kind}: ${kind === 'horse' ? 'hoof' : 'paw'} floor from the walks ${lows.map((y) => (Number.isFinite(y) ? y.toFixed(1) : 'none')).join(',')}`,
    ways: {
      moveRules: (climb, S) => installMoveRules(climb, S),
      hoop: (climb, S) => {
        const h = installHoop(climb, S);
        const orders = window.hoopOrder;
        window.hoopOrder = (m) => {
          const r = hoopRefusal(kind, m);
          if (!r) return orders && orders(m);
          S.post(...r.post);
          S.log(r.log);
          return undefined;
        };
        return h;
      },
      wallRun: (climb, opts, P) => {
        // the call on a window top roars (the lion)
        const M = Object.create(null);
        Object.defineProperties(M, Object.getOwnPropertyDescriptors(P.MOVE_S));
        if (roar) {
          M.once = function* once(name, ...rest) {
            if (name === 'Bark') roar(P);
            return yield* P.once(name, ...rest);
          };
        }
        P.wallS = M;
        return installWallRun(climb, M, opts);
      },
    },
    commandRun(P, word, args) {
      const { S } = P;
      const live = !!(P.wallRun && climbLive(P));
      if (!notTheirMove({ word, args }, { quiet: !!S.quiet, locked: S.locked, air: S.pose === 'air', wallrunLive: live, onFloor: P.onFloor() })) return false;
      const c = [word, ...args].join(' ');
      P.log(notMoveLine(kind, c));
      P.run(P.deadEnd(word), `cmd ${word}`);
      return true;
    },
  };
}
const climbLive = (P) => !!(P.climb && P.climb.wallInfo && P.climb.wallInfo.live);

// The lion's roar: the built-in roar.m4a at 0.6; a failure to play is ignored.
export function playRoar(P, make = () => new Audio('roar.m4a')) {
  try {
    const a = make();
    a.volume = 0.6;
    P.log('roar');
    const p = a.play();
    if (p && p.catch) p.catch(() => {});
  } catch { /* no sound: the roar is silent */ }
}
