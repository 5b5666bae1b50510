// The cast as the bar draws it: every pet id with its display name, in roster order.
(function (root) {
  'use strict';

  const ROWS = [
    ['cat-dodozir', 'Dodozir'], ['dog-doberman', 'Doberman'], ['dog-rottweiler', 'Rottweiler'],
    ['dog-dalmatian', 'Dalmatian'], ['dog-pitbull', 'Pit Bull'], ['dog-bullterrier', 'Bull Terrier'],
    ['dog-jrterrier', 'Jack Russell Terrier'], ['dog-boxer', 'Boxer'], ['dog-pug', 'Pug'],
    ['dog-toyterrier', 'Toy Terrier'], ['dog-beagle', 'Beagle'], ['dog-labrador', 'Labrador Retriever'],
    ['dog-frenchie', 'French Bulldog'], ['cat-sphynx', 'Sphynx'], ['cat-abyssinian', 'Abyssinian'],
    ['cat-mau', 'Egyptian Mau'], ['cat-bombay', 'Bombay'], ['cat-russianblue', 'Russian Blue'],
    ['cat-bobtail', 'Japanese Bobtail'], ['cat-panther', 'Black Panther'], ['cat-donskoy', 'Donskoy'],
    ['horse-g10', 'Horse'], ['lion-c2', 'Lion'], ['birds-bluebirds', 'Bluebirds & Buntings'],
    ['birds-backyard', 'Backyard America'], ['birds-bright', 'Bright Colours'],
    ['birds-europe', 'European Garden'], ['bats-colony', 'Bats'], ['bfly-garden', 'Garden Classics'],
    ['bfly-rainforest', 'Rainforest Jewels'], ['bfly-tails', 'Tails & Tricks'],
    ['bfly-electric', 'Electric Blues & Reds'],
  ];
  const CAST = Object.freeze(ROWS.map(([id, name]) => Object.freeze({ id, name })));
  const ids = new Set(CAST.map((r) => r.id));

  function hidden(id) {
    return !ids.has(id);
  }

  root.WendlefoxCharacters = Object.freeze({ CAST, cast: CAST, hidden });
})(typeof window !== 'undefined' ? window : globalThis);
