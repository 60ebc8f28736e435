#!/usr/bin/python3
"""The rig's web page in headless Chromium (Debian's chromium, chromium-driver
and python3-selenium), against a rig served by a host program.

web_page_test.py --host PROGRAM [--shots FOLDER]

The host program takes "--api ADDRESS:PORT --api-token-file FILE
[--api-commands]", prints "API on URL" once it listens, "command KIND
[DEVICE]" for each command that reaches the rig and, on virtual
instruments, "instrument PORT setpoint PERCENT" when one is given a new
setpoint; it ends at SIGTERM. Its rig has a device whose name holds
"<script>", one idle and ready, and one running whose readings the chart
plots.
"""

import argparse
import json
import os
import queue
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
TOKEN = "5f0c" * 16
WRONG_TOKEN = "0123" * 16
WAIT_S = 30

HOST = None
SHOTS = None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Rig:
    """The host program on a loopback port of its own, with a token file the
    test wrote, and every line it prints."""

    def __init__(self, commands=True):
        self.folder = tempfile.mkdtemp(prefix="tarvo-web-")
        token_file = os.path.join(self.folder, "api-token")
        with open(os.open(token_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as file:
            file.write(TOKEN)
        environment = dict(os.environ, XDG_CONFIG_HOME=self.folder)
        arguments = [HOST, "--api", "127.0.0.1:%d" % free_port(), "--api-token-file", token_file]
        if commands:
            arguments.append("--api-commands")
        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE, text=True, env=environment,
                                        cwd=self.folder)
        self.lines = queue.Queue()
        self.printed = []
        threading.Thread(target=self._read, daemon=True).start()
        try:
            first = self.lines.get(timeout=WAIT_S)
        except queue.Empty:
            first = "nothing"
        if not first.startswith("API on "):
            self.close(check=False)
            raise AssertionError("the rig printed %s instead of its address" % first)
        self.url = first[len("API on "):]

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
            self.printed.append(line.rstrip("\n"))

    def commands(self):
        return [line for line in self.printed if line.startswith("command")]

    def instrument_setpoints(self):
        """The setpoint each virtual instrument holds, by port, for a rig on
        virtual instruments."""
        held = {}
        for line in self.printed:
            words = line.split()
            if len(words) == 4 and words[0] == "instrument" and words[2] == "setpoint":
                held[words[1]] = float(words[3])
        return held

    def get(self, path, headers=None):
        with urllib.request.urlopen(urllib.request.Request(self.url + path, headers=headers or {}),
                                    timeout=WAIT_S) as answer:
            return json.loads(answer.read())

    def readings_with_points(self, after, up_to):
        """The readings the event stream served after event `after` up to
        event `up_to` that give the chart a point."""
        count = 0
        request = urllib.request.Request(self.url + "/api/v1/events", headers={"Last-Event-ID": str(after)})
        with urllib.request.urlopen(request, timeout=WAIT_S) as stream:
            event_id, kind, data = None, None, None
            for raw in stream:
                line = raw.decode("utf-8").rstrip("\r\n")
                if line.startswith("id:"):
                    event_id = int(line[3:].strip())
                elif line.startswith("event:"):
                    kind = line[6:].strip()
                elif line.startswith("data:"):
                    data = json.loads(line[5:].strip())
                elif line == "" and event_id is not None:
                    assert kind != "lost", "the stream no longer reaches back to the page's first event"
                    if event_id > up_to:
                        return count
                    if kind == "reading" and data.get("flowPercent") is not None:
                        count += 1
                    if event_id == up_to:
                        return count
                    event_id, kind, data = None, None, None
        raise AssertionError("the stream ended before event %d" % up_to)

    def close(self, check=True):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        # Under the sanitizers a finding ends the rig with another code.
        assert not check or self.process.returncode == 0, "the rig ended with code %d" % self.process.returncode


class Proxy:
    """A loopback port that passes connections on to another until it is
    cut: then it ends every connection and every new one at once, as a lost
    network would, while the rig goes on."""

    def __init__(self, port):
        self.port = port
        self.cut = False
        self.sockets = []
        self.lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = "http://127.0.0.1:%d" % self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                if self.cut:
                    client.close()
                    continue
                rig = socket.create_connection(("127.0.0.1", self.port))
                self.sockets += [client, rig]
            threading.Thread(target=self._pass, args=(client, rig), daemon=True).start()
            threading.Thread(target=self._pass, args=(rig, client), daemon=True).start()

    @staticmethod
    def _pass(source, target):
        try:
            while data := source.recv(65536):
                target.sendall(data)
        except OSError:
            pass
        for end in (source, target):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def set_cut(self, cut):
        with self.lock:
            self.cut = cut
            if cut:
                for end in self.sockets:
                    try:
                        end.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    end.close()
                self.sockets = []

    def close(self):
        self.set_cut(True)
        self.listener.close()


def start_browser(width, height):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--hide-scrollbars", "--no-first-run", "--window-size=%d,%d" % (width, height)):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    # A headless window has a least width of its own: the page's size is set
    # as a phone's would be.
    browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                            {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
    return browser


class WebPageTest(unittest.TestCase):
    def open(self, width=1280, height=800, commands=True, url=None):
        self.rig = Rig(commands)
        self.addCleanup(self.rig.close)
        self.browser = start_browser(width, height)
        self.addCleanup(self.browser.quit)
        self.browser.get((url(self.rig) if url else self.rig.url) + "/")
        self.wait_for(lambda: self.text("#live") == "Live", "the page goes live")

    def wait_for(self, condition, what, seconds=WAIT_S):
        try:
            WebDriverWait(self.browser, seconds, poll_frequency=0.1).until(lambda _: condition())
        except TimeoutException:
            self.fail("timed out waiting until %s; the rig printed %s" % (what, self.rig.printed))

    def find(self, selector):
        return self.browser.find_element(By.CSS_SELECTOR, selector)

    def text(self, selector):
        return self.find(selector).text

    def row(self, device):
        return self.find('#devices tr[data-device="%s"]' % device["serial"])

    def cell(self, device, field):
        return self.row(device).find_element(By.CSS_SELECTOR, "td." + field).get_attribute("textContent")

    def console_errors(self, allowed=()):
        return [entry["message"] for entry in self.browser.get_log("browser")
                if entry["level"] == "SEVERE" and not any(text in entry["message"] for text in allowed)]

    def shoot(self, name):
        if SHOTS:
            self.browser.save_screenshot(os.path.join(SHOTS, name))

    def confirm(self, value=None):
        self.wait_for(lambda: self.find("#confirm").get_attribute("open") is not None, "the confirmation opens")
        if value is not None:
            self.find("#confirm-input").clear()
            self.find("#confirm-input").send_keys(value)
        self.find("#confirm-ok").click()

    def sign_in(self, token):
        self.wait_for(lambda: self.find("#sign-in").is_displayed(), "the sign-in form shows")
        self.find("#token").send_keys(token)
        self.find("#sign-in button[type=submit]").click()

    def chart_count(self):
        return self.browser.execute_script(
            "const d = document.getElementById('rig').dataset; return [Number(d.chartPoints), Number(d.chartEvent)]")

    def test_page_shows_the_rig_and_stops_all_once_signed_in(self):
        self.open()
        rig = self.rig.get("/api/v1/rig")
        self.assertEqual(self.text("#rig-name"), rig["name"])
        rows = self.browser.find_elements(By.CSS_SELECTOR, "#devices tbody tr")
        self.assertEqual([row.get_attribute("data-device") for row in rows], [d["serial"] for d in rig["devices"]])
        for device in rig["devices"]:
            self.assertEqual(self.cell(device, "state .text"), device["state"])
            self.assertEqual(self.cell(device, "port"), device["port"])
            self.assertEqual(self.cell(device, "flow").split(" ")[-1], device["unit"])

        # A name holding markup is text: no script element, no alert.
        marked_up = next(device for device in rig["devices"] if "<script>" in device["name"])
        self.assertEqual(self.cell(marked_up, "name"), marked_up["name"])
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "body script"), [])
        self.assertEqual(self.text("#rig figure[data-device='%s'] figcaption" % marked_up["serial"]),
                         "%s (%s)" % (marked_up["name"], marked_up["serial"]))

        # Rows marked as the window marks them, and the alarm's banner.
        for device in rig["devices"]:
            classes = self.row(device).get_attribute("class").split()
            self.assertEqual("alarm" in classes, bool(device["alarms"]), device["name"])
            self.assertEqual("error" in classes, device["state"] == "Error", device["name"])
        self.assertEqual(self.find("#alarm-banner").is_displayed(), bool(rig["alarms"]))
        for alarm in rig["alarms"]:
            self.assertIn(alarm["text"], self.text("#alarm-banner"))
        newest = self.rig.get("/api/v1/rig")["lastMessage"]
        self.wait_for(lambda: self.text("#messages li:first-child span")
                      == self.rig.get("/api/v1/messages?since=%d" % (newest - 1))["messages"][-1]["text"],
                      "the newest message line shows first")

        # The chart draws a point for every reading that has one, and only
        # for those the API served.
        first_event = int(self.find("#rig").get_attribute("data-events-from"))
        self.wait_for(lambda: self.chart_count()[0] > 0, "the chart draws points")
        points, event = self.chart_count()
        self.wait_for(lambda: self.chart_count()[0] > points, "the chart draws more points")
        later_points, later_event = self.chart_count()
        self.assertEqual(points, self.rig.readings_with_points(first_event, event))
        self.assertEqual(later_points, self.rig.readings_with_points(first_event, later_event))

        # Nothing to command before signing in.
        self.assertFalse(self.find("#stop-all").is_displayed())
        self.sign_in(TOKEN)
        self.wait_for(lambda: self.find("#stop-all").is_displayed(), "stop all shows")
        self.assertFalse(self.find("#sign-in").is_displayed())
        self.shoot("web-desktop.png")
        # A device's direct setpoint: asked for, checked, confirmed.
        idle = next(device for device in rig["devices"] if device["controlMode"] == "idle" and device["state"] == "Ready")
        self.row(idle).find_element(By.XPATH, ".//button[text()='Direct…']").click()
        self.confirm(value="150")
        self.assertEqual(self.text("#confirm-problem"), "Give a setpoint from 0 to 100 %.")
        self.confirm(value="25")
        self.wait_for(lambda: self.cell(idle, "mode") == "Direct setpoint", "the device shows its direct setpoint")
        self.assertEqual(self.cell(idle, "setpoint"), "25 %")
        self.assertTrue(self.text("#command-result").endswith(": accepted by the rig."), self.text("#command-result"))

        self.find("#stop-all").click()
        self.confirm()
        self.wait_for(lambda: self.text("#command-result") == "Stop all: accepted by the rig.", "the rig accepts")
        self.wait_for(lambda: self.rig.commands() == ["command direct " + idle["port"], "command stop-all"],
                      "the rig reports the commands")
        for device in self.rig.get("/api/v1/rig")["devices"]:
            self.assertEqual(device["controlMode"], "idle", device["name"])
            self.wait_for(lambda: self.cell(device, "mode") == "Idle", device["name"] + " shows at rest")
        self.wait_for(lambda: all(percent == 0 for percent in self.rig.instrument_setpoints().values()),
                      "the instruments are at rest")
        self.assertEqual(self.console_errors(), [])

    def test_not_live_while_the_stream_is_lost_and_caught_up_after(self):
        proxies = []

        def through_proxy(rig):
            proxies.append(Proxy(int(rig.url.rsplit(":", 1)[1])))
            self.addCleanup(proxies[0].close)
            return proxies[0].url

        self.open(url=through_proxy)
        first_event = int(self.find("#rig").get_attribute("data-events-from"))
        self.wait_for(lambda: self.chart_count()[0] > 0, "the chart draws points")
        proxies[0].set_cut(True)
        self.wait_for(lambda: self.text("#live").startswith("Not live: reconnecting (since "), "the page says so")
        self.assertIn("stale", self.find("#rig").get_attribute("class").split())
        points, event = self.chart_count()
        time.sleep(1.5)  # readings the page does not see yet
        self.assertEqual(self.chart_count()[1], event)
        proxies[0].set_cut(False)
        self.wait_for(lambda: self.text("#live") == "Live", "the page is live again")
        self.wait_for(lambda: self.chart_count()[0] > points + 8, "the page takes the missed readings")
        points, event = self.chart_count()
        self.assertEqual(points, self.rig.readings_with_points(first_event, event))
        self.assertEqual(self.console_errors(allowed=["/api/v1/events"]), [])

    def test_no_commands_while_the_rig_allows_none(self):
        self.open(commands=False)
        self.assertTrue(self.find("#commands-off").is_displayed())
        # Reads need no token on this loopback address: nothing to sign in for.
        self.assertFalse(self.find("#sign-in").is_displayed())
        self.assertFalse(self.find("#stop-all").is_displayed())
        self.assertFalse(any(button.is_displayed() for button in self.browser.find_elements(By.CSS_SELECTOR, "td button")))
        self.assertEqual(self.console_errors(), [])

    def test_wrong_token_sends_no_command(self):
        self.open(390, 844)
        self.shoot("web-phone.png")
        self.sign_in(WRONG_TOKEN)
        self.wait_for(lambda: self.text("#sign-in-note") == "Not signed in: wrong token", "the refusal shows")
        self.assertFalse(self.find("#stop-all").is_displayed())
        self.assertFalse(any(button.is_displayed() for button in self.browser.find_elements(By.CSS_SELECTOR, "button")
                             if button.text in ("Start", "Stop", "Direct…", "Stop all")))
        time.sleep(0.5)
        self.assertEqual(self.rig.commands(), [])
        # The browser reports the refused sign-in's status itself.
        self.assertEqual(self.console_errors(allowed=["/api/v1/session - Failed to load resource"]), [])


def main():
    global HOST, SHOTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--shots")
    arguments, rest = parser.parse_known_args()
    HOST, SHOTS = os.path.abspath(arguments.host), arguments.shots
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
