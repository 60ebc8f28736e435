// Signing in with the rig's token and sending commands. Each command asks
// first and then shows what the rig answered; the page never takes a
// command for done: the device list shows what the rig reports.

const Json = { "Content-Type": "application/json" };

// The answer of a request as {status, body}; status 0 when none came.
export async function request(method, path, body) {
  let response;
  try {
    response = await fetch(path, {
      method,
      headers: body === undefined ? {} : Json,
      body: body === undefined ? undefined : JSON.stringify(body),
      credentials: "same-origin",
      cache: "no-store",
    });
  } catch {
    return { status: 0, body: {} };
  }
  let answer = {};
  try {
    answer = await response.json();
  } catch {
    // an answer without JSON: its status says enough
  }
  return { status: response.status, body: answer };
}

export class ConfirmDialog {
  constructor() {
    this.dialog = document.getElementById("confirm");
    this.text = document.getElementById("confirm-text");
    this.field = document.getElementById("confirm-field");
    this.label = document.getElementById("confirm-label");
    this.input = document.getElementById("confirm-input");
    this.problem = document.getElementById("confirm-problem");
    this.ok = document.getElementById("confirm-ok");
    this.resolve = null;
    document.getElementById("confirm-cancel").addEventListener("click", () => this.dialog.close());
    document.getElementById("confirm-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.accept();
    });
    this.dialog.addEventListener("close", () => this.finish(null));
  }

  // Resolves to the field's value (or "" without a field) once confirmed,
  // or to null. A field's `check(value)` names what is wrong with the
  // value, if anything; the dialog stays open then.
  ask({ text, action, field = null }) {
    this.finish(null);
    this.text.textContent = text;
    this.ok.textContent = action;
    this.problem.textContent = "";
    this.field.hidden = field === null;
    if (field) {
      this.label.textContent = field.label;
      this.input.type = field.type || "text";
      this.input.value = field.value || "";
      this.input.placeholder = field.placeholder || "";
      if (field.type === "number") {
        this.input.min = "0";
        this.input.max = "100";
        this.input.step = "any";
      } else {
        this.input.removeAttribute("min");
        this.input.removeAttribute("max");
        this.input.removeAttribute("step");
      }
    }
    this.check = field && field.check ? field.check : () => "";
    this.dialog.showModal();
    (field ? this.input : this.ok).focus();
    return new Promise((resolve) => {
      this.resolve = resolve;
    });
  }

  accept() {
    const value = this.field.hidden ? "" : this.input.value.trim();
    const problem = this.check(value);
    if (problem) {
      this.problem.textContent = problem;
      return;
    }
    this.finish(value);
    this.dialog.close();
  }

  finish(value) {
    if (this.resolve) {
      const resolve = this.resolve;
      this.resolve = null;
      resolve(value);
    }
  }
}

// Shows a command's course in the result line: sent, then the rig's answer
// in its own words, or that no answer came.
export class CommandSender {
  constructor(resultLine, { onSignedOut, onCommandsOff }) {
    this.resultLine = resultLine;
    this.onSignedOut = onSignedOut;
    this.onCommandsOff = onCommandsOff;
    this.pending = false;
  }

  show(text, kind) {
    this.resultLine.textContent = text;
    this.resultLine.className = `result ${kind}`;
    this.resultLine.hidden = false;
  }

  async send(label, path, body) {
    if (this.pending)
      return;
    this.pending = true;
    document.body.classList.add("sending");
    this.show(`${label}: sent, waiting for the rig's answer…`, "pending");
    const answer = await request("POST", path, body);
    this.pending = false;
    document.body.classList.remove("sending");
    if (answer.status === 0) {
      this.show(`${label}: no answer from the rig; it may or may not have been carried out. Watch the device list.`,
                "refused");
      return;
    }
    if (answer.status === 200 && answer.body.ok === true) {
      this.show(`${label}: accepted by the rig.`, "done");
      return;
    }
    const error = typeof answer.body.error === "string" ? answer.body.error : `HTTP status ${answer.status}`;
    this.show(`${label} refused: ${error}`, "refused");
    if (answer.status === 401)
      this.onSignedOut(error);
    else if (answer.status === 403 && error === "remote commands are off")
      this.onCommandsOff();
  }
}
