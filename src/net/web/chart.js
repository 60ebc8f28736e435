// One device's chart on a canvas: its program as a dashed line and its
// achieved flow as a solid line with markers, in % of full scale against
// the clock, the flow axis on the right as in the window.

const Margin = { left: 10, right: 44, top: 10, bottom: 24 };
const TimeStepsS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];
const MinuteMs = 60000;
// Markers only while they stand apart; a long run is a line.
const MarkerSpacingPx = 6;
const MarkerRadiusPx = 2.5;

// A round step that cuts `span` into about `count` parts: 1, 2, 2.5 or 5
// times a power of ten.
function niceStep(span, count) {
  const rough = span / count;
  const power = 10 ** Math.floor(Math.log10(rough));
  return [1, 2, 2.5, 5, 10].map((factor) => factor * power).find((step) => step >= rough);
}

function timeStep(spanMs, widthPx) {
  const wanted = spanMs / Math.max(2, Math.floor(widthPx / 90));
  const step = TimeStepsS.find((seconds) => seconds * 1000 >= wanted);
  return step ? step * 1000 : Math.ceil(wanted / 86400000) * 86400000;
}

function pad(number) {
  return String(number).padStart(2, "0");
}

function clockText(timeMs, withSeconds) {
  const time = new Date(timeMs);
  const text = `${pad(time.getHours())}:${pad(time.getMinutes())}`;
  return withSeconds ? `${text}:${pad(time.getSeconds())}` : text;
}

// The ranges shown: the whole program and every point, the flow axis from
// 0 to 100 % at least, both ends on ticks.
function ranges(program, flow) {
  let tMin = Infinity;
  let tMax = -Infinity;
  let yMin = 0;
  let yMax = 100;
  const take = (t, y) => {
    tMin = Math.min(tMin, t);
    tMax = Math.max(tMax, t);
    yMin = Math.min(yMin, y);
    yMax = Math.max(yMax, y);
  };
  for (const [t, y] of program)
    take(t, y);
  for (let i = 0; i < flow.t.length; ++i)
    take(flow.t[i], flow.y[i]);
  if (tMin === Infinity)
    return null;
  if (tMax - tMin < MinuteMs)
    tMax = tMin + MinuteMs;
  const yStep = niceStep(yMax - yMin, 4);
  return { tMin, tMax, yMin: Math.floor(yMin / yStep) * yStep, yMax: Math.ceil(yMax / yStep) * yStep, yStep };
}

// The points to draw: all of them while they are fewer than the pixels,
// else the first, lowest, highest and last of each pixel column.
function visiblePoints(flow, x) {
  const count = flow.t.length;
  const columns = new Map();
  if (count <= 2 * x.width) {
    const all = [];
    for (let i = 0; i < count; ++i)
      all.push([x.at(flow.t[i]), flow.y[i]]);
    return all;
  }
  for (let i = 0; i < count; ++i) {
    const px = Math.round(x.at(flow.t[i]));
    const column = columns.get(px);
    const y = flow.y[i];
    if (!column)
      columns.set(px, { first: y, low: y, high: y, last: y });
    else {
      column.low = Math.min(column.low, y);
      column.high = Math.max(column.high, y);
      column.last = y;
    }
  }
  const points = [];
  for (const [px, column] of columns)
    points.push([px, column.first], [px, column.low], [px, column.high], [px, column.last]);
  return points;
}

function drawAxes(context, area, shown, style) {
  context.strokeStyle = style.axis;
  context.fillStyle = style.text;
  context.lineWidth = 1;
  context.font = style.font;
  context.beginPath();
  context.moveTo(area.left, area.bottom + 0.5);
  context.lineTo(area.right, area.bottom + 0.5);
  context.moveTo(area.right + 0.5, area.top);
  context.lineTo(area.right + 0.5, area.bottom);
  context.stroke();

  context.textAlign = "left";
  context.textBaseline = "middle";
  for (let y = shown.yMin; y <= shown.yMax + 1e-9; y += shown.yStep) {
    const py = shown.yAt(y);
    context.fillText(String(Math.round(y * 100) / 100), area.right + 5, py);
    context.strokeStyle = style.grid;
    context.beginPath();
    context.moveTo(area.left, Math.round(py) + 0.5);
    context.lineTo(area.right, Math.round(py) + 0.5);
    context.stroke();
  }

  const step = timeStep(shown.tMax - shown.tMin, area.right - area.left);
  const zone = new Date(shown.tMin).getTimezoneOffset() * MinuteMs;
  context.textAlign = "center";
  context.textBaseline = "top";
  for (let t = Math.ceil((shown.tMin - zone) / step) * step + zone; t <= shown.tMax; t += step) {
    // Only times whose text fits under the plot.
    const label = clockText(t, step < MinuteMs);
    const px = shown.x.at(t);
    const half = context.measureText(label).width / 2;
    if (px - half >= 0 && px + half <= area.right)
      context.fillText(label, px, area.bottom + 5);
  }
}

function drawLine(context, points, yAt) {
  context.beginPath();
  points.forEach(([px, y], i) => (i === 0 ? context.moveTo(px, yAt(y)) : context.lineTo(px, yAt(y))));
  context.stroke();
}

// `program` holds [time ms, percent] points, `flow` {t: [time ms], y:
// [percent]}; `style` the colours and font.
export function drawChart(canvas, program, flow, style) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  if (width === 0 || height === 0)
    return;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const context = canvas.getContext("2d");
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);

  const area = { left: Margin.left, right: width - Margin.right, top: Margin.top, bottom: height - Margin.bottom };
  const shown = ranges(program, flow);
  if (!shown) {
    context.fillStyle = style.text;
    context.font = style.font;
    context.textAlign = "center";
    context.textBaseline = "middle";
    context.fillText("No program running and no readings yet", width / 2, height / 2);
    return;
  }
  const x = {
    width: area.right - area.left,
    at: (t) => area.left + ((t - shown.tMin) / (shown.tMax - shown.tMin)) * (area.right - area.left),
  };
  shown.x = x;
  shown.yAt = (y) => area.bottom - ((y - shown.yMin) / (shown.yMax - shown.yMin)) * (area.bottom - area.top);
  drawAxes(context, area, shown, style);

  context.save();
  context.beginPath();
  context.rect(area.left, area.top - MarkerRadiusPx, area.right - area.left, area.bottom - area.top + 2 * MarkerRadiusPx);
  context.clip();
  context.lineJoin = "round";
  context.strokeStyle = style.program;
  context.lineWidth = 2;
  context.setLineDash([6, 4]);
  drawLine(context, program.map(([t, y]) => [x.at(t), y]), shown.yAt);
  context.setLineDash([]);

  const points = visiblePoints(flow, x);
  context.strokeStyle = style.achieved;
  context.lineWidth = 2.5;
  drawLine(context, points, shown.yAt);
  if (points.length > 0 && points.length * MarkerSpacingPx <= x.width) {
    context.fillStyle = style.achieved;
    for (const [px, y] of points) {
      context.beginPath();
      context.arc(px, shown.yAt(y), MarkerRadiusPx, 0, 2 * Math.PI);
      context.fill();
    }
  }
  context.restore();
}
