// The programs: each with what the page shows of it, the index of them, and the page of the one
// chosen, its source, step view, guide and terminal.
'use strict';

// Each program, its source, the line where its operation starts (main for the demos), the input
// that the step view starts with for a program that reads, or the built-in array that it may
// change, and the guide's pictures.
const PROGRAMS = [
  { name: 'rem-dups', source: 'rem_dups.cpp', start: 'int remDups(',
    example: '7 10 20 20 30 30 30 30\n', pictures: ['rem-dups.svg'] },
  { name: 'last-occur', source: 'last_occur.cpp', start: 'int lastOccur(',
    example: '10 1 3 3 5 8 8 8 8 9 12\n8\n',
    pictures: ['last-occur-present.svg', 'last-occur-absent.svg'] },
  { name: 'left-rotate', source: 'left_rotate.cpp', start: 'void leftRotateby1(',
    data: '23 45 56 43 67 90 12 24', pictures: ['left-rotate.svg', 'left-rotate-turns.svg'] },
  { name: 'max-even-odd', source: 'max_even_odd.cpp', start: 'int maxEvenOdd(',
    data: '5 10 20 6 3 8', pictures: ['max-even-odd.svg', 'max-even-odd-steps.svg'] },
  { name: 'factorial-digits', source: 'factorial_digits.cpp',
    start: 'long long digitsInFactorial(', example: '1 25\n',
    pictures: ['factorial-digits.svg', 'factorial-near-tie.svg'] },
  { name: 'vector-grid', source: 'vector_grid.cpp', start: 'int main(', data: '3 2',
    pictures: ['vector-grid.svg'] },
  { name: 'name-echo', source: 'name_echo.cpp', start: 'int main(', example: 'Ada\n',
    pictures: ['name-echo.svg'] },
  { name: 'string-walk', source: 'string_walk.cpp', start: 'int main(', data: 'quorvelantics',
    pictures: ['string-walk.svg'] },
];
// What each picture shows, in words, as guide/draw.mjs wrote it from the values it drew.
const pictureAlts = fetch(BUILD_BASE + 'docs/techniques/alt.json').then((answer) => answer.json())
  .catch(() => ({}));

// The index: a link to each program, its name after the # of the page's address.
function listPrograms() {
  const nav = document.getElementById('programs');
  for (const program of PROGRAMS) {
    const link = document.createElement('a');
    link.href = '#' + program.name;
    link.textContent = program.name;
    link.dataset.program = program.name;
    nav.appendChild(link);
  }
}

function show(name) {
  const program = PROGRAMS.find((p) => p.name === name) || PROGRAMS[0];
  for (const link of document.querySelectorAll('nav a')) {
    link.classList.toggle('current', link.dataset.program === program.name);
  }
  document.title = program.name + ': elementary techniques in the browser';
  document.getElementById('title').textContent = program.name;
  showSource(program);
  prepareSteps(program.name, program.example || program.data);
  const guide = document.getElementById('guide');
  guide.textContent = '';
  // In a tab of its own, so that the run goes on here.
  const link = document.createElement('a');
  link.href = BUILD_BASE + 'docs/techniques.html#' + program.name;
  link.target = '_blank';
  link.textContent = 'How ' + program.name + "'s technique works, in the technique guide " +
    '(opens in a new tab)';
  guide.appendChild(link);
  for (const picture of program.pictures) {
    const image = document.createElement('img');
    image.src = BUILD_BASE + 'docs/techniques/' + picture;
    image.alt = '';
    pictureAlts.then((alts) => {
      image.alt = alts[picture] ?? '';
    });
    guide.appendChild(image);
  }
  start(program.name);
}

// The program on show.
function currentProgramName() {
  return run.program;
}
