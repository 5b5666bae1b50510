// The pack pets the generator makes, in the roster's order.
export const PACK_PETS = [
  'dog-doberman', 'dog-rottweiler', 'dog-dalmatian', 'dog-pitbull', 'dog-bullterrier', 'dog-jrterrier', 'dog-boxer', 'dog-pug',
  'dog-toyterrier', 'dog-beagle', 'dog-labrador', 'dog-frenchie',
  'cat-sphynx', 'cat-abyssinian', 'cat-mau', 'cat-bombay', 'cat-russianblue', 'cat-bobtail', 'cat-panther', 'cat-donskoy',
];
// The horse and the lion: skeleton families of their own (art/beasts).
export const BEASTS = ['horse-g10', 'lion-c2'];
