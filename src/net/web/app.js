// The rig's page: reads the rig once, then follows its event stream. Device
// rows and charts are kept by device (serial number, or port without one).

import { drawChart } from "./chart.js";
import { CommandSender, ConfirmDialog, request } from "./commands.js";
import { programPoints } from "./program.js";
import { RigStream } from "./stream.js";
import * as view from "./view.js";

// A device's chart keeps at most this many achieved-flow points; past it
// every second one goes, so a long run stays whole at a coarser grain.
const MaxPointsPerChart = 20000;
// After a failed read of the rig the page tries again after this.
const ReloadMs = 5000;
const SameStartMs = 1000;
const Palette = ["#1565c0", "#2e7d32", "#c62828", "#6a1b9a", "#ef6c00", "#00838f", "#5d4037", "#ad1457"];

const page = {
  main: document.getElementById("rig"),
  rigName: document.getElementById("rig-name"),
  live: document.getElementById("live"),
  banner: document.getElementById("alarm-banner"),
  alarmList: document.getElementById("alarm-list"),
  devices: document.querySelector("#devices tbody"),
  commandHeader: document.querySelector("#devices th.command-column"),
  charts: document.getElementById("charts"),
  messages: document.getElementById("messages"),
  signIn: document.getElementById("sign-in"),
  token: document.getElementById("token"),
  signInNote: document.getElementById("sign-in-note"),
  signOut: document.getElementById("sign-out"),
  stopAll: document.getElementById("stop-all"),
  commandsOff: document.getElementById("commands-off"),
  result: document.getElementById("command-result"),
};

const rig = {
  loaded: false,
  tokenNeeded: false,
  commandsAllowed: false,
  signedIn: false,
  devices: new Map(), // key -> {device, row, cells, figure, canvas, program, flow, programFor}
  lastMessage: 0,
  pointsDrawn: 0,
  dirtyCharts: new Set(),
  frame: 0,
  reload: 0,
};

const confirmDialog = new ConfirmDialog();
const sender = new CommandSender(page.result, {
  onSignedOut: (why) => {
    rig.signedIn = false;
    page.signInNote.textContent = `Signed out: ${why}. Sign in again to send commands.`;
    showAccess();
  },
  onCommandsOff: () => {
    rig.commandsAllowed = false;
    showAccess();
  },
});
const stream = new RigStream({ onEvent: takeEvent, onLive: showLive, onLost: () => load() });

function showLive(live, why) {
  const stale = page.main.classList.contains("stale");
  if (!live && !why && stale)
    return; // keeps the time the stream went
  page.live.textContent = live ? "Live" : why || `Not live: reconnecting (since ${view.clockNow()})`;
  page.live.className = live ? "live" : "not-live";
  page.main.classList.toggle("stale", !live);
}

function showAccess() {
  const commands = rig.signedIn && rig.commandsAllowed;
  page.signIn.hidden = rig.signedIn || !(rig.commandsAllowed || rig.tokenNeeded);
  page.signOut.hidden = !rig.signedIn;
  page.stopAll.hidden = !commands;
  page.commandsOff.hidden = !rig.loaded || rig.commandsAllowed;
  page.commandHeader.hidden = !commands;
  for (const entry of rig.devices.values())
    entry.cells.commands.hidden = !commands;
}

// --- devices and charts

function styleOf(index) {
  const computed = getComputedStyle(page.charts);
  const color = Palette[index % Palette.length];
  return {
    program: color,
    achieved: color,
    axis: computed.getPropertyValue("--axis").trim() || "#666",
    grid: computed.getPropertyValue("--grid").trim() || "#ddd",
    text: computed.color,
    font: `12px ${computed.fontFamily}`,
  };
}

function scheduleDraw(key) {
  rig.dirtyCharts.add(key);
  if (!rig.frame)
    rig.frame = requestAnimationFrame(drawCharts);
}

function drawCharts() {
  rig.frame = 0;
  let index = 0;
  for (const [key, entry] of rig.devices) {
    if (rig.dirtyCharts.has(key))
      drawChart(entry.canvas, entry.program, entry.flow, styleOf(index));
    ++index;
  }
  rig.dirtyCharts.clear();
  // For tests: the points drawn so far and the newest event they include.
  page.main.dataset.chartPoints = String(rig.pointsDrawn);
  page.main.dataset.chartEvent = String(stream.lastId ?? "");
}

