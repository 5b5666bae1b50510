// What a pet wears, the pure part: Dodozir's coats and the pack pets' designs and accessories,
// with the look keys the pet menu and the bar read.

export const COATS = {
  tuxedo: { file: 'coats/bold_tuxedo.webp', normal: 'coats/normal.webp', label: 'Tuxedo' },
  bw_photo: { file: 'coats/bold_bw_photo.webp', normal: 'coats/normal.webp', label: 'Black and white' },
  live: { file: 'coats/coat_live.webp', normal: 'coats/normal.webp', label: 'Orange' },
  solidwhite: { file: 'coats/bold_solidwhite.webp', normal: 'coats/normal_smooth.webp', label: 'Solid White' },
  solidblack: { file: 'coats/bold_solidblack.webp', normal: 'coats/normal_smooth.webp', label: 'Solid Black' },
};
export const DEFAULT_COAT = 'tuxedo';
export const FALLBACK_COAT = 'live';

// The coat to wear at load from the stored value: an unknown one is reset to the default (and
// stored so); a known one stays stored even when its picture later fails.
export function coatAtLoad(stored) {
  if (stored && Object.hasOwn(COATS, stored)) return { coat: stored, reset: false, note: null };
  if (stored == null) return { coat: DEFAULT_COAT, reset: false, note: null };
  return { coat: DEFAULT_COAT, reset: true, note: `coat: saved coat ${stored} is not in the list, Tuxedo` };
}

// ---- designs ----

export const defaultDesignId = (dj) => dj.default ?? dj.defaultDesign ?? dj.designs?.[0]?.id;

export function wornAtLoad(dj, saved) {
  const designs = dj.designs || [];
  const def = defaultDesignId(dj);
  const defName = designs.find((d) => d.id === def)?.name ?? def;
  if (saved != null && designs.some((d) => d.id === saved)) return { id: saved, reset: false, note: null };
  if (saved == null) return { id: def, reset: false, note: null };
  return { id: def, reset: true, note: `design: saved design ${saved} is not in the list, ${defName}` };
}

const MAP_KEY = { metalRough: 'metalRough', clearcoat: 'clearcoat', sheen: 'sheenColor' };

// The file of one picture kind of a design (albedo, metalRough, clearcoat, sheen, glow), or null.
export function texFile(design, maps, kind) {
  const t = design.textures || {};
  if (t[kind]) return t[kind];
  if (kind === 'albedo' && design.coat) return design.coat;
  const k = MAP_KEY[kind];
  return (k && maps && maps[k]) || null;
}

export function accLabel(acc) {
  if (acc.label) return acc.label;
  if (acc.name) return acc.name;
  const s = String(acc.id).replace(/[-_]/g, ' ');
  return s.charAt(0).toUpperCase() + s.slice(1);
}

export function accId(acc, petAcc) {
  if (acc.id) return acc.id;
  if (petAcc && acc.file && petAcc[acc.file]) return petAcc[acc.file];
  return String(acc.file || '').split('/').pop().replace(/\.glb$/, '');
}

// The worn accessories from `acc:<id>`: absent, every one; unreadable, none; unknown ids dropped.
export function accWorn(raw, ids) {
  if (raw == null) return [...ids];
  try {
    const list = JSON.parse(raw);
    return Array.isArray(list) ? ids.filter((id) => list.includes(id)) : [];
  } catch {
    return [];
  }
}

// The part file of an accessory for a design, or null when it shows none for it.
export function accFileFor(acc, wornId, defId) {
  if (!acc.byDesign) return acc.file || null;
  if (acc.byDesign[wornId]) return acc.byDesign[wornId];
  return acc.onlyNamed ? null : acc.byDesign[defId] || null;
}

// `looks:<id>`: every design, and the worn design's accessories that loaded.
export function looksValue(dj, loaded, wornId) {
  const def = defaultDesignId(dj);
  return {
    d: (dj.designs || []).map((d) => [d.id, d.name ?? d.id]),
    a: loaded.filter((a) => !(a.onlyNamed && a.byDesign && !a.byDesign[wornId]) && accFileFor(a, wornId, def))
      .map((a) => [a.id, accLabel(a)]),
  };
}

// `design N` picks the N-th design when no design has the id N.
export function designByWord(dj, arg) {
  const designs = dj.designs || [];
  const byId = designs.find((d) => d.id === arg);
  if (byId) return byId;
  if (/^[1-9][0-9]?$/.test(arg || '')) return designs[Number(arg) - 1] || null;
  return null;
}

export function accTint(acc, design) {
  if (acc.tints && acc.tints[design.id] != null) return acc.tints[design.id];
  if (design.accessoryTints && design.accessoryTints[acc.id] != null) return design.accessoryTints[acc.id];
  return null;
}

// ---- a design's own body ----

// The body file a design wears: its own, else the file's shared one.
export const bodyFile = (design, dj) => design.model || dj.model;

const sameList = (a, b) => {
  if (a == null || b == null) return a == null && b == null;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
};
const triangles = (body) => body.index ?? Uint32Array.from({ length: body.count }, (_, i) => i);

// Why a body cannot be worn over the loaded skeleton, or null when it fits exactly. A body is
// {count, skinIndex, skinWeight, uv, index (the triangles as first built; null: in vertex order),
// bones (names, in skeleton order), inverseBinds (16 numbers a bone, flat)}.
export function bodyMisfit(loaded, other) {
  if (loaded.count !== other.count) return 'vertex count';
  if (!sameList(loaded.skinIndex, other.skinIndex)) return 'skin indices';
  if (!sameList(loaded.skinWeight, other.skinWeight)) return 'skin weights';
  if (!sameList(loaded.uv, other.uv)) return 'UVs';
  if (!sameList(triangles(loaded), triangles(other))) return 'triangles';
  if (!sameList(loaded.bones, other.bones)) return 'bones';
  if (!sameList(loaded.inverseBinds, other.inverseBinds)) return 'inverse binds';
  return null;
}

export const bodyFits = (loaded, other) => bodyMisfit(loaded, other) === null;
