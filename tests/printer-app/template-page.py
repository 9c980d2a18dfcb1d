#!/usr/bin/python3
"""The label page's templates in headless Chromium, used as a person would: chooses the template
TEMPLATE from the page's choice, types each VALUE into the field its placeholder asks for, waits
for the preview the page fetches once every field has a value, and presses Print.

    template-page.py PAGE_URL PROFILE_DIR PREVIEW_PNG TEMPLATE NAME=VALUE...

Writes the preview's PNG to PREVIEW_PNG and prints "fields NAME..." (the fields the template's
form asks for, in its order) and "job N" (the page's answer to Print). Exits 1 with a message on
a failure."""
import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import Browser  # noqa: E402

url, profile, preview_path, chosen = sys.argv[1:5]
values = dict(argument.split("=", 1) for argument in sys.argv[5:])
browser = Browser(profile, "template-page")
evaluate = browser.evaluate

browser.call("Page.navigate", url=url)
browser.until("the label page", lambda: evaluate(
    "document.readyState === 'complete' && document.getElementById('template') !== null"))
# Chosen from the list: the page comes back with the template's form.
evaluate("""(() => {
  const choice = document.getElementById('template');
  choice.value = %s;
  choice.dispatchEvent(new Event('change', {bubbles: true}));
})()""" % json.dumps(chosen))
browser.until("the template's form", lambda: evaluate(
    "document.readyState === 'complete' && document.querySelector('.template-value') !== null"))
fields = evaluate("[...document.querySelectorAll('.template-value')].map((f) => f.name)")
print("fields " + " ".join(fields))
# Typed in as a user would, each change an input event.
evaluate("""(() => {
  const values = %s;
  for (const field of document.querySelectorAll('.template-value')) {
    field.value = values[field.name] || '';
    field.dispatchEvent(new Event('input', {bubbles: true}));
  }
})()""" % json.dumps(values))
src = browser.until("the preview", lambda: evaluate(
    "(document.getElementById('preview').src || '').startsWith('data:image/png;base64,') && "
    "document.getElementById('preview').src"),
    on_timeout=lambda: evaluate("document.getElementById('message').textContent"))
with open(preview_path, "wb") as f:
    f.write(base64.b64decode(src.split(",", 1)[1]))
evaluate("document.getElementById('print').click()")
answer = browser.until("the page's answer to Print", lambda: evaluate(
    "document.readyState === 'complete' && (document.body.innerText.match("
    "/Label printed as job (\\d+)\\./) || [])[1]"),
    on_timeout=lambda: evaluate("document.body.innerText"))
print("job " + answer)
browser.close()
