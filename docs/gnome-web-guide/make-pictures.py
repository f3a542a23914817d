#!/usr/bin/python3
"""Takes the pictures of the enabling guide's GNOME Web steps from the real
windows: the Velmora app and GNOME Web in a virtual display of their own, on a
private home, bus and profile, with a page and a filter list served on
127.0.0.1. Presses what a user presses through AT-SPI and crops the screen.

    dbus-run-session -- /usr/bin/python3 docs/gnome-web-guide/make-pictures.py build resources/ui/guide

Needs Xvfb, epiphany-browser and AT-SPI's GObject bindings (python3-gi,
gir1.2-atspi-2.0). Writes gnome_web_enable_guide_1.png ... _7.png but _6,
GNOME Web blocking on a page, which is the gnome-web test's picture
(docs/screenshots/gnome-web-blocking.png, see the README).
"""
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import gi

gi.require_version("Atspi", "2.0")  # noqa: E402
from gi.repository import Atspi, GLib  # noqa: E402

build, output = sys.argv[1], sys.argv[2]
velmora = os.path.join(build, "bin", "velmora")
app = os.path.join(build, "bin", "velmora-app")
work = tempfile.mkdtemp(prefix="velmora-guide-")
home = os.path.join(work, "home")
site = os.path.join(work, "site")
catalogues = os.path.join(work, "catalogues")
for folder in (home, site, catalogues):
    os.makedirs(folder)

LIST = "! Title: Ads\n||127.0.0.1^*/ad.js\n||127.0.0.1^*/ad.png\n127.0.0.1##.ad-banner\n"
with open(os.path.join(site, "list.txt"), "w") as f:
    f.write(LIST)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=site))
threading.Thread(target=server.serve_forever, daemon=True).start()
base = "http://127.0.0.1:%d" % server.server_port


def item(id, title, description, url, open=False):
    return {"id": id, "icon": "", "title": title, "description": description, "count": 0,
            "url": url, "name": title.lower().replace(" ", "-"), "open": open}


with open(os.path.join(catalogues, "safari_rule_list.json"), "w") as f:
    json.dump([{"title": "general", "list": [
        item(1, "EasyList", "Removes adverts from pages", base + "/list.txt"),
        item(2, "Fanboy's Annoyances", "Cookie notices, pop-ups and social widgets", base + "/list.txt")]},
        {"title": "trackers", "list": [
            item(3, "EasyPrivacy", "Stops trackers from following you", base + "/list.txt")]}], f)
with open(os.path.join(catalogues, "region_rule_list.json"), "w") as f:
    f.write("[]")

env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
           XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
           GSETTINGS_BACKEND="keyfile", GTK_THEME="Adwaita", LANGUAGE="en", LC_ALL="C.UTF-8")
env.pop("WAYLAND_DISPLAY", None)
read, write = os.pipe()
display = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1100x760x24", "-fbdir", work,
                            "-nolisten", "tcp", "-noreset"], pass_fds=[write], env=env)
os.close(write)
env["DISPLAY"] = ":" + os.read(read, 16).decode().strip()
processes = [display]


def run(*args):
    subprocess.run([velmora, *args, "--catalogues", catalogues], env=env, check=True, stdout=subprocess.DEVNULL)


def screen():
    """The screen as rows of RGB bytes (Xvfb's -fbdir file is an XWD image)."""
    with open(os.path.join(work, "Xvfb_screen0"), "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header, width, height, stride, colours = fields[0], fields[4], fields[5], fields[12], fields[19]
    offset = header + 12 * colours
    rows = []
    for y in range(height):
        row = data[offset + y * stride: offset + y * stride + 4 * width]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows.append(bytes(rgb))
    return rows


def save(name, box):
    rows = screen()
    x, y, w, h = box
    x, y = max(x, 0), max(y, 0)
    w, h = min(w, len(rows[0]) // 3 - x), min(h, len(rows) - y)  # within the screen
    rows = [row[3 * x: 3 * (x + w)] for row in rows[y: y + h]]

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in rows), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(output, name), "wb") as f:
        f.write(png)
    print("wrote", name, w, "x", h)


