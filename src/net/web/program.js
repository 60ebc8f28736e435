// A segment program as the window's chart draws it: [minutes, percent]
// points. A step holds the previous setpoint up to its time and then jumps;
// a ramp runs straight from the previous point (a first ramp from 0 % at
// time 0); an unreadable line is left out; the last setpoint runs on for
// 1 % of the last time.

const KeepExtension = 1.01;
const DecimalNumber = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

// Lines end at CR LF, a lone CR or a lone LF; a break after the last line
// adds no line.
function programLines(text) {
  const lines = text.split(/\r\n|\r|\n/);
  if (lines.length > 0 && lines[lines.length - 1] === "")
    lines.pop();
  return lines;
}

// [time, setpoint, type] of a line "time setpoint type [note]", elements
// apart by blanks or control characters; null when it does not read.
function readSegment(line) {
  const elements = line.split(/[\u0000-\u0020]+/).filter((element) => element !== "");
  if (elements.length < 3 || !DecimalNumber.test(elements[0]) || !DecimalNumber.test(elements[1]))
    return null;
  return [Number(elements[0]), Number(elements[1]), elements[2].toLowerCase()];
}

export function programPoints(text) {
  const points = [];
  let previous = null;
  for (const line of programLines(text)) {
    const segment = readSegment(line);
    if (segment === null || (segment[2] !== "step" && segment[2] !== "ramp"))
      continue;
    const [time, setpoint, type] = segment;
    if (type === "step") {
      if (previous === null)
        points.push([0, 0], [time, 0]);
      else
        points.push([time, previous[1]]);
    } else if (previous === null && time > 0 && setpoint > 0) {
      points.push([0, 0]);
    }
    points.push([time, setpoint]);
    previous = segment;
  }
  if (previous !== null)
    points.push([KeepExtension * previous[0], previous[1]]);
  return points;
}
