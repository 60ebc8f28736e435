#!/usr/bin/env python3
"""Holds a device of a Tarvo rig at a direct setpoint.

    examples/set_direct.py [--url http://127.0.0.1:8080] [--token-file FILE] DEVICE SETPOINT

DEVICE is the serial number (or the port name), SETPOINT percent of full
scale. Commands always need the token, by default from the user's own file
(~/.config/tarvo/api-token), and the rig must allow remote commands. Prints
what the rig did, or why it refused; the exit code is 0 only when it did.
Python's standard library only.
"""

import argparse
import json
import os
import ssl
import sys
import urllib.error
import urllib.parse
import urllib.request

DEFAULT_TOKEN_FILE = os.path.join(
    os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config"), "tarvo", "api-token")


def main():
    parser = argparse.ArgumentParser(description="Hold a device of a Tarvo rig at a direct setpoint.")
    parser.add_argument("device", help="serial number or port")
    parser.add_argument("setpoint", type=float, help="percent of full scale, 0 to 100")
    parser.add_argument("--url", default="http://127.0.0.1:8080", help="the rig's API (default %(default)s)")
    parser.add_argument("--token-file", default=DEFAULT_TOKEN_FILE, help="file holding the API token")
    parser.add_argument("--cafile", help="certificate to trust for https")
    args = parser.parse_args()

    try:
        with open(args.token_file, encoding="ascii") as f:
            token = f.read().strip()
    except OSError as error:
        print(f"no token: {error}", file=sys.stderr)
        return 2

    url = f"{args.url.rstrip('/')}/api/v1/devices/{urllib.parse.quote(args.device, safe='')}/direct"
    request = urllib.request.Request(
        url, data=json.dumps({"setpoint": args.setpoint}).encode("utf-8"), method="POST",
        headers={"Content-Type": "application/json", "Authorization": "Bearer " + token})
    context = ssl.create_default_context(cafile=args.cafile) if url.startswith("https") else None
    try:
        with urllib.request.urlopen(request, timeout=30, context=context) as answer:
            json.load(answer)
    except urllib.error.HTTPError as error:
        try:
            reason = json.loads(error.read()).get("error", error.reason)
        except ValueError:
            reason = error.reason
        print(f"refused ({error.code}): {reason}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"cannot reach the rig: {error}", file=sys.stderr)
        return 1
    print(f"{args.device}: direct setpoint {args.setpoint:g} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
