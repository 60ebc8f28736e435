#!/usr/bin/env python3
"""Follows a Tarvo rig's event stream and prints each reading as it comes.

    examples/watch.py [--url http://127.0.0.1:8080] [--token-file FILE]

Reads need no token when the rig's API listens on 127.0.0.1; on another
address give the token file (by default the user's own, ~/.config/tarvo/
api-token). After a lost connection it reconnects and asks for what it
missed (Last-Event-ID). Python's standard library only.
"""

import argparse
import json
import os
import ssl
import sys
import time
import urllib.error
import urllib.request

DEFAULT_TOKEN_FILE = os.path.join(
    os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config"), "tarvo", "api-token")


def read_token(path):
    try:
        with open(path, encoding="ascii") as f:
            return f.read().strip()
    except OSError:
        return None


def events(url, token, last_id, context):
    """Yields (id, type, data) for each event of one connection."""
    request = urllib.request.Request(url + "/api/v1/events", headers={"Accept": "text/event-stream"})
    if token:
        request.add_header("Authorization", "Bearer " + token)
    if last_id is not None:
        request.add_header("Last-Event-ID", last_id)
    with urllib.request.urlopen(request, timeout=60, context=context) as stream:
        event_id, event_type, data = None, None, []
        for raw in stream:
            line = raw.decode("utf-8").rstrip("\r\n")
            if not line:
                if event_type and data:
                    yield event_id, event_type, "\n".join(data)
                event_id, event_type, data = None, None, []
            elif line.startswith(":"):
                continue  # a keep-alive comment
            else:
                field, _, value = line.partition(":")
                value = value[1:] if value.startswith(" ") else value
                if field == "id":
                    event_id = value
                elif field == "event":
                    event_type = value
                elif field == "data":
                    data.append(value)


def describe(reading):
    flow = reading["flow"]
    flow_text = "?" if flow is None else f"{flow:g}"
    codes = " " + ",".join(reading["statusCodes"]) if reading["statusCodes"] else ""
    return (f'{reading["time"]} {reading["serial"]} ({reading["port"]}) '
            f'{flow_text} {reading["unit"]} setpoint {reading["setpoint"]:g} %{codes}')


def main():
    parser = argparse.ArgumentParser(description="Print each reading of a Tarvo rig as it comes.")
    parser.add_argument("--url", default="http://127.0.0.1:8080", help="the rig's API (default %(default)s)")
    parser.add_argument("--token-file", default=DEFAULT_TOKEN_FILE, help="file holding the API token")
    parser.add_argument("--cafile", help="certificate to trust for https")
    parser.add_argument("--count", type=int, default=0, help="stop after this many readings (0: never)")
    args = parser.parse_args()

    token = read_token(args.token_file)
    context = ssl.create_default_context(cafile=args.cafile) if args.url.startswith("https") else None
    last_id, shown = None, 0
    while True:
        try:
            for event_id, event_type, data in events(args.url.rstrip("/"), token, last_id, context):
                last_id = event_id or last_id
                if event_type == "lost":
                    print("(some events were missed: " + json.loads(data)["error"] + ")", flush=True)
                elif event_type == "reading":
                    print(describe(json.loads(data)), flush=True)
                    shown += 1
                    if args.count and shown >= args.count:
                        return 0
        except urllib.error.HTTPError as error:
            print(f"{error.code}: {json.loads(error.read() or b'{}').get('error', error.reason)}", file=sys.stderr)
            return 1
        except (OSError, ValueError) as error:
            print(f"connection lost ({error}); reconnecting", file=sys.stderr, flush=True)
        time.sleep(2)


if __name__ == "__main__":
    sys.exit(main())
