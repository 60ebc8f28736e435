// The rig's event stream. It begins right after the snapshot the page read
// (the event the snapshot names), and after a lost connection it takes up
// after the last event taken: the browser sends that id when it reconnects
// by itself, and the page names it when it has to reconnect itself.

export const EventTypes = ["reading", "device", "message", "alarms", "commands", "lost"];
// When the browser has given up on the stream (the rig answered with an
// error, say), the page tries again after this.
const RetryMs = 3000;

export class RigStream {
  // `onEvent(type, data, id)` for each event; `onLive(live)` when the
  // stream comes or goes; `onLost()` when the rig no longer holds the
  // events missed: read everything again.
  constructor({ onEvent, onLive, onLost }) {
    this.onEvent = onEvent;
    this.onLive = onLive;
    this.onLost = onLost;
    this.source = null;
    this.retry = null;
    this.lastId = null;
  }

  open(afterId) {
    this.close();
    this.lastId = afterId;
    this.connect();
  }

  close() {
    clearTimeout(this.retry);
    this.retry = null;
    if (this.source) {
      this.source.close();
      this.source = null;
    }
  }

  connect() {
    const query = this.lastId === null ? "" : `?lastEventId=${this.lastId}`;
    const source = new EventSource(`/api/v1/events${query}`);
    this.source = source;
    source.addEventListener("open", () => this.onLive(true));
    source.addEventListener("error", () => {
      if (source !== this.source)
        return;
      this.onLive(false);
      if (source.readyState === EventSource.CLOSED) {
        this.source = null;
        this.retry = setTimeout(() => this.connect(), RetryMs);
      }
    });
    for (const type of EventTypes)
      source.addEventListener(type, (event) => this.take(source, type, event));
  }

  take(source, type, event) {
    if (source !== this.source)
      return;
    if (type === "lost") {
      this.close();
      this.onLost();
      return;
    }
    const id = Number(event.lastEventId);
    if (event.lastEventId !== "" && Number.isSafeInteger(id))
      this.lastId = id;
    this.onEvent(type, JSON.parse(event.data), this.lastId);
  }
}
