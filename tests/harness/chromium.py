"""Headless Chromium driven over the DevTools protocol, for the tests and benchmarks of the web page."""

import base64
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

from harness.common import Failure


CHROMIUM_CANDIDATES = ("chromium", "chromium-browser", "google-chrome")


def chromium_path():
    for name in CHROMIUM_CANDIDATES:
        path = shutil.which(name)
        if path:
            return path
    raise Failure("Chromium is not installed (the page is tested in it; dev.sh installs it)")


def above_ten(fd):
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return moved


class PageDriver:
    """What the checks ask of a browser that shows the page, through evaluate(); a driver
    keeps its browser's process in `proc` and its profile folder in `profile`."""

    def close_browser(self, close, connection):
        """Ends the browser: `close()` asks it to quit; its process is given 10 s and then
        killed, and `connection` and the profile go."""
        try:
            close()
        except Failure:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        connection.close()
        self.profile.cleanup()

    def when(self, moment, timeout=60):
        """Waits for a moment of the current run (first-frame, key-wait, end) and returns it."""
        return self.evaluate(f"pcPage.when({json.dumps(moment)})", timeout=timeout)

    def canvas(self):
        """The canvas as (width, height, RGB bytes)."""
        value = self.evaluate(
            "(() => { const c = document.getElementById('canvas');"
            " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            " const rgb = new Uint8Array(c.width * c.height * 3);"
            " for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }"
            " let s = ''; for (let i = 0; i < rgb.length; i += 8192) s += String.fromCharCode(...rgb.subarray(i, i + 8192));"
            " return [c.width, c.height, btoa(s)]; })()")
        return value[0], value[1], base64.b64decode(value[2])

    def drop_zip(self, data, name="mydata.zip", wait=True):
        """Drops a file onto the page as a player would drag it from a file manager; waits until
        the page has played it or said why not, unless told not to (then the promise of that is
        window.dropped)."""
        encoded = base64.b64encode(data).decode()
        self.evaluate(
            "(() => { const bytes = Uint8Array.from(atob(" + json.dumps(encoded) + "), (c) => c.charCodeAt(0));"
            " const transfer = new DataTransfer();"
            " transfer.items.add(new File([bytes], " + json.dumps(name) + ", {type: 'application/zip'}));"
            " document.getElementById('canvas').dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: transfer}));"
            " window.dropped = pcPage.lastDrop;"
            " return " + ("pcPage.lastDrop" if wait else "true") + "; })()", timeout=60)


