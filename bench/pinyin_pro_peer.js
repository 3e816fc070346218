// The peer half of compare_pinyin_pro.sh: times pinyin-pro on the 10,000-character lyric and
// measures its per-syllable accuracy on our lyric set and on the peers' public cases, with the output shaped like ours (toneless,
// "v" for ü, one element per character).
'use strict';
const fs = require('fs');

const [modulePath, versePath, ...setPaths] = process.argv.slice(2);
const { pinyin } = require(modulePath);
const options = { toneType: 'none', type: 'array', v: true };
const LENGTH = 10000;

const verse = fs.readFileSync(versePath, 'utf8').trim();
let lyric = '';
while ([...lyric].length < LENGTH) lyric += verse;
lyric = [...lyric].slice(0, LENGTH).join('');

pinyin(lyric, options);  // warm-up: the library builds its tables on first use
const started = process.hrtime.bigint();
let iterations = 0;
while (process.hrtime.bigint() - started < 1000000000n) {
  pinyin(lyric, options);
  ++iterations;
}
const micros = Number(process.hrtime.bigint() - started) / 1000 / iterations;
console.log(`pinyin-pro 10,000 characters: ${micros.toFixed(0)} us per conversion (${iterations} runs)`);

// A "_" stands where a set expects no reading; it is not counted.
for (const setPath of setPaths) {
  let total = 0;
  let right = 0;
  for (const line of fs.readFileSync(setPath, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [text, readings] = line.split('\t');
    const expected = readings.split(' ');
    const got = pinyin(text, options);
    expected.forEach((syllable, i) => {
      if (syllable === '_') return;
      right += got[i] === syllable ? 1 : 0;
      ++total;
    });
  }
  const name = setPath.split('/').pop();
  console.log(`pinyin-pro ${name}: ${right} of ${total} syllables right (${(100 * right / total).toFixed(2)} %)`);
}
