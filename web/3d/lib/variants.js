// Variant descriptions: what makes one quadruped page differ from another on the shared engine.
import { LOOPING, DOG_ALIAS, DOG_CHAIN, CAT_ALIAS } from './petcore.js';
import { pounce, pounceAsked } from './pounce.js';
import { installWallRun } from './wallrun.js';
import { moveAccess } from './petways.js';
import { installHoop } from './hoop.js';

// Dodozir: her own coats, exact clip names only, the pounce, and no sleep.
export function dodozir({ lights, look }) {
  return {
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
      const sc = await fur.loadFurSidecar(file);
      if (!sc) { P.log(`fur: ${file} not found, bare coat`); return; }
      try {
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