class Browser(PageDriver):
    """Headless Chromium driven over the DevTools protocol on a pipe (fds 3 and 4)."""

    def __init__(self, width=1024, height=768):
        self.profile = tempfile.TemporaryDirectory(prefix="quorvane-chromium-")
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        # The browser's ends above 10, so that moving them onto 3 and 4 overwrites neither.
        to_browser_r, from_browser_w = (above_ten(fd) for fd in (to_browser_r, from_browser_w))
        args = [chromium_path(), "--headless=new", "--remote-debugging-pipe",
                f"--user-data-dir={self.profile.name}", "--no-first-run",
                "--no-default-browser-check", "--disable-extensions", "--mute-audio",
                f"--window-size={width},{height}",
                *os.environ.get("QUORVANE_CHROMIUM_FLAGS", "").split(), "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox

        # The protocol's pipe is the browser's fds 3 (commands in) and 4 (replies out).
        shell = f'exec "$@" 3<&{to_browser_r} 4>&{from_browser_w} {to_browser_r}<&- {from_browser_w}>&-'
        # Its crash reports and caches go under the home folder whatever the profile: a home of
        # its own in the profile's folder, so that the test leaves the user's as it was.
        home = os.path.join(self.profile.name, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        self.proc = subprocess.Popen(["/bin/bash", "-c", shell, "bash", *args],
                                     pass_fds=(to_browser_r, from_browser_w), env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.out = os.fdopen(to_browser_w, "wb", buffering=0)
        self.inp = os.fdopen(from_browser_r, "rb", buffering=0)
        self.stderr_lines = []
        threading.Thread(target=self._drain_stderr, daemon=True).start()
        self.lock = threading.Condition()
        self.next_id = 0
        self.replies = {}
        self.events = []
        self.console = []
        self.exceptions = []  # uncaught in the page
        self.closed = False
        threading.Thread(target=self._read, daemon=True).start()
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page.enable", "Runtime.enable"):
            self.call(domain, session=self.session)

    def _drain_stderr(self):
        for line in self.proc.stderr:
            self.stderr_lines.append(line.decode(errors="replace").rstrip())

    def _read(self):
        buffer = b""
        while True:
            chunk = self.inp.read(65536)
            if not chunk:
                break
            buffer += chunk
            *messages, buffer = buffer.split(b"\0")
            with self.lock:
                for raw in messages:
                    message = json.loads(raw)
                    if "id" in message:
                        self.replies[message["id"]] = message
                    else:
                        if message.get("method") == "Runtime.exceptionThrown":
                            details = message["params"]["exceptionDetails"]
                            self.exceptions.append(details.get("exception", {}).get("description", details.get("text")))
                        if message.get("method") == "Runtime.consoleAPICalled":
                            args = message["params"].get("args", [])
                            self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
                        self.events.append(message)
                self.lock.notify_all()
        with self.lock:
            self.closed = True
            self.lock.notify_all()

    def call(self, method, params=None, session=None, timeout=30):
        with self.lock:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.out.write(json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self.lock:
            while ident not in self.replies:
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.closed:
                    raise Failure(f"no answer to {method} within {timeout} s; "
                                  f"browser: {self.stderr_lines[-5:]}")
                self.lock.wait(remaining)
            reply = self.replies.pop(ident)
        if "error" in reply:
            raise Failure(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def page(self, method, params=None, timeout=30):
        return self.call(method, params, session=self.session, timeout=timeout)

    def wait_event(self, method, timeout=30):
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for i, event in enumerate(self.events):
                    if event.get("method") == method:
                        return self.events.pop(i)
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.closed:
                    raise Failure(f"no {method} within {timeout} s")
                self.lock.wait(remaining)

    def evaluate(self, expression, timeout=30):
        result = self.page("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url):
        with self.lock:
            self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        self.page("Page.navigate", {"url": url})
        self.wait_event("Page.loadEventFired")

    def press(self, code="Space", key=" ", keycode=32):
        for kind in ("keyDown", "keyUp"):
            params = {"type": kind, "code": code, "key": key, "windowsVirtualKeyCode": keycode}
            if kind == "keyDown" and (len(key) == 1 or key == "Enter"):
                params["text"] = "\r" if key == "Enter" else key
            self.page("Input.dispatchKeyEvent", params)

    def accessible_nodes(self):
        """The page's accessibility tree as Chromium gives it to screen readers: the nodes that
        are not ignored, as (role, name, focusable)."""
        self.page("Accessibility.enable")
        nodes = self.page("Accessibility.getFullAXTree")["nodes"]
        found = []
        for node in nodes:
            if node.get("ignored"):
                continue
            focusable = any(p["name"] == "focusable" and p["value"].get("value") for p in node.get("properties", []))
            found.append((node.get("role", {}).get("value"), node.get("name", {}).get("value"), focusable))
        return found

    def live_region(self, label):
        """The live region of the accessibility tree named `label`: its role, its aria-live
        politeness and the text of each of its children, in order; None when there is none."""
        self.page("Accessibility.enable")
        nodes = {node["nodeId"]: node for node in self.page("Accessibility.getFullAXTree")["nodes"]}

        def text(node):
            if node.get("role", {}).get("value") == "StaticText":
                return node.get("name", {}).get("value", "")
            return "".join(text(nodes[c]) for c in node.get("childIds", []) if c in nodes)

        for node in nodes.values():
            if node.get("ignored") or node.get("name", {}).get("value") != label:
                continue
            live = [p["value"].get("value") for p in node.get("properties", []) if p["name"] == "live"]
            if live:
                return (node.get("role", {}).get("value"), live[0],
                        [text(nodes[c]) for c in node.get("childIds", []) if c in nodes])
        return None

    def hide_for(self, seconds):
        """Hides the page behind another tab for `seconds`, as a player switching tabs does."""
        other = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.call("Target.activateTarget", {"targetId": other})
        hidden = self.evaluate("document.visibilityState")
        time.sleep(seconds)
        self.call("Target.closeTarget", {"targetId": other})
        self.page("Page.bringToFront")
        if hidden != "hidden" or self.evaluate("document.visibilityState") != "visible":
            raise Failure(f"the page was {hidden} behind another tab and is "
                          f"{self.evaluate('document.visibilityState')} again")

    def tap_canvas(self):
        box = self.evaluate("(() => { const r = document.getElementById('canvas')"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        self.page("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        self.page("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": box[0], "y": box[1]}]})
        self.page("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        self.page("Emulation.setTouchEmulationEnabled", {"enabled": False})

    def drop_folder(self, folder):
        """Drags a folder from the desktop and drops it onto the canvas."""
        box = self.evaluate("(() => { const r = document.getElementById('canvas')"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        data = {"items": [], "files": [str(folder)], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.page("Input.dispatchDragEvent", {"type": kind, "x": box[0], "y": box[1], "data": data})
        self.evaluate("pcPage.lastDrop")

    def close(self):
        self.close_browser(lambda: self.call("Browser.close", timeout=5), self.out)
