// A step in words: the view's line that says what it does, and the values as the view shows
// them.
'use strict';

// A recorded value as the view shows it. A text's bytes are shown as the program holds them: a
// byte that is no whole character as its hex value, as in the programs' diagnostics.
function shownValue(value) {
  if (typeof value === 'string') return `"${drawShownText(value)}"`;
  if (Array.isArray(value)) return JSON.stringify(drawValue(value));
  return String(value);
}

// What the step does, in a line: the line of source it is about to run, what it decides where
// the technique shows, and what changed since the step before.
function explain(step, before, run = shown, lines = sourceLines) {
  const code = (lines[step.line - 1] || '').trim();
  const parts = [`Line ${step.line}, in ${step.function}: ${code}`];
  // A line that sets a variable which this run was given: the value it ran with instead.
  for (const [name, value] of Object.entries(run?.given ?? {})) {
    if (new RegExp(`\\b${name}\\s*=`).test(code)) {
      parts[0] += ` (this run gives ${name} ${shownValue(name === 'text' ?
        drawBytesOf(value) : Number(value))} in its place)`;
    }
  }
  const decided = run && drawDecision(run.program, code, step, run.sorted);
  if (decided) parts.push(decided);
  if (before && before.function === step.function) {
    const changes = [];
    for (const [name, value] of Object.entries(step.recorded)) {
      const old = before.recorded[name];
      if (old === undefined) changes.push(`${name} = ${shownValue(value)}`);
      else if (JSON.stringify(old) !== JSON.stringify(value)) {
        changes.push(`${name}: ${shownValue(old)} → ${shownValue(value)}`);
      }
    }
    if (JSON.stringify(before.array) !== JSON.stringify(step.array) && step.array !== null) {
      changes.push('the cells changed');
    }
    if (changes.length) parts.push('since the step before: ' + changes.join(', '));
  } else if (before) {
    parts.push(`from ${before.function} into ${step.function}`);
  }
  return parts.join(' — ');
}
