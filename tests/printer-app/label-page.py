#!/usr/bin/python3
"""The label page in headless Chromium at a phone's width, driven as a user would through the
DevTools protocol: fills in text and a QR code, waits for the preview the page fetches as the
fields change, chooses a CSV file and takes it away again, and presses Print.

    label-page.py PAGE_URL PROFILE_DIR PREVIEW_PNG CSV_FILE

Writes the preview's PNG to PREVIEW_PNG and prints "job N" (the page's answer to Print), "width
W of V" (the page's width against the phone's) and "rows: C" (the count the page shows once the
CSV file is chosen). Exits 1 with a message on a failure."""
import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import Browser  # noqa: E402

PHONE_WIDTH = 390

url, profile, preview_path, csv_path = sys.argv[1:5]
browser = Browser(profile, "label-page")
fail, until, call, evaluate = browser.fail, browser.until, browser.call, browser.evaluate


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


def preview_after(change):
    """The preview the page shows once it has answered `change` (a field id and value)."""
    before = evaluate("document.getElementById('preview').dataset.ready")
    evaluate("""(() => {
      const field = document.getElementById(%s);
      if (field.type === 'checkbox') field.checked = %s; else field.value = %s;
      field.dispatchEvent(new Event('change', {bubbles: true}));
    })()""" % (json.dumps(change[0]), json.dumps(bool(change[1])), json.dumps(change[1])))
    until("the preview after %s" % (change,), lambda: evaluate(
        "document.getElementById('preview').dataset.ready !== %s" % json.dumps(before)))
    return evaluate("document.getElementById('preview').src || ''")


# The layout and the font size change what the preview shows; set back, it is the label again.
side_by_side = preview_after(("layout", "row"))
stacked = preview_after(("layout", "column"))
if stacked == side_by_side or not stacked or not side_by_side:
    fail("the label side by side and stacked preview the same")
if src not in (stacked, side_by_side):
    fail("the largest text's layout is neither side by side nor stacked")
small = preview_after(("font_size", "8"))
if small == stacked or not small:
    fail("a font size of 8 pt did not change the preview")
preview_after(("font_size", ""))
if preview_after(("layout", "auto")) != src:
    fail("the preview set back to its first fields is not the first preview")

# The preview is shown as the label is read, and says how it prints: a label wider than the
# printhead prints turned a quarter clockwise, and its preview is still wider than it is high.
def shown():
    return evaluate("""(async () => {
      const preview = document.getElementById('preview');
      await preview.decode();
      return {width: preview.naturalWidth, height: preview.naturalHeight,
              says: document.getElementById('orientation').textContent};
    })()""")


as_is = shown()
if "as shown" not in as_is["says"] or as_is["width"] <= as_is["height"]:
    fail("the 40 x 30 mm label's preview is %(width)d x %(height)d and says \"%(says)s\"" % as_is)
default_size = evaluate("document.getElementById('size').value")
evaluate("""(() => {
  const wide = document.createElement('option');
  wide.value = wide.textContent = '70x30';
  document.getElementById('size').append(wide);
})()""")
preview_after(("size", "70x30"))
turned = shown()
if "quarter clockwise" not in turned["says"] or turned["width"] <= turned["height"]:
    fail("the 70 x 30 mm label, printed turned, previews %(width)d x %(height)d and says "
         "\"%(says)s\"" % turned)
if preview_after(("size", default_size)) != src:
    fail("the preview set back to its first size is not the first preview")

# Every font the page offers previews. With the world's scripts installed that is some hundred
# previews: three at a time (the server renders four at once at most), and the time they take
# (minutes under the sanitizers) allowed for.
browser.ws.settimeout(600)
fonts = evaluate("""(async () => {
  const form = document.getElementById('text').form;
  const fonts = [...document.getElementById('font').options].map((o) => o.value);
  const refused = [];
  let next = 0;
  const worker = async () => {
    while (next < fonts.length) {
      const font = fonts[next++];
      const data = new FormData(form);
      data.delete('action');
      data.set('font', font);
      const answer = await fetch(location.pathname + '.png', {method: 'POST', body: data});
      if (!answer.ok) refused.push(font + ': ' + answer.status + ' ' + (await answer.text()));
    }
  };
  await Promise.all([worker(), worker(), worker()]);
  return {count: fonts.length, refused: refused};
})()""")
browser.ws.settimeout(30)
if fonts["refused"] or fonts["count"] < 3:
    fail("of %d fonts offered, these do not preview: %s" % (fonts["count"], fonts["refused"]))
print("fonts %d all preview" % fonts["count"])

# A CSV file chosen: the page shows how many labels its rows make; taken away, one label again.
def count_after_files(files):
    before = evaluate("document.getElementById('preview').dataset.ready")
    if files:
        root = call("DOM.getDocument")["root"]["nodeId"]
        node = call("DOM.querySelector", nodeId=root, selector="#csv")["nodeId"]
        call("DOM.setFileInputFiles", files=files, nodeId=node)
    else:  # as the browser's own "no file" does
        evaluate("document.getElementById('csv').value = ''")
    evaluate("document.getElementById('csv').dispatchEvent(new Event('change', {bubbles: true}))")
    until("the preview after choosing %s" % files, lambda: evaluate(
        "document.getElementById('preview').dataset.ready !== %s" % json.dumps(before)))
    return evaluate("document.getElementById('labels').hidden ? '' : "
                    "document.getElementById('labels').textContent")


print("rows: " + count_after_files([csv_path]))
alone = count_after_files([])
if alone != "1 label":
    fail("without the CSV file the page shows \"%s\", not \"1 label\"" % alone)

evaluate("document.getElementById('print').click()")
answer = until("the page's answer to Print", lambda: evaluate(
    "document.readyState === 'complete' && (document.body.innerText.match("
    "/Label printed as job (\\d+)\\./) || [])[1]"),
    on_timeout=lambda: evaluate("document.body.innerText"))
print("job " + answer)
browser.close()