function commandButton(label, action) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = label;
  button.addEventListener("click", action);
  return button;
}

function addDevice(key) {
  const { row, cells } = view.makeDeviceRow(key);
  const { figure, canvas } = view.makeChartFigure(key);
  const entry = { device: null, row, cells, figure, canvas, program: [], flow: { t: [], y: [] }, programFor: null };
  cells.commands.append(
    commandButton("Start", () => startProgram(key)),
    commandButton("Stop", () => stopProgram(key)),
    commandButton("Direct…", () => holdSetpoint(key)),
  );
  page.devices.append(row);
  page.charts.append(figure);
  rig.devices.set(key, entry);
  return entry;
}

// The program drawn from the device's start, as the window draws it.
async function fetchProgram(key, entry) {
  const start = entry.device.programStart;
  entry.programFor = start;
  if (start === null) {
    entry.program = [];
    scheduleDraw(key);
    return;
  }
  let text = "";
  try {
    const response = await fetch(`/api/v1/devices/${encodeURIComponent(key)}/program`, { cache: "no-store" });
    text = response.ok ? await response.text() : "";
  } catch {
    return; // read again with the next change of the device
  }
  if (entry.programFor !== start)
    return; // the device started again meanwhile
  const startMs = Date.parse(start);
  entry.program = programPoints(text).map(([minutes, percent]) => [startMs + minutes * 60000, percent]);
  scheduleDraw(key);
}

// A rig that works its program's start out from the time elapsed gives it
// a few milliseconds apart each time: the same start.
function sameStart(one, other) {
  if (one === null || other === null)
    return one === other;
  return Math.abs(Date.parse(one) - Date.parse(other)) < SameStartMs;
}

function takeDevice(device) {
  const key = view.deviceKey(device);
  const known = rig.devices.get(key);
  const entry = known || addDevice(key);
  entry.device = device;
  view.showDevice(entry, device);
  view.showChartTitle(entry.figure, device);
  if (!known || !sameStart(entry.programFor, device.programStart))
    fetchProgram(key, entry);
}

function takeReading(reading) {
  const key = view.deviceKey(reading);
  const entry = rig.devices.get(key);
  if (!entry || !entry.device)
    return;
  Object.assign(entry.device, {
    setpoint: reading.setpoint,
    flow: reading.flow,
    unit: reading.unit,
    statusCodes: reading.statusCodes,
  });
  view.showDevice(entry, entry.device);
  if (reading.flowPercent === null)
    return;
  const flow = entry.flow;
  flow.t.push(Date.parse(reading.time));
  flow.y.push(reading.flowPercent);
  if (flow.t.length > MaxPointsPerChart) {
    flow.t = flow.t.filter((_, i) => i % 2 === 0);
    flow.y = flow.y.filter((_, i) => i % 2 === 0);
  }
  ++rig.pointsDrawn;
  scheduleDraw(key);
}

function takeAlarms(alarms) {
  view.showAlarms(page.banner, page.alarmList, alarms);
  for (const [key, entry] of rig.devices) {
    if (!entry.device)
      continue;
    entry.device.alarms = alarms.filter((alarm) => (alarm.serial || alarm.port) === key).map((alarm) => alarm.kind);
    view.showDevice(entry, entry.device);
  }
}

function takeMessage(message) {
  if (message.number <= rig.lastMessage)
    return; // already shown
  rig.lastMessage = message.number;
  view.addMessage(page.messages, message);
}

function takeEvent(type, data) {
  switch (type) {
    case "reading": takeReading(data); break;
    case "device": takeDevice(data); break;
    case "message": takeMessage(data); break;
    case "alarms": takeAlarms(data.alarms); break;
    case "commands":
      rig.commandsAllowed = data.allowed;
      showAccess();
      break;
  }
}

// --- reading the rig

