// What the page shows of the rig. Every text that comes from the rig is put
// in as text (textContent), never as markup.

export const MessageLines = 100;

const ModeNames = { segment: "Segment program", direct: "Direct setpoint", idle: "Idle" };
const AlarmNames = { deviation: "Deviation alarm", write: "Files not saved" };

export function deviceKey(record) {
  return record.serial || record.port;
}

export function numberText(value) {
  return value === null || value === undefined ? "?" : String(Math.round(value * 1000) / 1000);
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className)
    made.className = className;
  if (text !== undefined)
    made.textContent = text;
  return made;
}

function timeText(iso) {
  const time = new Date(iso);
  return Number.isNaN(time.getTime()) ? "" : time.toLocaleTimeString([], { hour12: false });
}

export function deviceTitle(device) {
  const name = device.name || device.type || device.port;
  return device.serial ? `${name} (${device.serial})` : name;
}

// A device row, its cells keyed by field; the commands cell is filled by
// the caller.
export function makeDeviceRow(key) {
  const row = element("tr");
  row.dataset.device = key;
  const cells = {};
  for (const [field, label] of [
    ["name", "Name"],
    ["port", "Port"],
    ["serial", "Serial"],
    ["state", "State"],
    ["mode", "Control"],
    ["setpoint", "Setpoint"],
    ["flow", "Flow"],
    ["codes", "Status codes"],
    ["commands", ""],
  ]) {
    const cell = element("td", field);
    cell.dataset.label = label;
    cells[field] = cell;
    row.append(cell);
  }
  cells.commands.classList.add("command-column");
  cells.state.append(element("span", "mark"), element("span", "text"));
  return { row, cells };
}

// The window marks a device in error and one whose flow does not follow
// its setpoint (the latter in red, with a mark by its state).
export function showDevice({ row, cells }, device) {
  const alarmed = device.alarms.length > 0;
  row.classList.toggle("alarm", alarmed);
  row.classList.toggle("error", device.state === "Error");
  cells.name.textContent = device.name || device.type || "";
  cells.port.textContent = device.port;
  cells.serial.textContent = device.serial;
  cells.state.querySelector(".text").textContent = device.state;
  const mark = cells.state.querySelector(".mark");
  mark.textContent = alarmed ? "⚠" : "";
  mark.title = alarmed ? device.alarms.map((kind) => AlarmNames[kind] || kind).join(", ") : "";
  cells.mode.textContent = ModeNames[device.controlMode] || device.controlMode;
  cells.setpoint.textContent = `${numberText(device.setpoint)} %`;
  cells.flow.textContent = `${numberText(device.flow)} ${device.unit}`;
  cells.codes.textContent = device.statusCodes.join(", ");
}

export function showAlarms(banner, list, alarms) {
  list.replaceChildren(
    ...alarms.map((alarm) => {
      const item = element("li");
      item.append(element("strong", "", `${AlarmNames[alarm.kind] || alarm.kind}: `), element("span", "", alarm.text));
      return item;
    }),
  );
  banner.hidden = alarms.length === 0;
}

// The newest line first, at most MessageLines.
export function addMessage(list, message) {
  const item = element("li");
  const time = element("time", "", timeText(message.time));
  time.dateTime = message.time || "";
  item.append(time, element("span", "", message.text));
  list.prepend(item);
  while (list.children.length > MessageLines)
    list.lastElementChild.remove();
}

export function makeChartFigure(key) {
  const figure = element("figure", "chart");
  figure.dataset.device = key;
  const canvas = element("canvas");
  canvas.setAttribute("role", "img");
  figure.append(element("figcaption"), canvas);
  return { figure, canvas };
}

export function showChartTitle(figure, device) {
  const title = deviceTitle(device);
  figure.querySelector("figcaption").textContent = title;
  figure.querySelector("canvas").setAttribute("aria-label", `Programmed and achieved flow of ${title}`);
}

export function clockNow() {
  return new Date().toLocaleTimeString([], { hour12: false });
}
