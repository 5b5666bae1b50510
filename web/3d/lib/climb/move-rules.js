// The move rules of every quadruped page but Dodozir's: the climb library's own ways (leaps,
// springs, jumps down, the hop over a pet) are switched off, so the wall run is the way up and
// down; a pet asked to come down with no wall free steps off the end of its top; no jump clip and
// no pounce strike plays unless a task that owns the pet lets it through.

export const POUNCE = Object.freeze(['Attack_Crouch_IP', 'Attack_J']);

// A clip asked by a name, or the clip behind that name, that this pet may not play.
export function banned(asked, real, hoop = false) {
  const bad = (n) => typeof n === 'string' && ((!hoop && n.startsWith('Jump')) || POUNCE.includes(n));
  return bad(asked) || bad(real);
}

const RING = 400;

export function installMoveRules(climb, S) {
  const events = [];
  const event = (k, fields = {}) => {
    events.push({ k, t: Number(S.clock.toFixed(2)), ...fields });
    if (events.length > RING) events.shift();
    S.log(`moves: ${k} ${JSON.stringify(fields)}`);
  };
  const label = () => (S.task && S.task.label) || '';
  const onWin = () => S.support && S.support.kind === 'win';
  const stepOff = () => (onWin() ? { kind: 'stepoff', on: 'floor', id: S.support.id, lx: S.pos.x, H: -1, mode: 'step' } : null);

  const baseGuard = climb.guard;
  climb.hoopOwns = () => false;
  climb.jumpAllowed = (name) => !name.startsWith('Jump') || climb.hoopOwns();
  climb.guard = (name) => {
    if (banned(name, S.clipName(name), climb.hoopOwns())) {
      climb.keep(climb.violations, { clip: name, state: climb.state, task: label(), t: S.clock });
      S.log(`guard: refused ${name}, no jumping or pouncing on this pet`);
      return false;
    }
    return baseGuard(name);
  };
  climb.wallWaysOnly = true;
  climb.leapUpTargets = () => [];
  climb.leapTargets = () => [];
  climb.pickGap = () => null;
  climb.pickLeap = () => null;
  climb.hopPlan = () => null;
  // no jump way: an empty list when every way is asked for, else none (a list would read as a way)
  climb.jumpPlan = (opt) => (opt && opt.all ? [] : null);
  climb.gapFor = () => (onWin() && !['life', 'away'].includes(label()) ? stepOff() : null);
  climb.forcedFloorJump = () => stepOff();
  climb.over = function* over() { return 'refused'; };
  climb.bail = function* bail() { yield* S.drop(0.3 * S.U); };
  climb.up = function* up(way) { event('refused', { kind: way ? way.kind : null }); };
  climb.down = function* down(way) {
    if (!way || way.kind !== 'stepoff') { event('refused', { kind: way ? way.kind : null }); return; }
    yield* stepDown();
  };
  climb.upTo = function* upTo() { climb.noWay = true; return false; };

  // Down off the nearer end of the top, in the tucked crouch fall.
  function* stepDown() {
    if (!onWin()) return;
    const from = S.support.id;
    const s = (S.topSegments() || []).find((g) => g.id === from);
    if (s) {
      const f = S.pos.x - s.a < s.b - S.pos.x ? -1 : 1;
      const spot = f < 0 ? s.a + 0.8 * S.CAT_PX : s.b - 0.8 * S.CAT_PX;
      yield* S.toStand();
      yield* S.turnTo(f);
      yield* S.walkTo(spot);
      if (!onWin()) return;
    }
    event('step off', { from });
    S.locked = true;
    yield* S.drop(0.9 * S.CAT_PX);
    S.locked = false;
  }

  S.log('moves: installed');
  return {
    get events() { return events.slice(); },
    get refused() { return climb.violations.slice(); },
  };
}
