"""What the test scripts and the benchmarks share, one room each: common.py (a failure, the programs
a test needs, the retrace rate), xserver.py (Xvfb and the program run on it), screen.py (the
screen of an X server and the program's window on it, as a test checks them), weston.py (Weston
inside Xvfb), chromium.py and firefox.py (the browsers' clients), page_server.py (the web page
built and served) and zips.py (the zips dropped onto the page). A script imports them as
`harness.NAME` with the folder above this one on its path; none imports a test."""