def applications(name):
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        try:
            if application is not None and application.get_name() == name:
                found.append(application)
        except GLib.Error:
            pass
    return found


def find(root, role, name=None, showing=True):
    """Every accessible under `root` of that role (and name) on screen."""
    found = []

    def walk(node, depth):
        if node is None or depth > 40:
            return
        try:
            if node.get_role_name() == role and (name is None or node.get_name() == name):
                states = node.get_state_set()
                if not showing or states.contains(Atspi.StateType.SHOWING):
                    found.append(node)
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), depth + 1)
        except GLib.Error:
            pass
    walk(root, 0)
    return found


def wait_for(what, describe, limit=60):
    deadline = time.time() + limit
    while time.time() < deadline:
        while GLib.MainContext.default().iteration(False):
            pass  # AT-SPI learns of new windows and applications from events
        got = what()
        if got:
            return got
        time.sleep(0.2)
    desktop = Atspi.get_desktop(0)
    names = [desktop.get_child_at_index(i).get_name() for i in range(desktop.get_child_count())]
    raise SystemExit("never appeared: " + describe + " (applications: " + ", ".join(map(str, names)) + ")")


def extents(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


def press(node):
    node.do_action(0)


def frame_box(application, title=None):
    frames = wait_for(lambda: [f for f in find(application, "frame", showing=False) if title is None or f.get_name() == title],
                      "a window " + (title or ""))
    return extents(frames[0])


def start(command, name, environment):
    """Starts an application and finds it on the accessibility bus, which it
    sometimes misses while it starts: it is started again then."""
    for attempt in range(3):
        process = subprocess.Popen(command, env=environment, stderr=subprocess.DEVNULL)
        processes.append(process)
        try:
            return process, wait_for(lambda: applications(name), name, limit=40)[0]
        except SystemExit:
            if attempt == 2:
                raise
            process.terminate()
            process.wait()


def settle(seconds=1.0):
    time.sleep(seconds)  # lets the last frame reach the screen: pictures, not checks


env_web = dict(env, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1")  # no sandbox for WebKit in a container
profile = "--profile=" + os.path.join(work, "profile")
try:
    run("enable", "1")
    run("enable", "3")
    run("extensions", "enable", "--all", "--browser", "gnome-web")

    # GNOME Web: its window, its menu, its preferences, a page.
    epiphany, web = start(["epiphany", profile], "epiphany", env_web)
    box = frame_box(web)
    settle(3)
    save("gnome_web_enable_guide_3.png", box)
    menu = max(wait_for(lambda: find(web, "toggle button", "Menu"), "the main menu"), key=lambda b: extents(b)[0])
    press(menu)
    preferences = wait_for(lambda: find(web, "push button", "Preferences"), "Preferences")[0]
    settle()
    x, y, w, h = box  # the menu's side of the window
    save("gnome_web_enable_guide_4.png", (x + w - 480, y, 480, min(h, 640)))
    press(preferences)
    wait_for(lambda: [f for f in find(web, "frame") if f.get_name() == "Preferences"], "the Preferences window")
    settle(2)
    save("gnome_web_enable_guide_5.png", frame_box(web, "Preferences"))
    epiphany.terminate()
    epiphany.wait()

    # Velmora: the lists, then Settings with "Block in GNOME Web" on.
    velmora_app, velmora_ui = start([app], "velmora-app", env)
    wait_for(lambda: find(velmora_ui, "check box", "Block in GNOME Web", showing=False), "Block in GNOME Web")
    settle(2)
    menu_box = extents(find(velmora_ui, "filler", "NewSplitLeftViewController", showing=False)[0])
    save("gnome_web_enable_guide_1.png", menu_box)
    save("gnome_web_enable_guide_2.png", extents(find(velmora_ui, "filler", "SafariViewController", showing=False)[0]))

    # Back in Velmora: "Block in GNOME Web" off gives GNOME Web its settings back.
    press(find(velmora_ui, "check box", "Block in GNOME Web", showing=False)[0])
    settle()
    save("gnome_web_enable_guide_7.png", menu_box)
finally:
    for process in reversed(processes):
        process.terminate()
        process.wait()
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)
