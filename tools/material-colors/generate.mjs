// Writes the expected Material 3 fidelity-scheme roles for a set of seed colours, as plain
// values, to tests/data/theme/material_schemes.json (the theme tests compare against them).
// Run here: npm install && node --import ./register.mjs generate.mjs
import {writeFileSync, mkdirSync} from 'node:fs';
import {dirname, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {Hct, SchemeFidelity} from '@material/material-color-utilities';

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(here, '../../tests/data/theme/material_schemes.json');

const seeds = [
  'FFFFFF', '000000', '1A237E', '9F1D35', '808080', '333333', 'CCCCCC', '0A0A0A',
  'FFEB3B', 'FFFF00', '00C853', '00FF00', '2E7D32', 'E91E63', '2196F3', 'FF5722', 'E8647A',
  'FD0D3D',
];

// Roles the theme takes from generated schemes, plus a few more that check the port.
const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'surface', 'onSurface', 'surfaceVariant', 'onSurfaceVariant',
  'surfaceDim', 'surfaceBright', 'surfaceContainerLowest', 'surfaceContainerLow',
  'surfaceContainer', 'surfaceContainerHigh', 'surfaceContainerHighest',
  'outline', 'outlineVariant', 'shadow', 'scrim',
  'inverseSurface', 'inverseOnSurface', 'inversePrimary', 'surfaceTint',
];

const hex = (argb) => (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');

const schemes = [];
for (const seed of seeds) {
  for (const dark of [false, true]) {
    const scheme = new SchemeFidelity(Hct.fromInt(parseInt('FF' + seed, 16) >>> 0), dark, 0.0);
    const values = {};
    for (const role of roles) values[role] = hex(scheme[role]);
    schemes.push({seed, dark, roles: values});
  }
}

mkdirSync(dirname(out), {recursive: true});
writeFileSync(out, JSON.stringify({
  generator: '@material/material-color-utilities 0.4.0, SchemeFidelity, contrast 0',
  schemes,
}, null, 1) + '\n');
console.log(`wrote ${schemes.length} schemes to ${out}`);
