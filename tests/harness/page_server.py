"""The web page: built with emscripten, weighed, and served over HTTP on 127.0.0.1."""

import functools
import gzip
import http.server
import subprocess
import threading
import urllib.parse

from harness.common import Failure, need


# The five files a page is published as, and the budget their gzipped sizes stay within together
# (README states it; the goal is 90 KB). Sizes are exact for a given emscripten, so the budget
# is a plain bound: what grows the page past it fails the page's test.
PAGE_FILES = ("index.html", "page.js", "quorvane.js", "quorvane.wasm", "quorvane.data")
PAGE_BUDGET_KB = 90


def page_weight(folder):
    """Each of the page's five files: its size and its size gzipped (-9), in bytes."""
    sizes = {}
    for name in PAGE_FILES:
        data = (folder / name).read_bytes()
        sizes[name] = (len(data), len(gzip.compress(data, 9)))
    return sizes


def build_page(source, build, options=()):
    """Configures and builds the page with emscripten; returns the folder it is served from."""
    need("emcc", "the page is built with emscripten")
    for step in (["cmake", "-S", str(source), "--preset", "web", "-B", str(build), *options],
                 ["cmake", "--build", str(build), "-j4"]):
        done = subprocess.run(step, capture_output=True, text=True)
        if done.returncode != 0:
            raise Failure(f"building the page failed: {' '.join(step)}\n{done.stdout}\n{done.stderr}")
        # The link's Asyncify list names only functions the program has (a pattern left over
        # when the code changed says so at every link).
        stale = [line for line in (done.stdout + done.stderr).splitlines() if "Asyncify" in line and "warning" in line]
        if stale:
            raise Failure("the page's link warns: " + "; ".join(stale))
    for name in ("index.html", "page.js", "quorvane.js", "quorvane.wasm", "quorvane.data", "quorvane-check.js",
                 "quorvane-check.wasm"):
        if not (build / name).is_file():
            raise Failure(f"the web build has no {name}")
    return build


class Server:
    """The page's folder over HTTP on 127.0.0.1, on a free port, in a thread; `routes` answers
    the paths it names instead, each a function of the request's handler."""

    def __init__(self, folder, allow_others=False, routes=None):
        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                              ".wasm": "application/wasm", ".js": "text/javascript"}

            def log_message(self, *args):
                pass

            def do_GET(self):
                route = (routes or {}).get(urllib.parse.urlsplit(self.path).path)
                if route:
                    route(self)
                else:
                    super().do_GET()

            def end_headers(self):
                if allow_others:  # lets pages of other origins fetch what it serves
                    self.send_header("Access-Control-Allow-Origin", "*")
                super().end_headers()

        handler = functools.partial(Handler, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
