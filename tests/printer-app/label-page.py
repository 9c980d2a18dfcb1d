#!/usr/bin/python3
"""The label page in headless Chromium at a phone's width, driven as a user would through the
DevTools protocol: fills in text and a QR code, waits for the preview the page fetches as the
fields change, and presses Print.

    label-page.py PAGE_URL PROFILE_DIR PREVIEW_PNG

Writes the preview's PNG to PREVIEW_PNG and prints "job N" (the page's answer to Print) and
"width W of V" (the page's width against the phone's). Exits 1 with a message on a failure."""
import base64
import json
import os
import subprocess
import sys
import time
import urllib.request

import websocket

PHONE_WIDTH = 390

url, profile, preview_path = sys.argv[1:4]
os.makedirs(profile, exist_ok=True)
browser = subprocess.Popen(
    ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
     "--disable-background-networking", "--disable-component-update", "--disable-sync",
     "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
     "--remote-allow-origins=*", "--user-data-dir=" + profile, "about:blank"],
    stdout=subprocess.DEVNULL, stderr=open(os.path.join(profile, "chromium.log"), "w"))


def fail(message):
    print("label-page: " + message, file=sys.stderr)
    browser.kill()
    sys.exit(1)


def until(what, check, seconds=30, on_timeout=None):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    fail("timed out waiting for " + what + (": " + str(on_timeout()) if on_timeout else ""))


def debugging_port():
    try:
        with open(os.path.join(profile, "DevToolsActivePort")) as f:
            return int(f.readline())
    except (OSError, ValueError):
        return None


port = until("Chromium's DevTools port", debugging_port)
targets = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=10))
page = next(t for t in targets if t["type"] == "page")
ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=30)
next_id = 0


def call(method, **params):
    global next_id
    next_id += 1
    ws.send(json.dumps({"id": next_id, "method": method, "params": params}))
    while True:
        message = json.loads(ws.recv())
        if message.get("id") == next_id:
            if "error" in message:
                fail("%s: %s" % (method, message["error"]))
            return message.get("result", {})


def evaluate(expression):
    result = call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
    if "exceptionDetails" in result:
        fail("%s: %s" % (expression, result["exceptionDetails"]))
    return result["result"].get("value")


def loaded():
    return evaluate("document.readyState === 'complete' && document.getElementById('text') !== null")


call("Emulation.setDeviceMetricsOverride", width=PHONE_WIDTH, height=844, deviceScaleFactor=3,
     mobile=True)
call("Page.navigate", url=url)
until("the label page", loaded)

# Typed in as a user would: each change is an input event the page listens to.
evaluate("""(() => {
  const set = (id, value) => {
    const field = document.getElementById(id);
    field.value = value;
    field.dispatchEvent(new Event('input', {bubbles: true}));
  };
  set('text', 'Flour\\n2026-12-17');
  set('code_type', 'qr');
  set('code_data', 'https://example.com/flour');
})()""")
src = until("the preview", lambda: evaluate(
    "(document.getElementById('preview').src || '').startsWith('data:image/png;base64,') && "
    "document.getElementById('preview').src"))
with open(preview_path, "wb") as f:
    f.write(base64.b64decode(src.split(",", 1)[1]))
message = evaluate("document.getElementById('message').hidden ? '' : "
                   "document.getElementById('message').textContent")
if message:
    fail("the page says: " + message)
width = evaluate("document.documentElement.scrollWidth")
print("width %d of %d" % (width, PHONE_WIDTH))

evaluate("document.getElementById('print').click()")
answer = until("the page's answer to Print", lambda: evaluate(
    "document.readyState === 'complete' && (document.body.innerText.match("
    "/Label printed as job (\\d+)\\./) || [])[1]"),
    on_timeout=lambda: evaluate("document.body.innerText"))
print("job " + answer)
ws.close()
browser.kill()
browser.wait()
