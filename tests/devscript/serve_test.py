#!/usr/bin/env python3
"""./dev.sh serve, on a page folder of its own (QUORVANE_WEB_DIR, holding only index.html, so
that nothing is built or installed):
  - on a port another program holds, and on one that is not a port, it ends at once, status 1,
    with one line on standard error that says so (not a traceback);
  - on a free port it serves the folder until Ctrl+C, which ends it with status 130.

    serve_test.py SOURCE_DIR
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import urllib.request


def serve(source, env, port, **popen):
    return subprocess.Popen([os.path.join(source, "dev.sh"), "serve", str(port)], env=env, text=True,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen)


def main():
    source = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as page:
        with open(os.path.join(page, "index.html"), "w") as f:
            f.write("the page\n")
        env = dict(os.environ, QUORVANE_WEB_DIR=page)
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            for asked, said in ((port, f"dev.sh serve: cannot serve on 127.0.0.1:{port}: the port is taken"),
                                ("80x", "dev.sh serve: '80x' is not a port")):
                server = serve(source, env, asked)
                out, err = server.communicate(timeout=30)
                if server.returncode != 1 or len(err.splitlines()) != 1 or not err.startswith(said):
                    failures.append(f"serve {asked}: status {server.returncode}, stderr {err!r}")
        with socket.socket() as probe:  # a port free a moment ago
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        server = serve(source, env, port)
        try:
            line = server.stdout.readline()
            if f"http://127.0.0.1:{port}/" not in line:
                failures.append(f"serve {port} said {line!r}")
            else:  # said once the port is bound: the page is there to be had
                try:
                    body = urllib.request.urlopen(f"http://127.0.0.1:{port}/index.html", timeout=10).read()
                    if body != b"the page\n":
                        failures.append(f"index.html served as {body!r}")
                except OSError as error:
                    failures.append(f"index.html not served after {line.strip()!r}: {error}")
            server.send_signal(signal.SIGINT)
            if server.wait(10) != 130:
                failures.append(f"Ctrl+C ended the server with status {server.returncode}")
        finally:
            if server.poll() is None:
                server.kill()
            server.communicate()
    for failure in failures:
        print(f"FAILED: {failure}")
    if failures:
        sys.exit(1)
    print("a taken port and a wrong one: one line each; a free one serves until Ctrl+C")


if __name__ == "__main__":
    main()
