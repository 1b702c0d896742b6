"""Headless Firefox driven over WebDriver BiDi (python3-websockets), for the tests of the web page."""

import asyncio
import concurrent.futures
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import threading
import time

from harness.chromium import PageDriver
from harness.common import Failure

try:
    import websockets.client
    import websockets.exceptions
except ImportError:
    websockets = None


FIREFOX_CANDIDATES = ("firefox-esr", "firefox")


class BidiSocket:
    """A WebSocket to the browser (python3-websockets) on an asyncio loop of its own thread:
    send() from any thread, each message received handed to `on_message` in that thread."""

    def __init__(self, url, on_message, timeout=30):
        self.loop = asyncio.new_event_loop()
        threading.Thread(target=self.loop.run_forever, daemon=True).start()
        self.on_message = on_message
        try:
            self.socket = asyncio.run_coroutine_threadsafe(self._open(url), self.loop).result(timeout)
        except (OSError, asyncio.TimeoutError, concurrent.futures.TimeoutError,
                websockets.exceptions.WebSocketException) as error:
            raise Failure(f"no WebSocket to {url}: {error!r}")
        self.reader = asyncio.run_coroutine_threadsafe(self._read(), self.loop)

    @staticmethod
    async def _open(url):
        return await websockets.client.connect(url, max_size=None, ping_interval=None)

    async def _read(self):
        try:
            async for raw in self.socket:
                self.on_message(raw)
        except websockets.exceptions.ConnectionClosed:
            pass
        self.on_message(None)

    def send(self, text):
        asyncio.run_coroutine_threadsafe(self.socket.send(text), self.loop).result(30)

    def close(self):
        try:
            asyncio.run_coroutine_threadsafe(self.socket.close(), self.loop).result(10)
        except (OSError, concurrent.futures.TimeoutError, websockets.exceptions.WebSocketException):
            pass
        self.loop.call_soon_threadsafe(self.loop.stop)


def firefox_path():
    for name in FIREFOX_CANDIDATES:
        path = shutil.which(name)
        if path:
            return path
    raise Failure("Firefox is not installed (the page is tested in it; dev.sh installs firefox-esr)")


def need_websockets():
    if websockets is None:
        raise Failure("python3-websockets is not installed (Firefox is driven with it; dev.sh installs it)")


class Firefox(PageDriver):
    """Headless Firefox driven over WebDriver BiDi, on the WebSocket of --remote-debugging-port.

    Its profile and its home are a temporary folder; the preferences keep it off the network."""

    PREFERENCES = {
        "browser.shell.checkDefaultBrowser": False,
        "datareporting.policy.dataSubmissionEnabled": False,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "app.update.disabledForTesting": True,
        "browser.startup.homepage_override.mstone": "ignore",
        "network.captive-portal-service.enabled": False,
        "network.connectivity-service.enabled": False,
        "services.settings.server": "data:,",
        "extensions.update.enabled": False,
        "browser.safebrowsing.update.enabled": False,
    }
    KEYS = {"Enter": "\ue007", "Escape": "\ue00c"}

    def __init__(self, width=1024, height=768):
        self.profile = tempfile.TemporaryDirectory(prefix="quorvane-firefox-")
        home = pathlib.Path(self.profile.name)
        (home / "profile").mkdir()
        (home / "profile" / "user.js").write_text(
            "".join(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n" for k, v in self.PREFERENCES.items()))
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "MOZ_"))}
        env.update(HOME=str(home), XDG_CACHE_HOME=str(home / "cache"), XDG_CONFIG_HOME=str(home / "config"),
                   MOZ_HEADLESS="1")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        args = [firefox_path(), "--headless", "--no-remote", "--profile", str(home / "profile"),
                f"--width={width}", f"--height={height}", "--remote-debugging-port=0", "about:blank"]
        self.proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        self.stderr_lines = []
        listening = threading.Event()
        self.address = None

        def drain():
            for raw in self.proc.stderr:
                line = raw.decode(errors="replace").rstrip()
                self.stderr_lines.append(line)
                if line.startswith("WebDriver BiDi listening on ws://") and not self.address:
                    self.address = line.rsplit("/", 1)[1]
                    listening.set()
            listening.set()

        threading.Thread(target=drain, daemon=True).start()
        if not listening.wait(60) or not self.address:
            self.proc.kill()
            raise Failure(f"Firefox opened no WebDriver BiDi port: {self.stderr_lines[-5:]}")
        self.lock = threading.Condition()
        self.next_id = 0
        self.replies = {}
        self.console = []
        self.exceptions = []  # uncaught in the page
        self.closed = False
        self.socket = BidiSocket(f"ws://{self.address}/session", self._receive)
        self.call("session.new", {"capabilities": {}})
        self.context = self.call("browsingContext.getTree", {})["contexts"][0]["context"]
        self.call("session.subscribe", {"events": ["log.entryAdded"]})

    def _receive(self, raw):
        if raw is None:
            with self.lock:
                self.closed = True
                self.lock.notify_all()
            return
        message = json.loads(raw)
        with self.lock:
            if message.get("type") in ("success", "error") and "id" in message:
                self.replies[message["id"]] = message
            elif message.get("method") == "log.entryAdded":
                entry = message["params"]
                if entry.get("type") == "javascript":
                    self.exceptions.append(entry.get("text"))
                else:
                    self.console.append(entry.get("text"))
            self.lock.notify_all()

    def call(self, method, params, timeout=30):
        with self.lock:
            self.next_id += 1
            ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        with self.lock:
            while ident not in self.replies:
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.closed:
                    raise Failure(f"no answer to {method} within {timeout} s; browser: {self.stderr_lines[-5:]}")
                self.lock.wait(remaining)
            reply = self.replies.pop(ident)
        if reply["type"] == "error":
            raise Failure(f"{method}: {reply.get('error')}: {reply.get('message')}")
        return reply.get("result", {})

    def evaluate(self, expression, timeout=30):
        # The value comes back as JSON text, as Chromium's returnByValue gives it.
        wrapped = f"(async () => JSON.stringify(await ({expression})))()"
        result = self.call("script.evaluate", {"expression": wrapped, "target": {"context": self.context},
                                               "awaitPromise": True, "resultOwnership": "none",
                                               "userActivation": True}, timeout=timeout)
        if result.get("type") == "exception":
            raise Failure(f"{expression}: {result['exceptionDetails'].get('text')}")
        value = result["result"]
        return json.loads(value["value"]) if value.get("type") == "string" else None

    def navigate(self, url):
        self.call("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def press(self, code="Space", key=" ", keycode=32):
        value = self.KEYS.get(key, key)
        actions = [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
        self.call("input.performActions", {"context": self.context,
                                           "actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def close(self):
        self.close_browser(lambda: self.call("browser.close", {}, timeout=5), self.socket)