async function load() {
  clearTimeout(rig.reload);
  stream.close();
  const answer = await request("GET", "/api/v1/rig");
  if (answer.status === 401) {
    rig.tokenNeeded = true;
    showLive(false, "Not live: sign in to watch this rig");
    showAccess();
    return;
  }
  if (answer.status !== 200) {
    showLive(false, `Not live: cannot read the rig (${answer.status ? `HTTP status ${answer.status}` : "no answer"})`);
    rig.reload = setTimeout(load, ReloadMs);
    return;
  }
  const snapshot = answer.body;
  rig.loaded = true;
  rig.commandsAllowed = snapshot.commandsAllowed;
  page.rigName.textContent = snapshot.name || "Tarvo rig";
  document.title = `${snapshot.name || "Tarvo rig"} – Tarvo`;
  for (const device of snapshot.devices)
    takeDevice(device);
  takeAlarms(snapshot.alarms);
  rig.signedIn = (await request("GET", "/api/v1/session")).body.signedIn === true;
  showAccess();
  const since = Math.max(rig.lastMessage, snapshot.lastMessage - view.MessageLines);
  const messages = await request("GET", `/api/v1/messages?since=${since}&limit=${view.MessageLines}`);
  for (const message of messages.body.messages || [])
    takeMessage(message);
  if (page.main.dataset.eventsFrom === undefined)
    page.main.dataset.eventsFrom = String(snapshot.eventId ?? "");
  stream.open(snapshot.eventId ?? null);
}

// --- commands

function deviceLabel(key) {
  const entry = rig.devices.get(key);
  return entry && entry.device ? view.deviceTitle(entry.device) : key;
}

function devicePath(key, action) {
  return `/api/v1/devices/${encodeURIComponent(key)}/${action}`;
}

async function stopAll() {
  const confirmed = await confirmDialog.ask({
    text: "Stop every device of this rig? Each is brought to zero flow.",
    action: "Stop all",
  });
  if (confirmed !== null)
    sender.send("Stop all", "/api/v1/stop-all");
}

async function startProgram(key) {
  const log = await confirmDialog.ask({
    text: `Start the segment program of ${deviceLabel(key)}?`,
    action: "Start",
    field: { label: "Data log name, if none is chosen yet", placeholder: "optional" },
  });
  if (log !== null)
    sender.send(`Start ${deviceLabel(key)}`, devicePath(key, "start"), log ? { log } : undefined);
}

async function stopProgram(key) {
  const confirmed = await confirmDialog.ask({
    text: `Stop the segment program of ${deviceLabel(key)}?`,
    action: "Stop",
  });
  if (confirmed !== null)
    sender.send(`Stop ${deviceLabel(key)}`, devicePath(key, "stop"));
}

async function holdSetpoint(key) {
  const entry = rig.devices.get(key);
  const value = await confirmDialog.ask({
    text: `Hold ${deviceLabel(key)} at a direct setpoint?`,
    action: "Hold setpoint",
    field: {
      label: "Setpoint, % of full scale",
      type: "number",
      value: entry && entry.device ? view.numberText(entry.device.setpoint) : "",
      check: (text) => {
        const number = Number(text);
        return text === "" || !Number.isFinite(number) || number < 0 || number > 100
          ? "Give a setpoint from 0 to 100 %."
          : "";
      },
    },
  });
  if (value !== null)
    sender.send(`Direct setpoint ${value} % for ${deviceLabel(key)}`, devicePath(key, "direct"), { setpoint: Number(value) });
}

async function signIn(event) {
  event.preventDefault();
  const token = page.token.value.trim();
  page.token.value = "";
  page.signInNote.textContent = "Signing in…";
  const answer = await request("POST", "/api/v1/session", { token });
  if (answer.status !== 200 || answer.body.ok !== true) {
    const error = typeof answer.body.error === "string" ? answer.body.error : `HTTP status ${answer.status}`;
    page.signInNote.textContent = answer.status === 0 ? "No answer from the rig." : `Not signed in: ${error}`;
    return;
  }
  page.signInNote.textContent = "";
  rig.signedIn = true;
  if (!rig.loaded)
    load();
  showAccess();
}

async function signOut() {
  await request("DELETE", "/api/v1/session");
  rig.signedIn = false;
  showAccess();
}

page.signIn.addEventListener("submit", signIn);
page.signOut.addEventListener("click", signOut);
page.stopAll.addEventListener("click", stopAll);
new ResizeObserver(() => {
  for (const key of rig.devices.keys())
    scheduleDraw(key);
}).observe(page.charts);
load();
