"""Headless Chromium driven through the DevTools protocol, as the page checks drive a page: a
browser of its own profile, one page, and JavaScript evaluated in it.

    browser = Browser(profile, "label-page")
    browser.call("Page.navigate", url=url)
    browser.until("the page", lambda: browser.evaluate("document.readyState === 'complete'"))
"""
import json
import os
import subprocess
import sys
import time
import urllib.request

import websocket


class Navigating(Exception):
    """The page went on to another document while it was asked something."""


# What Chromium answers about a page that is between two documents.
NAVIGATING = ("Inspected target navigated or closed", "Execution context was destroyed",
              "Cannot find context with specified id")


class Browser:
    def __init__(self, profile, name):
        self.name = name
        os.makedirs(profile, exist_ok=True)
        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             "--remote-allow-origins=*", "--user-data-dir=" + profile, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(profile, "chromium.log"), "w"))
        self.profile = profile
        self.next_id = 0
        port = self.until("Chromium's DevTools port", self._debugging_port)
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port,
                                                   timeout=10))
        page = next(t for t in targets if t["type"] == "page")
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=30)

    def fail(self, message):
        print(self.name + ": " + message, file=sys.stderr)
        self.process.kill()
        sys.exit(1)

    def until(self, what, check, seconds=30, on_timeout=None):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                value = check()
            except Navigating:
                # A form sent or a link followed: the document asked about is gone, the next
                # one is on its way.
                value = None
            if value:
                return value
            time.sleep(0.1)
        self.fail("timed out waiting for " + what + (": " + str(on_timeout()) if on_timeout else ""))

    def _debugging_port(self):
        try:
            with open(os.path.join(self.profile, "DevToolsActivePort")) as f:
                return int(f.readline())
        except (OSError, ValueError):
            return None

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    if any(n in str(message["error"]) for n in NAVIGATING):
                        raise Navigating(str(message["error"]))
                    self.fail("%s: %s" % (method, message["error"]))
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            if any(n in str(result["exceptionDetails"]) for n in NAVIGATING):
                raise Navigating(str(result["exceptionDetails"]))
            self.fail("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def close(self):
        self.ws.close()
        self.process.kill()
        self.process.wait()
